// Requests to the local upload API as its HTTP library hands them over: the decision on the
// method, path, query, headers and body, and what it may never decide. The input is a
// request written out: "METHOD /path?name=value&…", header lines "Name: value", an empty
// line, the body.
#include "api/api_request.h"

#include <cstddef>
#include <cstdint>

namespace {

skysail::ApiRequest Parse(const QByteArray& input)
{
    skysail::ApiRequest request;
    const qsizetype blank = input.indexOf("\n\n");
    request.body = blank < 0 ? QByteArray() : input.mid(blank + 2);
    const QList<QByteArray> lines = (blank < 0 ? input : input.left(blank)).split('\n');
    const QByteArray first = lines.value(0);
    const qsizetype space = first.indexOf(' ');
    request.method = first.left(space);
    const QByteArray target = space < 0 ? QByteArray() : first.mid(space + 1);
    const qsizetype question = target.indexOf('?');
    request.path = target.left(question);
    if (question >= 0) {
        for (const QByteArray& field : target.mid(question + 1).split('&')) {
            const qsizetype equals = field.indexOf('=');
            request.query.append({ field.left(equals), equals < 0 ? QByteArray() : field.mid(equals + 1) });
        }
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        request.headers.append({ lines[i].left(colon), colon < 0 ? QByteArray() : lines[i].mid(colon + 1).trimmed() });
    }
    return request;
}

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const skysail::ApiRequest request
        = Parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    skysail::ApiPolicy policy;
    policy.port = 36677;
    policy.allowedOrigins = skysail::DefaultAllowedOrigins();
    for (const QByteArray& key : { QByteArray(), QByteArray("s3cret") }) {
        policy.key = key;
        const skysail::ApiDecision decision = skysail::DecideApiRequest(request, policy);
        // Nothing but a POST from no page or an allowed one, with the key, ever gets work done.
        if (decision.work != skysail::ApiWork::Answer) {
            Check(request.method == "POST" && request.path == "/upload");
            Check(!skysail::CheckApiHead(request, policy).has_value());
            Check(request.body.size() <= policy.maxBodyBytes);
        }
        if (decision.work == skysail::ApiWork::UploadEntries) {
            Check(!decision.entries.isEmpty() && decision.entries.size() <= policy.maxEntries);
            for (const QString& entry : decision.entries)
                Check(skysail::EntryRefusal(entry).isEmpty());
        }
        if (decision.work == skysail::ApiWork::Answer)
            Check(decision.answer.body.startsWith("{\"success\": "));
    }
    return 0;
}
