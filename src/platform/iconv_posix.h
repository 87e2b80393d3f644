#pragma once

// iconv for the POSIX side of the codecs (not part of the platform layer's interface).

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <iconv.h>
#include <string>
#include <string_view>

namespace skysail {

inline const char* Utf16Name()
{
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// One descriptor per conversion: iconv_t is not safe to share across threads, and these
// conversions run on both the UI thread and the upload worker.
class Converter
{
public:
    Converter(const char* to, const char* from)
        : m_handle(iconv_open(to, from))
    { }
    ~Converter()
    {
        if (Valid())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return m_handle; }
    void Reset() { iconv(m_handle, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_handle;
};

// Decodes bytes to UTF-16 with a converter made for Utf16Name(). Where iconv stops on a byte
// it cannot read (or a sequence cut off at the end), recover appends what stands for it and
// returns how many bytes to step over (at least 1); the conversion then goes on.
inline std::u16string DecodeWithIconv(Converter& converter, std::string_view bytes,
    const std::function<size_t(std::string_view rest, std::u16string& out)>& recover)
{
    std::u16string out;
    out.reserve(bytes.size());
    char16_t buffer[2048];
    auto* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        auto* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t result = iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>((outPtr - reinterpret_cast<char*>(buffer)) / 2));
        if (result != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        const size_t skip = std::min(inLeft, std::max<size_t>(1, recover(std::string_view(in, inLeft), out)));
        in += skip;
        inLeft -= skip;
        converter.Reset();
    }
    return out;
}

} // namespace skysail
