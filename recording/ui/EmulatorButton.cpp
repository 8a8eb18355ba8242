#include "EmulatorButton.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <cstdio>

#include "AppMessages.h"
#include "EmulatorControl.h"
#include "ImageDlgText.h"
#include "ImageDlgTextIds.h"
#include "ResStrings.h"

QPushButton* AddEmulatorButton(QDialogButtonBox* buttons, const CString& imagePath) {
  QPushButton* button = buttons->addButton(Res(IDS_EMULATOR_BUTTON), QDialogButtonBox::ActionRole);
  button->setObjectName("emulator");
  button->setVisible(FindEmulator());
  QObject::connect(button, &QPushButton::clicked, button, [imagePath] { LoadDiscImageIntoEmulator(imagePath); });
  return button;
}
