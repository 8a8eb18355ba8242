// The message service of the window build: every box of the program shown as a CMsgBoxDlg on the GUI
// thread, from whichever thread asks (the asking thread waits for the answer).
#pragma once

#include "MessageService.h"

class CMsgBoxService : public IMessageService {
 public:
  int Show(const MessageRequest& request) override;
  // The system icon id of a message-box type's MB_ICON bits (0 when none).
  static WORD IconIdOf(UINT type);
};

// Routes RunOnGuiThread onto the QApplication's thread (blocking queued calls). Call once the
// QApplication exists.
void InstallQtGuiInvoker();
// Installs the invoker and a CMsgBoxService as the program's message service, unless a service was installed
// before (a test's scripted answers stand for its whole run).
void InstallMsgBoxService();
// Removes both again (a service installed before stays).
void RemoveMsgBoxService();
