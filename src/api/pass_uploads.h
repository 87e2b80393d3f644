#pragma once

#include "api/api_uploads.h"
#include "upload/upload_passes.h"

#include <functional>

namespace skysail {

// The upload side of the local API in the program: a request's entries run as a pass of
// the window's (services, watermark and HTTPS as ticked, rows in the link list), waiting
// for a pass that runs, as a drop on the float window does; the clipboard's picture is
// taken as Ctrl+V takes it and uploaded the same way.
class PassUploads final : public ApiUploads
{
public:
    // `clipboardPicture` saves the picture the clipboard holds and gives its path, or ""
    // when it holds none. Both live on the UI thread.
    PassUploads(UploadPasses& passes, std::function<QString()> clipboardPicture);

    void Upload(const ApiJob& job, std::function<void(const ApiOutcome&)> done) override;

private:
    UploadPasses& m_passes;
    std::function<QString()> m_clipboardPicture;
};

// What a pass over `entries` entries answers: each entry's first row (that of the first
// ticked service) in the entries' order when every row is a link; otherwise the first row
// that is not, as the link list shows it.
ApiOutcome OutcomeOfPass(const PassOutcome& pass, int entries);

inline const QString kNoClipboardPicture = QStringLiteral("剪贴板中没有图片");
inline const QString kNoServiceTicked = QStringLiteral("没有选择图床");

} // namespace skysail
