/*
 * Reads the start-up settings in a fixed order: selection keys, watermark switch, watermark file.
 * It then makes the last two program-wide.
 */
#include "settings/startup_settings.h"

#include "platform/regular_file_qt.h"
#include "settings/settings_keys.h"
#include "settings/watermark_state.h"

namespace skysail {

SavedChoices ReadSavedChoices(const SettingsFolder& folder)
{
    SavedChoices choices;
    for (HostKind host : kAllHosts)
        choices.hostOn[static_cast<size_t>(host)] = IsOn(folder.ReadSetting(kHostSection, HostKey(host)));
    for (LinkFormat format : kAllFormats)
        choices.formatOn[static_cast<size_t>(format)] = IsOn(folder.ReadSetting(kFormatSection, FormatKey(format)));
    return choices;
}

StartupSettings ReadStartupSettings(const SettingsFolder& folder)
{
    // Comes first so that later writes have a folder to go to; a failure here goes unnoticed.
    folder.EnsureSettingsFolder();

    StartupSettings settings;
    // Fills only the SavedChoices part of settings; the watermark fields are set below.
    static_cast<SavedChoices&>(settings) = ReadSavedChoices(folder);
    settings.watermarkSwitch = folder.ReadSetting(kWatermarkSection, kWatermarkKey);

    settings.watermarkPicture = ReadRegularFile(folder.WatermarkPath(), kMaxWatermarkFileBytes);

    SetWatermarkSwitch(settings.watermarkSwitch);
    SetWatermarkPicture(settings.watermarkPicture);
    return settings;
}

} // namespace skysail
