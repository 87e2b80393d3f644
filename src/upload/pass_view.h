#pragma once

#include "settings/kinds.h"

#include <QString>

namespace skysail {

// The four faces of the float window.
enum class Badge
{
    Drop, // 拖拽上传
    Uploading, // 正在上传
    Done, // 上传完成
    Failed, // 上传失败
    Stopped, // 已停止: the pass was stopped before its end
};

// The controls a pass disables while it runs (besides the three service buttons).
enum class PassControl
{
    ClearButton, // 超级按钮_清空
    WatermarkButton, // 超级按钮_水印
    DropTarget, // 拖放对象1
    AddImagesItem, // the main window's menu item 添加图片
};

// The float window's menu items a pass hides while it runs.
enum class FloatItem
{
    Add, // 添加
    Hosts, // 图床
};

// Everything an upload pass does to or reads from the screen, one method per thing. The
// pass calls these on the UI thread, one at a time and in the order its steps give, and
// never once it has been stopped; an implementation only has to do what it is told.
class PassView
{
public:
    virtual ~PassView() = default;

    virtual void SetUploadCaption(const QString& text) = 0; // 超级按钮_上传
    virtual void SetStatusText(const QString& text) = 0; // 透明标签_状态
    virtual void SetHintText(const QString& text) = 0; // 透明标签_上传提示
    virtual void SetHintVisible(bool visible) = 0;
    virtual void ShowBadge(Badge badge) = 0;

    virtual void SetHostButtonEnabled(HostKind host, bool enabled) = 0;
    virtual void SetControlEnabled(PassControl control, bool enabled) = 0;
    virtual void SetFloatItemVisible(FloatItem item, bool visible) = 0;

    virtual void ClearLinkRows() = 0;
    virtual void InsertLinkRow(const QString& text) = 0; // as the new top row
    virtual QString TopLinkRow() = 0; // "" when the list is empty
    virtual int FileRowCount() = 0;

    virtual bool HostChecked(HostKind host) = 0;
    virtual bool NetworkModeChecked() = 0; // 选择框_网络图片
    virtual bool HttpsChecked() = 0; // 选择框_HTTPS

    virtual void PlayCompletionSound() = 0; // starts it and returns
    // Returns after that time; the user interface keeps running meanwhile.
    virtual void Wait(int milliseconds) = 0;
};

} // namespace skysail
