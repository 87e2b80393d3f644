#include "api/api_service.h"

#include "platform/shared_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skysail {

std::unique_ptr<ApiService> MakeApiService(ApiUploads& uploads)
{
    using Make = ApiService* (*)(ApiUploads&);
    static const Make make = []() -> Make {
        // Beside the program in the build, in the package's folder once installed (named from
        // the program's, wherever the package was installed to).
        const QDir program(QCoreApplication::applicationDirPath());
        for (const QString& folder : { program.path(), program.filePath(QStringLiteral(SKYSAIL_API_MODULE_DIR)) }) {
            const QString path = QDir(folder).filePath(QStringLiteral(SKYSAIL_API_MODULE_NAME));
            if (!QFileInfo::exists(path))
                continue;
            void* module = LoadSharedLibrary(QFile::encodeName(path).constData());
            if (auto* found = reinterpret_cast<Make>(SharedLibrarySymbol(module, "SkysailMakeApiService")))
                return found;
        }
        qWarning("The local upload API's module %s cannot be loaded", SKYSAIL_API_MODULE_NAME);
        return nullptr;
    }();
    return make != nullptr ? std::unique_ptr<ApiService>(make(uploads)) : nullptr;
}

} // namespace skysail
