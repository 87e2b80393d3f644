#pragma once

#include "upload/pass_view.h"

#include <QStringList>

#include <array>

namespace skysail::test {

// The screen of a pass, reduced to what the tests of whole passes look at: the rows and
// the badge. Every service is ticked unless a test says otherwise.
class RowsView final : public PassView
{
public:
    void SetUploadCaption(const QString&) override { }
    void SetStatusText(const QString&) override { }
    void SetHintText(const QString&) override { }
    void SetHintVisible(bool) override { }
    void ShowBadge(Badge shown) override { badge = shown; }
    void SetHostButtonEnabled(HostKind, bool) override { }
    void SetControlEnabled(PassControl, bool) override { }
    void SetFloatItemVisible(FloatItem, bool) override { }
    void ClearLinkRows() override { rows.clear(); }
    void InsertLinkRow(const QString& text) override { rows.prepend(text); }
    QString TopLinkRow() override { return rows.value(0); }
    int FileRowCount() override { return fileRows; }
    bool HostChecked(HostKind host) override { return hosts[static_cast<size_t>(host)]; }
    bool NetworkModeChecked() override { return network; }
    bool HttpsChecked() override { return https; }
    void PlayCompletionSound() override { }
    void Wait(int) override { }

    QStringList rows; // top first
    Badge badge = Badge::Drop;
    std::array<bool, 3> hosts { true, true, true };
    bool network = false;
    bool https = false;
    int fileRows = 1;

    // Only `host` ticked.
    void TickOnly(HostKind host)
    {
        hosts = {};
        hosts[static_cast<size_t>(host)] = true;
    }
};

} // namespace skysail::test
