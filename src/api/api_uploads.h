#pragma once

#include "web/http_core.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace skysail {

// What one request's upload came to, as its answer tells it.
struct ApiOutcome
{
    bool ok = false;
    QStringList links; // one per entry, in the entries' order, when ok
    QString message; // the first failure's reason, as its row says it, when not
};

struct ApiJob
{
    bool clipboard = false; // upload the clipboard's picture; otherwise the entries
    QStringList entries; // http(s) addresses and paths of regular files, as the request sent them
    // Set once the request has been answered without the upload (its deadline passed, the
    // server stopped): a job that has not begun by then must not begin.
    std::shared_ptr<const CancelToken> abandoned;
};

// The upload side as the local API sees it. Called on the UI thread, one request at a time;
// `done` is called once, on any thread, when the upload has ended.
class ApiUploads
{
public:
    virtual ~ApiUploads() = default;
    virtual void Upload(const ApiJob& job, std::function<void(const ApiOutcome&)> done) = 0;
};

} // namespace skysail
