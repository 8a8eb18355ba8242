#include "EmulatorButton.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <cstdio>

#include "AppMessages.h"
#include "EmulatorControl.h"
#include "ImageDlgText.h"
#include "ImageDlgTextIds.h"
#include "ResStrings.h"

BOOL LoadDiscImageIntoEmulator(const CString& imagePath) {
  if (!FindEmulator()) {
    AppMessageBoxId(IDS_EMULATOR_NOT_LOADED, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (LoadImageInEmulator(imagePath.c_str())) {
    AppMessageBoxId(IDS_EMULATOR_IMAGE_LOADED, MB_OK | MB_ICONINFORMATION);
    return TRUE;
  }
  char text[256];
  std::snprintf(text, sizeof text, LoadResString(IDS_EMULATOR_ERROR).c_str(), unsigned(GetEmulatorStatus()));
  AppMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}

QPushButton* AddEmulatorButton(QDialogButtonBox* buttons, const CString& imagePath) {
  QPushButton* button = buttons->addButton(Res(IDS_EMULATOR_BUTTON), QDialogButtonBox::ActionRole);
  button->setObjectName("emulator");
  button->setVisible(FindEmulator());
  QObject::connect(button, &QPushButton::clicked, button, [imagePath] { LoadDiscImageIntoEmulator(imagePath); });
  return button;
}
