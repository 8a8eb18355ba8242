// Qt's own texts (the standard buttons, the file and folder dialogs) in the program's language, from
// Qt's translation files ("qtbase_<lang>.qm" in Qt's translations folder).
#pragma once

#include <string>

// Installs Qt's translation for the language ("de", "fr", …) in place of the one installed before;
// English needs none. False when the language's file is missing or cannot be read (Qt's texts then stay
// English). Call once the QApplication exists.
bool InstallQtTranslations(const std::string& language);
// The file that holds Qt's texts for a language.
std::string QtTranslationFile(const std::string& language);
