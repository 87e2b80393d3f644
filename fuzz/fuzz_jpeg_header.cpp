// A dropped photo's header as outside bytes: ReadJpegHeader's fields (the EXIF orientation and
// thumbnail among them) stay within the bytes whatever they say, and the thumbnail made from
// them (the embedded one or the picture, turned upright) fits its box, or is refused.
#include "fuzz_image_common.h"

#include "services/jpeg_header.h"
#include "services/thumbnail_maker.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    skysail::fuzz::EnsureApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const skysail::JpegHeader header = skysail::ReadJpegHeader(bytes);
    if (header.orientation < 1 || header.orientation > 8)
        std::abort();
    if (header.thumbnailSize < 0 || header.thumbnailStart < 0 || header.thumbnailStart > bytes.size()
        || header.thumbnailSize > bytes.size() - header.thumbnailStart)
        std::abort();
    if (header.headerEnd < 0 || header.headerEnd > bytes.size())
        std::abort();
    if (header.size.isValid() && (header.size.width() < 1 || header.size.height() < 1))
        std::abort();

    // Large pictures are legal and only slow.
    if (skysail::fuzz::ClaimsAHugePicture(bytes))
        return 0;
    const skysail::ReadPicture read = skysail::MakeThumbnailFromBytes(bytes, 100);
    const bool refused = read.refusal != skysail::PictureRefusal::None;
    if (refused != read.image.isNull())
        std::abort();
    if (!refused && (read.image.width() > 100 || read.image.height() > 100))
        std::abort();
    return 0;
}
