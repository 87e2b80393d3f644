#pragma once

#include <QByteArray>
#include <QSize>

namespace skysail {

// What the segments of a JPEG before its first scan say, as far as showing it goes. Read from
// outside bytes, which may be the head of a file only: every field is what the bytes hold,
// bounded by them, and a damaged or hostile header leaves the fields it spoils at their
// defaults.
struct JpegHeader
{
    bool jpeg = false; // the bytes start as a JPEG does
    QSize size; // from the start-of-frame segment, when the bytes reach it
    bool progressive = false; // progressive (or arithmetic-coded progressive) frame
    // The EXIF orientation, 1 to 8 (1: as stored; 6: turn a quarter clockwise to show; 8: a
    // quarter anticlockwise; the others mirror too); 1 when absent or out of range.
    int orientation = 1;
    // An EXIF thumbnail (a small JPEG, IFD1) lying whole within the bytes: where, and how long;
    // thumbnailSize 0 when there is none.
    qsizetype thumbnailStart = 0;
    qsizetype thumbnailSize = 0;
    // Where the segments ended: the first scan, or as far as they could be followed.
    qsizetype headerEnd = 0;
};

// Follows the segments from the start of image to the frame and the first scan; EXIF is read
// from the first APP1 segment that holds it.
JpegHeader ReadJpegHeader(const QByteArray& bytes);

// The EXIF segment's TIFF structure alone (the bytes after "Exif\0\0"): the orientation and
// the thumbnail's place within `tiff`.
struct ExifFacts
{
    int orientation = 1;
    qsizetype thumbnailStart = 0;
    qsizetype thumbnailSize = 0;
};
ExifFacts ReadExif(const QByteArray& tiff);

} // namespace skysail
