/*
 * Shows the upload history in a window over HistoryModel, with a search box, three date buttons, a
 * table and actions on the chosen rows. Each action is both a bottom button and a context-menu
 * item, and both are connected to the same slot. The search box and the date buttons call
 * ApplyFilter, which builds a HistoryFilter, opens the store if it is still closed, reloads the
 * model and rewrites the status line. Reload puts this off while rows are selected by setting
 * m_stale, and the selection handler runs it once the selection is empty. Every action reports its
 * outcome in the status label through Say.
 */
#include "ui/history_window.h"

#include "history/history_store.h"
#include "settings/link_formats.h"
#include "settings/settings_keys.h"
#include "ui/history_csv.h"
#include "ui/history_model.h"
#include "ui/plain_header.h"
#include "ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace skysail {
namespace {

// Fixed row height that leaves room around the 48-pixel thumbnails.
constexpr int kRowHeight = 56;
constexpr int kIconSide = 48;

const QString kButtonStyle = QStringLiteral(
    "QPushButton { padding: 4px 12px; border: 1px solid #B8C6D6; border-radius: 4px; background: #F7F9FC; }"
    "QPushButton:hover { background: #EAF2FB; }"
    "QPushButton:checked { color: white; background: #2E78C8; border-color: #1B4F8A; }"
    "QPushButton:disabled { color: #9AA8B8; }");

QPushButton* Button(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setStyleSheet(kButtonStyle);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// A single piece is returned without a line end. Two or more pieces each get CR LF, the last one
// included, so {"a", "b"} gives "a\r\nb\r\n". An empty list gives an empty string.
QString JoinedLinkText(const QStringList& pieces)
{
    if (pieces.size() == 1)
        return pieces.front();
    QString text;
    for (const QString& piece : pieces)
        text += piece + QStringLiteral("\r\n");
    return text;
}

HistoryWindow::HistoryWindow(
    const QString& historyPath, Prompts& prompts, FormatsChecked formats, LinkOpener opener, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_prompts(prompts)
    , m_formats(std::move(formats))
    , m_opener(opener ? std::move(opener) : LinkOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
    , m_store(std::make_unique<HistoryStore>(historyPath))
{
    setObjectName(QStringLiteral("上传历史"));
    setWindowTitle(QStringLiteral("上传历史"));
    resize(900, 580);
    setMinimumSize(640, 400);
    // Centers the window in the primary screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The store is opened before the model is created, because ApplyFilter below reads pages from
    // it.
    m_store->Open(false);
    m_model = new HistoryModel(*m_store, this);
    Build();
    Wire();
    ApplyFilter();
    QStringList notices;
    // The notices are shown after ApplyFilter, so they replace the record count in the status
    // line.
    for (const HistoryNotice& notice : m_store->TakeNotices())
        notices.append(notice.text);
    if (!notices.isEmpty())
        Say(notices.join(QStringLiteral("；")));
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::Build()
{
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("搜索框"));
    m_search->setPlaceholderText(QStringLiteral("搜索文件名或链接"));
    m_search->setClearButtonEnabled(true);

    m_today = Button("筛选_今天", QStringLiteral("今天"), this);
    m_week = Button("筛选_7天", QStringLiteral("最近 7 天"), this);
    m_all = Button("筛选_全部", QStringLiteral("全部"), this);
    // A QButtonGroup is exclusive by default, so only one date button is checked at a time.
    auto* dates = new QButtonGroup(this);
    for (QPushButton* button : { m_today, m_week, m_all }) {
        button->setCheckable(true);
        dates->addButton(button);
    }
    // This is set before Wire connects toggled, so it triggers no ApplyFilter of its own.
    m_all->setChecked(true);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("历史列表"));
    m_table->setModel(m_model);
    m_table->setHorizontalHeader(new PlainHeader(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setIconSize(QSize(kIconSide, kIconSide));
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->verticalHeader()->hide();
    // Fixed row heights at kRowHeight.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The thumbnail column keeps the icon width plus 20; the link column, which is last, takes the
    // stretch.
    header->setSectionResizeMode(HistoryModel::ThumbnailColumn, QHeaderView::Fixed);
    header->resizeSection(HistoryModel::ThumbnailColumn, kIconSide + 20);
    header->resizeSection(HistoryModel::NameColumn, 210);
    header->resizeSection(HistoryModel::ServiceColumn, 100);
    header->resizeSection(HistoryModel::TimeColumn, 130);
    header->setStretchLastSection(true);
    // The filter catches the Copy and Delete keys on the table; see eventFilter.
    m_table->installEventFilter(this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("历史状态"));
    m_status->setStyleSheet(QStringLiteral("color: #4A5A6A;"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_search, 1);
    top->addSpacing(8);
    for (QPushButton* button : { m_today, m_week, m_all })
        top->addWidget(button);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    // Each entry gives the object name, the caption and the slot for one action.
    const struct
    {
        const char* name;
        const char* text;
        void (HistoryWindow::*slot)();
    } actions[] = {
        { "复制链接", "复制链接", &HistoryWindow::CopyLinks },
        { "复制Markdown", "复制为 Markdown", &HistoryWindow::CopyMarkdown },
        { "打开链接", "在浏览器中打开", &HistoryWindow::OpenLink },
        { "删除记录", "从历史中删除", &HistoryWindow::RemoveSelected },
        { "导出CSV", "导出 CSV", &HistoryWindow::ExportCsv },
    };
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("历史菜单"));
    for (const auto& action : actions) {
        QPushButton* button = Button(action.name, QString::fromUtf8(action.text), this);
        // The button and the menu item run the same slot.
        connect(button, &QPushButton::clicked, this, action.slot);
        bottom->addWidget(button);
        QAction* item = m_menu->addAction(QString::fromUtf8(action.text));
        item->setObjectName(QStringLiteral("菜单_") + QString::fromUtf8(action.name));
        connect(item, &QAction::triggered, this, action.slot);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
}

void HistoryWindow::Wire()
{
    connect(m_search, &QLineEdit::textChanged, this, &HistoryWindow::ApplyFilter);
    // toggled fires for the button being unchecked as well as the one being checked; only the
    // checked one reloads, so a switch runs ApplyFilter once.
    for (QPushButton* button : { m_today, m_week, m_all })
        connect(button, &QPushButton::toggled, this, [this](bool on) {
            if (on)
                ApplyFilter();
        });
    connect(m_table, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        // The context menu opens only over a selection.
        if (!SelectedRows().empty())
            m_menu->popup(m_table->viewport()->mapToGlobal(at));
    });
    connect(m_table, &QTableView::doubleClicked, this, [this] { OpenLink(); });
    // What came in while rows were selected shows once nothing is.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_stale && !m_table->selectionModel()->hasSelection())
            ApplyFilter();
    });
}

void HistoryWindow::ApplyFilter()
{
    HistoryFilter filter;
    filter.search = m_search->text();
    const QDate today = QDate::currentDate();
    // "Today" starts at local midnight; "7 days" covers today and the six days before, so on the
    // 10th it starts at the beginning of the 4th. With neither checked, since stays unset.
    if (m_today->isChecked())
        filter.since = today.startOfDay().toMSecsSinceEpoch();
    else if (m_week->isChecked())
        filter.since = today.addDays(-6).startOfDay().toMSecsSinceEpoch();
    // The file may have come into being since the window opened.
    if (!m_store->IsOpen())
        m_store->Open(false);
    // m_stale is cleared before the reload that takes in what it was holding back.
    m_stale = false;
    m_model->SetFilter(filter);
    ShowCount();
}

void HistoryWindow::Reload()
{
    // Resetting the model now would drop the user's selection, so the reload waits until nothing
    // is selected.
    if (!SelectedRows().empty()) {
        m_stale = true;
        return;
    }
    ApplyFilter();
}

void HistoryWindow::ShowCount()
{
    // A read failure takes the place of any count.
    if (m_model->ReadFailed()) {
        Say(QStringLiteral("读取上传历史出错：") + m_store->LastError());
        return;
    }
    // A search of only spaces counts as no search for the wording here.
    const bool searching = !m_model->Filter().search.trimmed().isEmpty();
    const std::optional<qint64> total = m_model->Total();
    // Without a known total, the count reads as more than the rows loaded so far.
    if (m_model->rowCount() == 0)
        Say(searching ? QStringLiteral("没有找到记录") : QStringLiteral("还没有上传记录"));
    else if (total)
        Say(QStringLiteral("%1 %2 条记录").arg(searching ? QStringLiteral("找到") : QStringLiteral("共")).arg(*total));
    else
        Say(QStringLiteral("找到 %1 条以上记录").arg(m_model->rowCount()));
}

void HistoryWindow::Say(const QString& text)
{
    m_status->setText(text);
}

std::vector<int> HistoryWindow::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<HistoryRecord> HistoryWindow::SelectedRecords() const
{
    std::vector<HistoryRecord> records;
    // SelectedRows is sorted, so the records come in table order; unreadable ones are skipped.
    for (int row : SelectedRows()) {
        if (!m_model->Record(row).unreadable)
            records.push_back(m_model->Record(row));
    }
    return records;
}

void HistoryWindow::Copy(const QString& text, int links)
{
    // With nothing to copy, the clipboard is left as it was.
    if (links == 0) {
        Say(QStringLiteral("请先选择要复制的记录"));
        return;
    }
    QApplication::clipboard()->setText(text);
    Say(QStringLiteral("已复制 %1 条链接").arg(links));
}

void HistoryWindow::CopyLinks()
{
    const std::vector<HistoryRecord> records = SelectedRecords();
    // The array is indexed by LinkFormat; with no callback, only the format at index 0 is used.
    const std::array<bool, 3> checked = m_formats ? m_formats() : std::array<bool, 3> { true, false, false };
    QStringList pieces;
    for (const HistoryRecord& record : records) {
        for (LinkFormat format : kAllFormats) {
            if (checked[static_cast<size_t>(format)])
                pieces.append(CopyAllText({ record.link }, format).chopped(2));
        }
    }
    // The count is of records, not pieces, so one record copied in two formats counts as one.
    Copy(JoinedLinkText(pieces), static_cast<int>(records.size()));
}

void HistoryWindow::CopyMarkdown()
{
    const std::vector<HistoryRecord> records = SelectedRecords();
    QStringList pieces;
    for (const HistoryRecord& record : records)
        pieces.append(MarkdownImageText(record.name, record.link));
    Copy(JoinedLinkText(pieces), static_cast<int>(records.size()));
}

void HistoryWindow::OpenLink()
{
    // This acts on the current index, not on the whole selection.
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid() || m_model->Record(current.row()).unreadable) {
        Say(QStringLiteral("请先选择要打开的记录"));
        return;
    }
    // The file is outside input: only a web address goes to the browser, never a local
    // file or a script.
    const QUrl url(m_model->Record(current.row()).link, QUrl::StrictMode);
    // Only http and https addresses pass; any other scheme, or a link that fails strict parsing,
    // is refused.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        Say(QStringLiteral("这条记录的链接不是网址，没有打开"));
        return;
    }
    if (!m_opener(url))
        Say(QStringLiteral("无法打开浏览器"));
}

void HistoryWindow::RemoveSelected()
{
    // Unreadable rows are included here, unlike in copying, so they can be removed too.
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        Say(QStringLiteral("请先选择要删除的记录"));
        return;
    }
    const QString question = QStringLiteral("从本机的上传历史中删除所选的 %1 条记录？\n"
                                            "只删除这台电脑上的记录，图床上的图片不会被删除。")
                                 .arg(rows.size());
    // Declining leaves both the store and the list untouched.
    if (!m_prompts.Ask(question, QStringLiteral("上传历史")))
        return;
    const int removed = m_model->Remove(rows);
    if (removed == 0) {
        Say(QStringLiteral("删除失败：") + m_store->LastError());
        return;
    }
    Say(QStringLiteral("已从本机历史中删除 %1 条记录（图床上的图片仍在）").arg(removed));
}

void HistoryWindow::ExportCsv()
{
    const QString path = m_prompts.SaveFile(QStringLiteral("导出上传历史"), QStringLiteral("CSV 文件 (*.csv)"),
        QDir::home().filePath(QStringLiteral("上传历史.csv")));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    // The export uses the model's filter, so it covers every matching record, not only the rows
    // loaded or selected.
    const CsvExport result = ExportHistoryCsv(*m_store, m_model->Filter(), path);
    if (!result.error.isEmpty()) {
        m_prompts.Message(QStringLiteral("导出失败：") + result.error, PromptIcon::Error, QStringLiteral("上传历史"));
        return;
    }
    Say(QStringLiteral("已导出 %1 条记录到 %2").arg(result.rows).arg(QDir::toNativeSeparators(path)));
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The platform's Copy shortcut copies the selected links.
        if (key->matches(QKeySequence::Copy)) {
            CopyLinks();
            return true;
        }
        if (key->matches(QKeySequence::Delete)) {
            RemoveSelected();
            return true;
        }
    }
    // Other events go on to the normal handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace skysail
