#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

class QAbstractProxyModel;
class QObject;

namespace vendrola {

// The language of the program's whole interface, Brazilian Portuguese,
// whatever the environment's: dates, numbers and the words Qt adds.
QLocale ProgramLocale();

// Puts Qt's own texts (the buttons of its dialogs, the file dialog, a text
// field's menu) into Brazilian Portuguese, the program's language, and makes
// that the language of the dates and numbers Qt writes. Qt's translation is
// taken from a "translations" folder beside the program, where the Windows
// packages put it, or else from Qt's own translations folder (on Debian, the
// package qt6-translations-l10n); the few words it lacks (the file list's
// "Pasta" among them) are the program's own. Returns the translator,
// installed in the application until it is destroyed, or null when no
// translation is found: Qt's texts then stay in English. The program's own
// texts do not pass through it and stay as they are.
std::unique_ptr<QTranslator> UsePortugueseQtTexts();

// Qt's file dialog writes the sizes and dates of its list in the system's
// format, whatever language the program speaks. Set on a file dialog
// (QFileDialog::setProxyModel, which takes it), this writes them as the
// program's locale does ("1,69 MiB", "17/12/2026 14:30"); everything else
// passes unchanged.
QAbstractProxyModel* NewPortugueseFileColumns(QObject* parent);

}  // namespace vendrola
