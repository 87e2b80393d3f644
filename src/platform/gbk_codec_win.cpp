#include "platform/gbk_codec.h"

#include <windows.h>

namespace skysail {

namespace {
constexpr UINT kGbk = 936;
}

// The system's own code page 936 tables: its private-use mappings (byte FF, the user-defined
// areas) and its handling of pairs it cannot map are what the POSIX side reproduces.
QByteArray GbkEncode(QStringView text)
{
    if (text.isEmpty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(kGbk, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    QByteArray out(needed, Qt::Uninitialized);
    WideCharToMultiByte(kGbk, 0, wide, length, out.data(), needed, nullptr, nullptr);
    return out;
}

QString GbkDecode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(kGbk, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0)
        return {};
    QString out(units, Qt::Uninitialized);
    MultiByteToWideChar(kGbk, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(out.data()), units);
    return out;
}

} // namespace skysail
