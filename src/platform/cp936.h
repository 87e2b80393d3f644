#pragma once

#include <string>
#include <string_view>

namespace skysail {

// Code page 936 (GBK), the encoding of the settings file and of the multipart templates.
// Characters GBK cannot hold become "?" (one for a surrogate pair); a lead byte without its
// trail becomes one U+FFFD and the byte after it is read on its own. The code page's
// private-use mappings (byte FF and U+F8F5, the user-defined areas and U+E000-U+E864) go both
// ways. Plain standard types, so that both sides build without Qt.
std::string Cp936Encode(std::u16string_view text);
std::u16string Cp936Decode(std::string_view bytes);

// Byte length of the GBK character that starts with this byte: 2 for a lead byte, else 1.
// Lets byte-level searches step over whole characters, so that a match never starts on
// the second byte of a double-byte character.
inline int GbkCharLength(unsigned char lead)
{
    return (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
}

// A GBK trail byte: 40-7E or 80-FE.
inline bool IsGbkTrail(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

} // namespace skysail
