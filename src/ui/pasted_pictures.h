#pragma once

#include <QDateTime>
#include <QString>

class QImage;

namespace skysail {

// Where pictures pasted from the clipboard (screenshots) are kept as PNG files until they
// are uploaded: a folder of the user's cache.
QString PastedPicturesFolder();

// Writes the picture as a PNG named after the time; its path, or "" when it could not be
// written.
QString SavePastedPicture(const QImage& picture, const QString& folder = PastedPicturesFolder());

// Removes the pictures pasted more than seven days before now.
void PrunePastedPictures(
    const QString& folder = PastedPicturesFolder(), const QDateTime& now = QDateTime::currentDateTime());

} // namespace skysail
