/*
 * Lowercases only ASCII A-Z, one byte at a time, so the bytes of other characters pass through
 * unchanged.
 */
#include "platform/charset_codec.h"

namespace skysail {

std::string AsciiLower(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace skysail
