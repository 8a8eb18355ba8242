#include "EmulatorButton.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <cstdio>

#include "AppMessages.h"
#include "DriveAnswers.h"
#include "EmulatorControl.h"
#include "ImageDlgText.h"
#include "ImageDlgTextIds.h"
#include "ResStrings.h"

QPushButton* AddEmulatorButton(QDialogButtonBox* buttons, const CString& imagePath) {
  QPushButton* button = buttons->addButton(Res(IDS_EMULATOR_BUTTON), QDialogButtonBox::ActionRole);
  button->setObjectName("emulator");
  if (EmulatorSearched()) {
    button->setVisible(FindEmulator());
  } else {
    // The search asks every target of every adapter, which a slow drive holds up: it runs on a worker and
    // the button shows when the emulator was found.
    button->setVisible(false);
    auto* drive = new DriveAnswers(button);
    drive->Ask([target = QPointer<QPushButton>(button)]() -> DriveAnswers::Answer {
      const bool found = FindEmulator();  // on a worker: waits for a search another worker began
      return [target, found] {
        if (target) target->setVisible(found);
      };
    });
  }
  QObject::connect(button, &QPushButton::clicked, button, [imagePath] { LoadDiscImageIntoEmulator(imagePath); });
  return button;
}
