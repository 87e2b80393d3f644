#pragma once

#include <QTranslator>

#include <memory>

namespace skysail {

// Qt's own texts (the buttons of message boxes and dialogs, the edit menu of a text box) in
// Chinese, like the program's own captions. Looked for in "translations" next to the
// program (the Windows zip), then where Qt keeps its translations (Debian:
// qt6-translations-l10n). Null when neither has it: Qt's texts then stay English.
std::unique_ptr<QTranslator> LoadQtTranslation();

} // namespace skysail
