#pragma once

#include <QString>

class QMimeData;

namespace skysail {

// What a drop or the clipboard carries, in the terms intake takes: texts joined by CR LF,
// "" when there is nothing of that kind.

// The local files, with the platform's separators.
QString LocalPathsOf(const QMimeData* data);
// The http(s) addresses among the URLs (an image dragged out of a web page).
QString WebAddressesOf(const QMimeData* data);
// The lines of a text when every one of them is an http(s) address, trimmed; else "".
QString AddressLinesOf(const QString& text);

} // namespace skysail
