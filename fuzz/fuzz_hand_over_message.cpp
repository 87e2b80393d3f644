// The message a later copy of the program writes to the running one's socket: anyone of the
// same user can write anything there. A message that decodes must say exactly what it said.
#include "upload/hand_over_message.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray received(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const skysail::HandOverDecoding decoded = skysail::DecodeHandOver(received);
    if (decoded.status == skysail::HandOverDecoding::Status::Done
        && skysail::EncodeHandOver(*decoded.request) != received)
        std::abort();
    return 0;
}
