#pragma once

#include "upload/pass_view.h"

namespace skysail {

class CompletionSound;
class MainWindow;

// The upload pass's view of the screen: the main window's controls, the float window's
// badge and menu items, the chime and the one-second wait. UploadPasses calls it on the UI
// thread only, and never for a stopped pass.
class ScreenPassView final : public PassView
{
public:
    ScreenPassView(MainWindow& window, CompletionSound& sound);

    void SetUploadCaption(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void SetHintText(const QString& text) override;
    void SetHintVisible(bool visible) override;
    void ShowBadge(Badge badge) override;
    void SetHostButtonEnabled(HostKind host, bool enabled) override;
    void SetControlEnabled(PassControl control, bool enabled) override;
    void SetFloatItemVisible(FloatItem item, bool visible) override;
    void ClearLinkRows() override;
    void InsertLinkRow(const QString& text) override;
    QString TopLinkRow() override;
    int FileRowCount() override;
    bool HostChecked(HostKind host) override;
    bool NetworkModeChecked() override;
    bool HttpsChecked() override;
    void PlayCompletionSound() override;
    void Wait(int milliseconds) override;

private:
    MainWindow& m_window;
    CompletionSound& m_sound;
};

} // namespace skysail
