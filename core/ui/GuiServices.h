// Installs the window build's services: the GUI bridge onto the GUI thread and the message service that
// shows real message boxes. Called once the QApplication exists.
#pragma once

void InstallGuiServices();
void RemoveGuiServices();
