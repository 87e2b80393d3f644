#pragma once

#include <string>
#include <string_view>

namespace skysail {

// Decodes bytes in the character set a web page declares (its name as written there, such
// as "utf-8" or "big5"; letters of either case). False when the name is unknown to the
// platform; bytes that do not decode become U+FFFD.
bool DecodeCharset(std::string_view bytes, std::string_view charset, std::u16string& text);

// The name with ASCII letters in lower case, as charset names compare.
std::string AsciiLower(std::string_view name);

} // namespace skysail
