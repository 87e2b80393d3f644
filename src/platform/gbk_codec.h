#pragma once

// The Qt face of the code page 936 conversions, for the layers above the platform.

#include "platform/cp936.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace skysail {

inline QByteArray GbkEncode(QStringView text)
{
    const std::string bytes = Cp936Encode(std::u16string_view(text.utf16(), static_cast<size_t>(text.size())));
    return bytes.empty() ? QByteArray() : QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline QString GbkDecode(QByteArrayView bytes)
{
    const std::u16string text = Cp936Decode(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    return text.empty() ? QString() : QString::fromStdU16String(text);
}

} // namespace skysail
