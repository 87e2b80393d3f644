// ReadPictureBytes of outside bytes within the budget that previews and thumbnails use: no
// input may allocate past the budget (the run's memory limit catches one that does), and
// what comes back is a picture fitted into the box, or a refusal without one.
#include "fuzz_image_common.h"

#include "services/picture_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    skysail::fuzz::EnsureApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr skysail::PictureBudget kBudget { 4'000'000, 1024 * 1024 };
    const QSize box(100, 100);
    const skysail::ReadPicture read = skysail::ReadPictureBytes(bytes, kBudget, box);
    const bool refused = read.refusal != skysail::PictureRefusal::None;
    if (refused != read.image.isNull())
        std::abort();
    if (!refused && (read.image.width() > box.width() || read.image.height() > box.height()))
        std::abort();
    return 0;
}
