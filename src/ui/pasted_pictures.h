#pragma once

#include <QDateTime>
#include <QString>

class QImage;

namespace skysail {

// Where pictures pasted from the clipboard (screenshots) are kept as PNG files until they
// are uploaded: a folder of the user's cache. A screenshot may show anything on the screen,
// so the folder is the user's alone (0700) and so is each picture in it (0600).
QString PastedPicturesFolder();

// Writes the picture as a PNG named after the time; its path, or "" when it could not be
// written, or the folder is not a folder of the user's alone and cannot be made one.
QString SavePastedPicture(const QImage& picture, const QString& folder = PastedPicturesFolder());

inline const QString kPasteNotSavedMessage = QStringLiteral("无法保存粘贴的图片");

// Removes the pictures pasted more than seven days before now.
void PrunePastedPictures(
    const QString& folder = PastedPicturesFolder(), const QDateTime& now = QDateTime::currentDateTime());

} // namespace skysail
