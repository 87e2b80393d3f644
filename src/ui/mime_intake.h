#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

namespace skysail {

// What a drop or the clipboard carries, in the terms intake takes.

// The local files, with the platform's separators, one entry each: a name may hold any
// character, CR LF included, so they are never joined into one text.
QStringList LocalPathsOf(const QMimeData* data);

// The rest are addresses for the network box, which splits its text at CR LF: texts joined
// by CR LF, "" when there is nothing of that kind. An address holds no bare CR or LF.
// The http(s) addresses among the URLs (an image dragged out of a web page).
QString WebAddressesOf(const QMimeData* data);
// The lines of a text when every one of them is an http(s) address, trimmed; else "".
QString AddressLinesOf(const QString& text);

} // namespace skysail
