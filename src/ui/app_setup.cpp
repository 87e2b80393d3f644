#include "ui/app_setup.h"

#include "ui/prompts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace skysail {

QTranslator* InstallQtChinese(QCoreApplication& app, const QString& folder)
{
    auto* translator = new QTranslator(&app);
    // qtbase alone: the meta catalogue qt_zh_CN would also pull in modules we never show.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

QTranslator* InstallQtChinese(QCoreApplication& app)
{
    // Next to the program first (the Windows zip carries its own copy), then Qt's own folder
    // (Debian: qt6-translations-l10n).
    if (QTranslator* translator
        = InstallQtChinese(app, QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        return translator;
    return InstallQtChinese(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QTranslator* SetUpApplication(QApplication& app)
{
    QApplication::setApplicationName(kProgramName);
    // The program lives in the float window and the tray until 退出, whatever is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // Dates and file types in the file dialog follow the default locale, not the translator.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return InstallQtChinese(app);
}

} // namespace skysail
