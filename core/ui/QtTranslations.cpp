#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// Owned by the application object, so it goes with it.
QPointer<QTranslator> g_installed;

}  // namespace

std::string QtTranslationFile(const std::string& language) {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString() + "/qtbase_" + language + ".qm";
}

bool InstallQtTranslations(const std::string& language) {
  if (g_installed) {
    QCoreApplication::removeTranslator(g_installed);
    delete g_installed.data();
  }
  if (language.empty() || language == "en") return true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QString::fromStdString(QtTranslationFile(language))) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  g_installed = translator;
  return true;
}
