#include "AppLook.h"

#include "IconTheme.h"
#include "QtTranslations.h"
#include "ResStrings.h"

void SetUpLook() {
  InstallQtTranslations(GetResourceLanguage());
  SetUpIconTheme();
}
