#pragma once

#include <QByteArray>

namespace skysail {

// What the history keeps of an uploaded picture besides its bytes' count.
struct PictureFacts
{
    int width = 0; // 0 when the picture could not be read
    int height = 0;
    QByteArray thumbnail; // JPEG within kThumbnailSide, empty when there is none
};

// Reads the size from the header first and decodes only a picture within the budget
// (and a JPEG at a reduced scale); transparency is laid on white. Slow enough to keep off
// the UI thread and out of the pass.
PictureFacts ReadPictureFacts(const QByteArray& bytes);

} // namespace skysail
