#include "AppState.h"

AppState& GetAppState() {
  static AppState state;
  return state;
}

AppHooks& GetAppHooks() {
  static AppHooks hooks;
  return hooks;
}
