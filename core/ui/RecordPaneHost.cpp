#include "RecordPaneHost.h"

namespace {
std::function<IRecordPane*(QWidget*)>& Maker() {
  static std::function<IRecordPane*(QWidget*)> maker;
  return maker;
}
}  // namespace

void SetRecordPaneMaker(std::function<IRecordPane*(QWidget* parent)> maker) { Maker() = std::move(maker); }

IRecordPane* MakeRecordPane(QWidget* parent) { return Maker() ? Maker()(parent) : nullptr; }
