/*
 * Parses a multipart/form-data body into its parts. ReadMultipart takes the boundary from the
 * Content-Type value through Parameter and finds the first delimiter. It then walks one part at a
 * time: padding and CR LF, header lines up to the blank line, then content up to the next
 * delimiter. The walk stops at a delimiter followed by "--", and any malformed step rejects the
 * whole body. FirstPartContents applies ReadMultipart to captured requests.
 */
#include "support/multipart_reader.h"

namespace skysail::test {
namespace {

QByteArray Lower(QByteArray text)
{
    return text.toLower();
}

// The value of parameter `name` in a header value such as `form-data; name="x"`: quoted
// (with backslash escapes) or a bare token.
std::optional<QByteArray> Parameter(const QByteArray& headerValue, const QByteArray& name)
{
    qsizetype at = 0;
    // Each ';' starts one parameter; a segment without '=' ends the search with nothing.
    while ((at = headerValue.indexOf(';', at)) >= 0) {
        ++at;
        while (at < headerValue.size() && (headerValue[at] == ' ' || headerValue[at] == '\t'))
            ++at;
        const qsizetype equals = headerValue.indexOf('=', at);
        if (equals < 0)
            return std::nullopt;
        // Keys are lowercased before the comparison, so callers must pass name in lowercase.
        const QByteArray key = Lower(headerValue.mid(at, equals - at).trimmed());
        qsizetype valueAt = equals + 1;
        QByteArray value;
        if (valueAt < headerValue.size() && headerValue[valueAt] == '"') {
            ++valueAt;
            while (valueAt < headerValue.size() && headerValue[valueAt] != '"') {
                // A backslash makes the next byte literal, so name="a\"b" yields a"b.
                if (headerValue[valueAt] == '\\' && valueAt + 1 < headerValue.size())
                    ++valueAt;
                value.append(headerValue[valueAt++]);
            }
            if (valueAt >= headerValue.size())
                return std::nullopt; // unterminated quote
        } else {
            const qsizetype end = headerValue.indexOf(';', valueAt);
            value = headerValue.mid(valueAt, end < 0 ? -1 : end - valueAt).trimmed();
        }
        if (key == name)
            return value;
        // Resuming from the end of the value keeps a ';' inside quotes from starting a new
        // parameter: in form-data; name="a;b" the value is a;b.
        at = valueAt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<FormPart>> ReadMultipart(const QByteArray& contentTypeValue, const QByteArray& body)
{
    if (!Lower(contentTypeValue).trimmed().startsWith("multipart/form-data"))
        return std::nullopt;
    const std::optional<QByteArray> boundary = Parameter(contentTypeValue, "boundary");
    // RFC 2046 allows boundaries of 1 to 70 characters.
    if (!boundary || boundary->isEmpty() || boundary->size() > 70)
        return std::nullopt;

    const QByteArray dashBoundary = "--" + *boundary;
    // The CR LF before each later dash-boundary belongs to the delimiter, so it is not part of the
    // content before it.
    const QByteArray delimiter = "\r\n" + dashBoundary;
    // The first delimiter may open the body directly, or follow a preamble and CR LF.
    qsizetype at;
    if (body.startsWith(dashBoundary)) {
        at = dashBoundary.size();
    } else {
        const qsizetype first = body.indexOf(delimiter);
        if (first < 0)
            return std::nullopt;
        at = first + delimiter.size();
    }

    QList<FormPart> parts;
    for (;;) {
        // Anything after the closing delimiter is ignored; a body that ends right after a
        // delimiter without "--" fails the CR LF check below.
        if (body.mid(at, 2) == "--")
            break; // closing delimiter
        // Transport padding, then CR LF.
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
            ++at;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;

        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        if (headersEnd < 0)
            return std::nullopt;
        FormPart part;
        QByteArray disposition;
        // With no header lines the disposition stays empty, and the part is rejected below.
        if (headersEnd > at) {
            for (const QByteArray& line : body.mid(at, headersEnd - at).split('\n')) {
                const QByteArray header = line.endsWith('\r') ? line.chopped(1) : line;
                const qsizetype colon = header.indexOf(':');
                // A line with no colon, or one that starts with a colon, has no header name.
                if (colon <= 0)
                    return std::nullopt;
                part.headerLines.append(header);
                const QByteArray headerName = Lower(header.left(colon).trimmed());
                const QByteArray value = header.mid(colon + 1).trimmed();
                if (headerName == "content-disposition")
                    disposition = value;
                else if (headerName == "content-type")
                    part.contentType = value;
            }
        }
        if (!Lower(disposition).startsWith("form-data"))
            return std::nullopt;
        const std::optional<QByteArray> name = Parameter(disposition, "name");
        if (!name)
            return std::nullopt;
        part.name = *name;
        part.fileName = Parameter(disposition, "filename");

        // Example: --b, CR LF, Content-Disposition: form-data; name="f", CR LF CR LF, hi, CR LF,
        // --b-- gives one part named f with content hi.
        const qsizetype contentAt = headersEnd + 4;
        const qsizetype next = body.indexOf(delimiter, contentAt);
        if (next < 0)
            return std::nullopt;
        part.content = body.mid(contentAt, next - contentAt);
        parts.append(part);
        at = next + delimiter.size();
    }
    return parts;
}

QList<QByteArray> FirstPartContents(const std::vector<CapturedRequest>& requests)
{
    QList<QByteArray> contents;
    for (const CapturedRequest& request : requests) {
        const auto parts = ReadMultipart(request.Header("Content-Type"), request.body);
        // There is one entry per request, so the indexes match; an unparsable body or a form with
        // no parts gives the placeholder.
        contents.append(parts && !parts->isEmpty() ? parts->first().content : QByteArray("(no form)"));
    }
    return contents;
}

} // namespace skysail::test
