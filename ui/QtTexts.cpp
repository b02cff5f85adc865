#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace vendrola {

std::unique_ptr<QTranslator> UsePortugueseQtTexts() {
  const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  const QString folders[] = {
      QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
      QLibraryInfo::path(QLibraryInfo::TranslationsPath),
  };
  for (const QString& folder : folders) {
    auto translator = std::make_unique<QTranslator>();
    // Tries qtbase_pt_BR.qm, then qtbase_pt.qm.
    if (translator->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator.get())) {
      return translator;
    }
  }
  return nullptr;
}

}  // namespace vendrola
