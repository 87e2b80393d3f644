#pragma once

#include "settings/kinds.h"
#include "settings/settings_folder.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace skysail {

// The six selection keys as the file holds them, each on its own: the file may mark two
// services at once, or none.
struct SavedChoices
{
    std::array<bool, 3> hostOn {}; // by HostKind: Sinaimg, SM, Upload
    std::array<bool, 3> formatOn {}; // by LinkFormat: Plain, Html, Ubb

    bool HostOn(HostKind host) const { return hostOn[static_cast<size_t>(host)]; }
    bool FormatOn(LinkFormat format) const { return formatOn[static_cast<size_t>(format)]; }
};

// Reads the six keys in their fixed order; reads only, creates nothing.
SavedChoices ReadSavedChoices(const SettingsFolder& folder);

// The watermark file is read whole at start, on the UI thread: a mark is a few kilobytes, and
// 16 MiB (a 24-bit BMP of 2300 × 2300) is more than any mark needs.
inline constexpr qint64 kMaxWatermarkFileBytes = 16LL * 1024 * 1024;

// What the start-up step reads from the settings folder.
struct StartupSettings : SavedChoices
{
    QString watermarkSwitch; // raw value of 是否开启 ("" when missing)
    // The watermark file whole; "" when missing, or when it is no regular file, cannot be read
    // or is over kMaxWatermarkFileBytes (a FIFO of that name must not hold start-up).
    QByteArray watermarkPicture;
};

// The settings half of the start-up step: creates the folder, reads the six selection keys
// and the watermark key in their fixed order, then the watermark file, and makes the last two
// the program-wide WatermarkSwitch and WatermarkPicture. Writes nothing to the settings file.
StartupSettings ReadStartupSettings(const SettingsFolder& folder);

} // namespace skysail
