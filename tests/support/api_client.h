#pragma once

// Requests to the local API as an editor's plugin sends them, for the tests of the API.

#include "support/pending_request.h"
#include "web/http_core.h"

#include <QStringList>

#include <chrono>
#include <optional>

namespace skysail::test {

inline HttpRequest ApiPost(int port, const QByteArray& target, std::optional<QByteArray> body = QByteArray(),
    QList<QByteArray> headers = { "Content-Type: application/json" })
{
    HttpRequest request;
    request.method = "POST";
    request.url = "http://127.0.0.1:" + QByteArray::number(port) + target;
    request.headerLines = std::move(headers);
    request.body = std::move(body);
    request.followRedirects = false;
    request.connectTimeout = std::chrono::milliseconds(5000);
    request.stallTimeout = std::chrono::seconds(30);
    return request;
}

// {"list": ["…", …]}, the entries written as they are (no character in them needs escaping).
inline QByteArray ListBody(const QStringList& entries)
{
    QByteArray body = R"({"list": [)";
    for (qsizetype i = 0; i < entries.size(); ++i)
        body += (i ? ", \"" : "\"") + entries[i].toUtf8() + '"';
    return body + "]}";
}

// Sends it and runs events until the answer is in.
inline HttpResult SendRequest(const HttpRequest& request)
{
    return PendingRequest(request).Result();
}

} // namespace skysail::test
