#pragma once

#include "history/history_record.h"

#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace skysail {

class HistoryModel;
class HistoryStore;
class Prompts;

// 上传历史: every link uploaded, newest first, with its thumbnail, name, service and time.
// Typing in 搜索框 narrows the list at once, the three date buttons keep today's, the last
// seven days' or all records. The selected rows' links are copied in the main window's
// ticked format or as Markdown, by button, Ctrl+C or the context menu; a link opens in the
// browser; records are removed from this computer's history only (the pictures stay on
// their services, and the window says so); the rows shown are exported as CSV.
class HistoryWindow final : public QWidget
{
    Q_OBJECT

public:
    // Which of the three format buttons (plain, HTML, UBB) are checked right now.
    using FormatsChecked = std::function<std::array<bool, 3>()>;
    // Opens a link in the browser; the desktop's by default.
    using LinkOpener = std::function<bool(const QUrl&)>;

    HistoryWindow(const QString& historyPath, Prompts& prompts, FormatsChecked formats, LinkOpener opener = {},
        QWidget* parent = nullptr);
    ~HistoryWindow() override;

    HistoryModel& Model() const { return *m_model; }

    // Reads the list again (new records, another process's removals), keeping the filter.
    // While rows are selected it waits for the next change of filter, so as not to take
    // the selection away.
    void Reload();

    void CopyLinks();
    void CopyMarkdown();
    void OpenLink();
    void RemoveSelected();
    void ExportCsv();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void Wire();
    void ApplyFilter();
    void ShowCount();
    void Say(const QString& text);
    std::vector<int> SelectedRows() const;
    std::vector<HistoryRecord> SelectedRecords() const;
    void Copy(const QString& text, int links);

    Prompts& m_prompts;
    FormatsChecked m_formats;
    LinkOpener m_opener;
    std::unique_ptr<HistoryStore> m_store;
    HistoryModel* m_model = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_today = nullptr;
    QPushButton* m_week = nullptr;
    QPushButton* m_all = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_status = nullptr;
    QMenu* m_menu = nullptr;
    bool m_stale = false;
};

// The links as the clipboard gets them: each piece (a link in a format, or a Markdown
// picture) alone without a line end, several each ending in CR LF, as copy-all does.
QString JoinedLinkText(const QStringList& pieces);

} // namespace skysail
