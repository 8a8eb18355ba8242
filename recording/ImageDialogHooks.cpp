#include "ImageDialogHooks.h"

#include <utility>

namespace {
ImageDialogHooks& Hooks() {
  static ImageDialogHooks hooks;
  return hooks;
}
}  // namespace

void SetImageDialogHooks(ImageDialogHooks hooks) { Hooks() = std::move(hooks); }
const ImageDialogHooks& GetImageDialogHooks() { return Hooks(); }
