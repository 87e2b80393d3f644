#pragma once

#include "settings/kinds.h"
#include "settings/settings_folder.h"

namespace skysail {

// The two places a choice shows: the main window's radio buttons and the float window's
// menu check marks.
class SelectionView
{
public:
    virtual ~SelectionView() = default;

    virtual void SetHostMark(HostKind host, bool on) = 0; // menu 图床
    virtual void SetHostButton(HostKind host, bool checked) = 0; // 单选框_偷揉图床, _SM, _Upload
    virtual void SetFormatMark(LinkFormat format, bool on) = 0; // menu 格式
    virtual void SetFormatButton(LinkFormat format, bool checked) = 0; // 单选框_纯链接, _HTML, _UBB
};

// Where a choice was made. Both end in the same state; they differ only in when the
// settings are written: a radio button marks the menu and the buttons first, a menu item
// writes the settings first.
enum class SelectionSource
{
    RadioButton,
    MenuItem,
};

// Selects a member of its group everywhere: one menu mark, one radio button, and the
// group's three keys written in their fixed order, "开启" for the member and "关闭" for the
// other two, also when it was already selected. A failed write changes nothing visible.
void Select(HostKind host, SelectionSource source, SelectionView& view, const SettingsFolder& folder);
void Select(LinkFormat format, SelectionSource source, SelectionView& view, const SettingsFolder& folder);

} // namespace skysail
