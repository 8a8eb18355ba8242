// The main window. It serves the main window endpoint so that a second start brings it to the front.
#pragma once

#include <QMainWindow>
#include <memory>

namespace ipc {
class Endpoint;
}

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  static CMainFrame* GetMainFrame();
  // Restores the window when minimised and brings it to the front (GUI thread).
  void BringToFront();
  // Serves the endpoint of the main window class; false when it cannot.
  bool ServeActivation();

 private:
  std::unique_ptr<ipc::Endpoint> endpoint_;
};
