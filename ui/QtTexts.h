#pragma once

#include <QTranslator>
#include <memory>

namespace vendrola {

// Puts Qt's own texts (the buttons of its dialogs, the file dialog, a text
// field's menu) into Brazilian Portuguese, the program's language. Qt's
// translation is taken from a "translations" folder beside the program,
// where the Windows packages put it, or else from Qt's own translations
// folder (on Debian, the package qt6-translations-l10n). Returns the
// translator, installed in the application until it is destroyed, or null
// when no translation is found: Qt's texts then stay in English. The
// program's own texts do not pass through it and stay as they are.
std::unique_ptr<QTranslator> UsePortugueseQtTexts();

}  // namespace vendrola
