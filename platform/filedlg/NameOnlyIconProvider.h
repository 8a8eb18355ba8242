// Icons and type names of a file list taken from the names only: nothing is opened or read.
#pragma once

#include <QFileIconProvider>

namespace filedlg {

class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

// The one provider every dialog of the process shares (it keeps no state).
NameOnlyIconProvider& SharedNameOnlyIconProvider();

}  // namespace filedlg
