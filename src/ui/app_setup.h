#pragma once

#include <QString>

class QApplication;
class QCoreApplication;
class QTranslator;

namespace skysail {

// Loads Qt's own texts (message box buttons, the file dialog, the text boxes' context
// menus) in Chinese from `folder`, whatever the system's language: every caption of ours is
// Chinese, and "OK" beside "云帆快贴" reads as a fault. The translator belongs to the
// application; nullptr when the file is missing or unreadable, and the program runs on with
// Qt's English texts.
QTranslator* InstallQtChinese(QCoreApplication& app, const QString& folder);
// The same from "translations" next to the program, else from Qt's own translations folder.
QTranslator* InstallQtChinese(QCoreApplication& app);

// What the program sets up on the application before the first window: its name, that it
// lives on when the last window closes (in the float window and the tray), and Qt's texts,
// dates and file types in Chinese (the default locale is zh_CN). The translator installed,
// or nullptr.
QTranslator* SetUpApplication(QApplication& app);

} // namespace skysail
