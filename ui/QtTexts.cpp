#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <cstring>

namespace vendrola {
namespace {

// Words that Qt's Brazilian translation lacks: Qt 6 moved the file list's
// types to a context of their own, which the translation does not have yet.
struct OwnWord {
  const char* context;
  const char* source;
  const char* portuguese;
};
constexpr OwnWord kOwnWords[] = {
    {"QAbstractFileIconProvider", "Folder", "Pasta"},
    {"QAbstractFileIconProvider", "File Folder", "Pasta"},
    {"QAbstractFileIconProvider", "Drive", "Unidade"},
    {"QAbstractFileIconProvider", "Shortcut", "Atalho"},
    {"QAbstractFileIconProvider", "File", "Arquivo"},
    {"QAbstractFileIconProvider", "Unknown", "Desconhecido"},
};

// Qt's translation, with the program's own words where it has none. The
// file list asks for its types from a thread of its own: this reads only.
class PortugueseTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    QString text = QTranslator::translate(context, sourceText, disambiguation, n);
    if (!text.isEmpty() || context == nullptr || sourceText == nullptr) return text;
    for (const OwnWord& word : kOwnWords) {
      if (std::strcmp(context, word.context) == 0 && std::strcmp(sourceText, word.source) == 0)
        return QString::fromUtf8(word.portuguese);
    }
    return text;
  }
};

class PortugueseFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    // The file list's columns: name, size, type, date of change.
    constexpr int kSizeColumn = 1;
    constexpr int kDateColumn = 3;
    QVariant shown = QIdentityProxyModel::data(index, role);
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr) return shown;
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case kSizeColumn:
        // Folders have no size shown.
        if (shown.toString().isEmpty()) return shown;
        return SizeText(files->size(source));
      case kDateColumn:
        return ProgramLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        return shown;
    }
  }

 private:
  static QString SizeText(qint64 bytes) {
    // Qt's unit is plural whatever the number.
    if (bytes == 1) return QStringLiteral("1 byte");
    return ProgramLocale().formattedDataSize(bytes);
  }
};

}  // namespace

QLocale ProgramLocale() {
  return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

std::unique_ptr<QTranslator> UsePortugueseQtTexts() {
  const QString folders[] = {
      QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
      QLibraryInfo::path(QLibraryInfo::TranslationsPath),
  };
  for (const QString& folder : folders) {
    auto translator = std::make_unique<PortugueseTranslator>();
    // Tries qtbase_pt_BR.qm, then qtbase_pt.qm.
    if (translator->load(ProgramLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator.get())) {
      // The file list's types of files (the system's names of the kinds of
      // files) follow the default locale.
      QLocale::setDefault(ProgramLocale());
      return translator;
    }
  }
  return nullptr;
}

QAbstractProxyModel* NewPortugueseFileColumns(QObject* parent) {
  return new PortugueseFileColumns(parent);
}

}  // namespace vendrola
