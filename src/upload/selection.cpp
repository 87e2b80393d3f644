/*
 * Selects one member of the host group or the link-format group, both in the menu check marks and
 * in the radio buttons, and stores each member's on or off setting. Both overloads go through one
 * template that takes the group's members, its view setters and its key function. Where the source
 * was a menu item, the settings are written before anything on screen changes; where it was a
 * radio button, they are written after the buttons.
 */
#include "upload/selection.h"

#include "settings/settings_keys.h"

namespace skysail {
namespace {

template <typename Member, typename Mark, typename Button, typename Key, size_t N>
void SelectIn(const Member (&members)[N], Member chosen, SelectionSource source, const QString& section, Mark mark,
    Button button, Key key, const SettingsFolder& folder)
{
    const auto write = [&] {
        // Every member is written, kOn for the chosen one and kOff for the rest, even when the
        // choice did not change.
        for (Member member : members)
            folder.WriteSetting(section, key(member), member == chosen ? kOn : kOff);
    };
    if (source == SelectionSource::MenuItem)
        write();
    for (Member member : members)
        mark(member, member == chosen);
    for (Member member : members)
        button(member, member == chosen);
    if (source == SelectionSource::RadioButton)
        write();
}

} // namespace

void Select(HostKind host, SelectionSource source, SelectionView& view, const SettingsFolder& folder)
{
    SelectIn(
        kAllHosts, host, source, kHostSection, [&](HostKind h, bool on) { view.SetHostMark(h, on); },
        [&](HostKind h, bool on) { view.SetHostButton(h, on); }, HostKey, folder);
}

void Select(LinkFormat format, SelectionSource source, SelectionView& view, const SettingsFolder& folder)
{
    SelectIn(
        kAllFormats, format, source, kFormatSection, [&](LinkFormat f, bool on) { view.SetFormatMark(f, on); },
        [&](LinkFormat f, bool on) { view.SetFormatButton(f, on); }, FormatKey, folder);
}

} // namespace skysail
