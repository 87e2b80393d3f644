/*
 * Loads Qt's Chinese translations, trying the folder next to the program first, then Qt's own
 * folder.
 */
#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace skysail {

std::unique_ptr<QTranslator> LoadQtTranslation()
{
    const QString name = QStringLiteral("qtbase_zh_CN");
    const QString folders[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    auto translator = std::make_unique<QTranslator>();
    // The first folder that loads wins; null when both fail.
    for (const QString& folder : folders) {
        if (translator->load(name, folder))
            return translator;
    }
    return nullptr;
}

} // namespace skysail
