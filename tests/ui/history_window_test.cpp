/*
 * Drives the upload history window end to end over a SQLite file in a temporary folder. Fill
 * writes records straight through HistoryStore. Open builds the window over the same path, with
 * the recording prompts, a lambda that returns the ticked link formats, and a lambda that records
 * each address instead of opening a browser. The helpers click controls by object name at their
 * visible centre, select rows through the table's viewport and read the loaded names back from the
 * model. Each test therefore checks what a person would see when listing, searching, filtering by
 * date, copying, removing, exporting, opening links and scrolling a long history. The last test
 * runs the whole Program to check that there is only one window and that it shows new uploads.
 */
#include "ui/history_window.h"

#include "history/history_store.h"
#include "history/history_writer.h"
#include "support/event_wait.h"
#include "support/picture_fixtures.h"
#include "support/qt_printers.h"
#include "support/recording_prompts.h"
#include "ui/float_window.h"
#include "ui/history_model.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "upload/recorded_upload.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

// A day is 86,400,000 ms, kept in qint64 so that 40 * kDay (3,456,000,000) does not overflow an
// int.
constexpr qint64 kDay = 24LL * 3600 * 1000;

struct Sample
{
    const char* name;
    qint64 age; // milliseconds before now
    const char* service;
};

class HistoryWindowTest : public ::testing::Test
{
protected:
    QString Path() const { return m_dir.filePath(QStringLiteral("history.sqlite3")); }

    // Records oldest first, so the window lists them the other way round.
    void Fill(std::initializer_list<Sample> samples)
    {
        HistoryStore::Options options;
        options.durable = false;
        HistoryStore store(Path(), options);
        // One "now" is used for every sample, so their ages stay exact relative to each other:
        // bird.png, at 1000 ms, is 29 seconds newer than cat-two.png, at 30000 ms.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const Sample& sample : samples) {
            HistoryRecord record;
            record.time = now - sample.age;
            record.service = QString::fromUtf8(sample.service);
            record.name = QString::fromUtf8(sample.name);
            record.source = QStringLiteral("/pictures/") + record.name;
            record.link = QStringLiteral("https://i.test/") + record.name;
            // Every record gets a 64 by 40 JPEG thumbnail, which the first test expects back at
            // that size.
            record.thumbnail = test::Encode(test::Gradient(64, 40), "jpeg");
            // An ASSERT in a void helper only returns from the helper; the calling test carries
            // on.
            ASSERT_EQ(store.Add(record), AddResult::Added);
        }
    }

    // The usual history: three of today, one of three days ago, one of last month.
    void FillUsual()
    {
        // The ages are 40 days, 3 days, 60 s, 30 s and 1 s. Listed newest first, the order is
        // bird, cat-two, 猫, week dog, old-cat, and the last three written are today's.
        Fill({ { "old-cat.png", 40 * kDay, "upload" }, { "week dog.jpg", 3 * kDay, "sinaimg" },
            { "猫.gif", 60000, "sm" }, { "cat-two.png", 30000, "sm" }, { "bird.png", 1000, "sm" } });
    }

    HistoryWindow& Open()
    {
        // The formats lambda reads m_formats on each call, so a test can change the ticked formats
        // between copies. The opener records the address and reports success.
        m_window = std::make_unique<HistoryWindow>(
            Path(), m_prompts, [this] { return m_formats; },
            [this](const QUrl& url) {
                m_opened.append(url);
                return true;
            });
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }

    template <typename T = QWidget> T* Find(const char* name) const
    {
        // A missing child is recorded as a failure that names it.
        T* child = m_window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QTableView* Table() const { return Find<QTableView>("历史列表"); }
    QString Status() const { return Find<QLabel>("历史状态")->text(); }

    // Clicks the control as a person would: at its middle, on whatever widget is there.
    void Click(const char* name)
    {
        QWidget* target = Find(name);
        // The control's centre is mapped into window coordinates and the window is asked what lies
        // there. The assert fails if another widget covers the control, so nothing gets clicked
        // through an overlap.
        const QPoint at = target->mapTo(m_window.get(), target->rect().center());
        QWidget* under = m_window->childAt(at);
        ASSERT_EQ(under, target) << name;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(m_window.get(), at));
    }

    QPoint RowPoint(int row) const
    {
        // visualRect gives viewport coordinates, which is where SelectRows and the context menu
        // send their clicks.
        return Table()->visualRect(Table()->model()->index(row, HistoryModel::NameColumn)).center();
    }
    // Clicks rows in the list, the first plainly and the others with Ctrl held.
    void SelectRows(std::initializer_list<int> rows)
    {
        QWidget* viewport = Table()->viewport();
        bool first = true;
        for (int row : rows) {
            const QPoint at = RowPoint(row);
            // No child widget may sit on the row, or the click would miss the view's own selection
            // handling.
            ASSERT_EQ(viewport->childAt(at), nullptr) << "the rows are the viewport's own";
            // The plain first click replaces any earlier selection, so cases run in a loop do not
            // accumulate rows.
            QTest::mouseClick(viewport, Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier, at);
            first = false;
        }
    }

    QStringList Names() const
    {
        QStringList names;
        const QAbstractItemModel* model = Table()->model();
        // Only the rows the model has loaded so far are counted, so with paging this returns a
        // page, not the whole store.
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, HistoryModel::NameColumn).data().toString());
        return names;
    }

    QTemporaryDir m_dir;
    test::RecordingPrompts m_prompts;
    // Only the first of the three formats starts ticked; the copying test replaces this for each
    // case.
    std::array<bool, 3> m_formats { true, false, false };
    QList<QUrl> m_opened;
    std::unique_ptr<HistoryWindow> m_window;
};

TEST_F(HistoryWindowTest, OpensWithTheNewestFirstAndEveryColumn)
{
    FillUsual();
    HistoryWindow& window = Open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("上传历史"));
    EXPECT_EQ(Names(), QStringList({ "bird.png", "cat-two.png", "猫.gif", "week dog.jpg", "old-cat.png" }));
    const QAbstractItemModel* model = Table()->model();
    // The stored service names "sinaimg" and "upload" are shown capitalised.
    EXPECT_EQ(model->index(3, HistoryModel::ServiceColumn).data().toString(), QStringLiteral("Sinaimg"));
    EXPECT_EQ(model->index(4, HistoryModel::ServiceColumn).data().toString(), QStringLiteral("Upload"));
    EXPECT_EQ(model->index(0, HistoryModel::LinkColumn).data().toString(), QStringLiteral("https://i.test/bird.png"));
    const QDateTime time = QDateTime::fromString(
        model->index(3, HistoryModel::TimeColumn).data().toString(), QStringLiteral("yyyy-MM-dd HH:mm"));
    // The time column has minute precision, so up to about a minute is lost to truncation; 61 s
    // leaves a little room for the run itself.
    EXPECT_LE(std::abs(time.msecsTo(QDateTime::currentDateTime().addDays(-3))), 61000);
    const QPixmap thumbnail = model->index(0, HistoryModel::ThumbnailColumn).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(thumbnail.size(), QSize(64, 40));
    EXPECT_EQ(Status(), QStringLiteral("共 5 条记录"));
}

TEST_F(HistoryWindowTest, AnEmptyHistorySaysSoAndCreatesNothing)
{
    Open();
    EXPECT_EQ(Table()->model()->rowCount(), 0);
    EXPECT_EQ(Status(), QStringLiteral("还没有上传记录"));
    // Opening an empty history must not create the database file.
    EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(HistoryWindowTest, TheSearchNarrowsTheListWithEveryKey)
{
    FillUsual();
    Open();
    auto* search = Find<QLineEdit>("搜索框");
    search->setFocus();
    // Each step types onto the text already there, so the filter grows "c", "ca", "cat", "cat.",
    // goes back to "cat" with Backspace, then becomes "cat-"; "cat." matches only old-cat.png.
    const struct
    {
        const char* keys;
        QStringList names;
    } steps[] = {
        { "c", { "cat-two.png", "old-cat.png" } },
        { "a", { "cat-two.png", "old-cat.png" } },
        { "t", { "cat-two.png", "old-cat.png" } },
        { ".", { "old-cat.png" } },
        { "\b", { "cat-two.png", "old-cat.png" } },
        { "-", { "cat-two.png" } },
    };
    for (const auto& step : steps) {
        // '\b' marks Backspace, since keyClicks would insert it as text.
        if (step.keys[0] == '\b')
            QTest::keyClick(search, Qt::Key_Backspace);
        else
            QTest::keyClicks(search, QString::fromUtf8(step.keys));
        EXPECT_EQ(Names(), step.names) << search->text().toStdString();
    }
    search->clear();
    // A character no keyboard key stands for, as an input method hands it over.
    QTest::sendKeyEvent(QTest::Click, search, Qt::Key_unknown, QStringLiteral("猫"), Qt::NoModifier);
    EXPECT_EQ(Names(), QStringList({ "猫.gif" }));
    QTest::keyClicks(search, QStringLiteral("x"));
    EXPECT_EQ(Names(), QStringList());
    EXPECT_EQ(Status(), QStringLiteral("没有找到记录"));
    search->clear();
    // Both words must match, ignoring case: the three png files have "i.test" in the link and
    // "png" in the name, while week dog.jpg has only the link.
    QTest::keyClicks(search, QStringLiteral("I.TEST PNG"));
    EXPECT_EQ(Names(), QStringList({ "bird.png", "cat-two.png", "old-cat.png" }));
    EXPECT_EQ(Status(), QStringLiteral("找到 3 条记录"));
}

TEST_F(HistoryWindowTest, TheDateButtonsKeepTodayTheLastSevenDaysOrAll)
{
    // Records of "today" are made a minute old at most; a test run just after midnight
    // would see them as yesterday's.
    if (QTime::currentTime() < QTime(0, 2))
        GTEST_SKIP() << "too close to midnight";
    FillUsual();
    Open();
    Click("筛选_今天");
    EXPECT_EQ(Names(), QStringList({ "bird.png", "cat-two.png", "猫.gif" }));
    Click("筛选_7天");
    EXPECT_EQ(Names(), QStringList({ "bird.png", "cat-two.png", "猫.gif", "week dog.jpg" }));
    // The search combines with the date filter: within seven days "cat" leaves only cat-two.png,
    // and All brings back old-cat.png, which is 40 days old.
    QTest::keyClicks(Find<QLineEdit>("搜索框"), QStringLiteral("cat"));
    EXPECT_EQ(Names(), QStringList({ "cat-two.png" }));
    Click("筛选_全部");
    EXPECT_EQ(Names(), QStringList({ "cat-two.png", "old-cat.png" }));
}

// The selected rows' links, in the ticked formats or as Markdown, by button, Ctrl+C or
// the context menu; one link alone has no line end.
TEST_F(HistoryWindowTest, CopiesTheSelectedLinksInTheTickedFormatOrAsMarkdown)
{
    FillUsual();
    Open();
    enum class Way
    {
        Button,
        CtrlC,
        Menu,
        Markdown,
    };
    // Two formats of one link give two lines, each with CRLF; only a single line is left without a
    // line end. Rows come out in list order, not click order, as the {3, 1} case shows. A name
    // with a space puts the Markdown link in angle brackets.
    const struct
    {
        std::array<bool, 3> formats;
        std::initializer_list<int> rows;
        Way way;
        QString text;
    } cases[] = {
        { { true, false, false }, { 0 }, Way::Button, "https://i.test/bird.png" },
        { { false, true, false }, { 0 }, Way::CtrlC, "<img src=\"https://i.test/bird.png\" />" },
        { { false, false, true }, { 1 }, Way::Menu, "[img]https://i.test/cat-two.png[/img]" },
        { { true, false, false }, { 0, 3 }, Way::CtrlC, "https://i.test/bird.png\r\nhttps://i.test/week dog.jpg\r\n" },
        { { true, true, false }, { 2 }, Way::Button,
            "https://i.test/猫.gif\r\n<img src=\"https://i.test/猫.gif\" />\r\n" },
        { { false, false, true }, { 3, 1 }, Way::Menu,
            "[img]https://i.test/cat-two.png[/img]\r\n[img]https://i.test/week dog.jpg[/img]\r\n" },
        { { true, false, false }, { 2 }, Way::Markdown, "![猫.gif](https://i.test/猫.gif)" },
        { { true, false, false }, { 0, 3 }, Way::Markdown,
            "![bird.png](https://i.test/bird.png)\r\n![week dog.jpg](<https://i.test/week dog.jpg>)\r\n" },
    };
    for (const auto& c : cases) {
        m_formats = c.formats;
        // Clearing first keeps the previous case's text from passing this one.
        QApplication::clipboard()->clear();
        SelectRows(c.rows);
        switch (c.way) {
        case Way::Button:
            Click("复制链接");
            break;
        case Way::CtrlC:
            Table()->setFocus();
            QTest::keyClick(Table(), Qt::Key_C, Qt::ControlModifier);
            break;
        case Way::Menu: {
            const QPoint at = RowPoint(*c.rows.begin());
            // The context menu event goes straight to the viewport. Since the menu must be visible
            // right after sendEvent returns, it has to open without a blocking loop.
            QContextMenuEvent menuEvent(
                QContextMenuEvent::Mouse, at, Table()->viewport()->mapToGlobal(at), Qt::NoModifier);
            QApplication::sendEvent(Table()->viewport(), &menuEvent);
            auto* menu = Find<QMenu>("历史菜单");
            ASSERT_TRUE(menu->isVisible());
            QAction* item = menu->findChild<QAction*>(QStringLiteral("菜单_复制链接"));
            ASSERT_NE(item, nullptr);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            EXPECT_FALSE(menu->isVisible());
            break;
        }
        case Way::Markdown:
            Click("复制Markdown");
            break;
        }
        EXPECT_EQ(QApplication::clipboard()->text(), c.text) << c.text.toStdString();
        // The count is of rows, not lines: the two-format case copies two lines and reports one.
        EXPECT_EQ(Status(), QStringLiteral("已复制 %1 条链接").arg(c.rows.size()));
    }
}

TEST_F(HistoryWindowTest, RemovingAsksSaysItIsLocalAndTakesTheRowsAway)
{
    FillUsual();
    Open();
    SelectRows({ 1, 3 });
    // The queued "no" answers the first question, whose text is recorded; nothing is removed.
    m_prompts.nextAnswers = { false };
    Click("删除记录");
    ASSERT_EQ(m_prompts.questions.size(), 1);
    EXPECT_TRUE(m_prompts.questions[0].text.contains(QStringLiteral("图床上的图片不会被删除")));
    EXPECT_EQ(Names().size(), 5) << "no is no";

    Click("删除记录");
    // Rows 1 and 3 were cat-two.png and week dog.jpg.
    EXPECT_EQ(Names(), QStringList({ "bird.png", "猫.gif", "old-cat.png" }));
    EXPECT_EQ(Status(), QStringLiteral("已从本机历史中删除 2 条记录（图床上的图片仍在）"));
    // Gone from the file, not only from the list.
    HistoryStore store(Path());
    ASSERT_TRUE(store.Open(false));
    EXPECT_EQ(store.Count({}), 3);

    SelectRows({ 0 });
    Table()->setFocus();
    // The Delete key on the focused table removes the selected bird.png as well.
    QTest::keyClick(Table(), Qt::Key_Delete);
    EXPECT_EQ(Names(), QStringList({ "猫.gif", "old-cat.png" }));
}

TEST_F(HistoryWindowTest, ExportsTheRowsShownAsCsv)
{
    FillUsual();
    Open();
    // Only the rows the search leaves are exported: "cat" keeps cat-two.png and old-cat.png.
    QTest::keyClicks(Find<QLineEdit>("搜索框"), QStringLiteral("cat"));
    const QString path = m_dir.filePath(QStringLiteral("out.csv"));
    m_prompts.nextSaveFiles = { path };
    Click("导出CSV");
    EXPECT_EQ(m_prompts.dialogs, QStringList({ "导出上传历史" }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves each line's '\r' in place, and the final line end gives an empty
    // fourth element.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4); // the header, two rows, and nothing after the last line end
    EXPECT_EQ(
        lines[0], QByteArray("\xEF\xBB\xBF") + QStringLiteral("时间,文件名,图床,链接,来源,字节数,宽,高\r").toUtf8());
    EXPECT_TRUE(
        lines[1].contains((QStringLiteral(",cat-two.png,%1,https://i.test/cat-two.png,/pictures/cat-two.png,0,0,0\r")
                               .arg(ServiceLabel("sm")))
                              .toUtf8()))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",old-cat.png,Upload,")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QByteArray());
    EXPECT_TRUE(Status().startsWith(QStringLiteral("已导出 2 条记录")));

    // Cancelled: nothing written, nothing said.
    Click("导出CSV");
    EXPECT_EQ(m_prompts.messages.size(), 0);
}

TEST_F(HistoryWindowTest, OpensOnlyWebAddressesInTheBrowser)
{
    Fill({ { "page.png", 1000, "sm" } });
    {
        // This record is written last and is newer, so it lists as row 0 and page.png as row 1.
        HistoryStore store(Path());
        HistoryRecord record;
        record.time = QDateTime::currentMSecsSinceEpoch();
        record.service = QStringLiteral("sm");
        record.name = QStringLiteral("local.png");
        record.source = record.name;
        record.link = QStringLiteral("file:///etc/passwd");
        ASSERT_EQ(store.Add(record), AddResult::Added);
    }
    Open();
    SelectRows({ 1 });
    Click("打开链接");
    EXPECT_EQ(m_opened, QList<QUrl>({ QUrl(QStringLiteral("https://i.test/page.png")) }));
    SelectRows({ 0 });
    // Double-clicking row 0 tries its file: link; the recorded list must stay at one entry and the
    // status must say why.
    QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, RowPoint(0));
    EXPECT_EQ(m_opened.size(), 1) << "a file link never goes to the browser";
    EXPECT_EQ(Status(), QStringLiteral("这条记录的链接不是网址，没有打开"));
}

// A long history is read a page at a time as the list scrolls.
TEST_F(HistoryWindowTest, RowsLoadAPageAtATimeAsTheListScrolls)
{
    {
        HistoryStore::Options options;
        options.durable = false;
        HistoryStore store(Path(), options);
        for (int i = 0; i < 250; ++i) {
            HistoryRecord record;
            record.time = QDateTime::currentMSecsSinceEpoch();
            record.service = QStringLiteral("sm");
            record.name = QStringLiteral("n%1.png").arg(i);
            record.source = record.name;
            record.link = QStringLiteral("https://i.test/") + record.name;
            ASSERT_EQ(store.Add(record), AddResult::Added);
        }
    }
    Open();
    // Only the first page is loaded at first, although the status counts all 250 records.
    EXPECT_EQ(Table()->model()->rowCount(), HistoryModel::kPageSize);
    EXPECT_EQ(Status(), QStringLiteral("共 250 条记录"));
    // Scrolling to the bottom and processing events lets the model fetch the next page; ten tries
    // are enough for 250 rows and the loop stops once all are in.
    for (int i = 0; i < 10 && Table()->model()->rowCount() < 250; ++i) {
        Table()->verticalScrollBar()->setValue(Table()->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    EXPECT_EQ(Table()->model()->rowCount(), 250);
    // The first record written ends up last in the list.
    EXPECT_EQ(Names().back(), QStringLiteral("n0.png"));
}

// The program opens one history window from the float window's menu (which the tray shows
// too) and by Ctrl+H in the main window; an upload's record shows up in it.
TEST(HistoryWindowInProgram, OpensFromTheMenuAndCtrlHAndShowsNewRecords)
{
    QTemporaryDir dir;
    test::RecordingPrompts prompts;
    const SettingsFolder folder(dir.filePath(QStringLiteral("Skysail")));
    Program program(folder, prompts);
    // The window exists only once something opens it.
    EXPECT_EQ(program.History(), nullptr);

    QAction* item = program.Float().findChild<QAction*>(QStringLiteral("上传历史"));
    ASSERT_NE(item, nullptr);
    const QList<QAction*> items = program.Float().Menu()->actions();
    ASSERT_GE(items.size(), 2);
    // The history action must come second to last in the float window's menu.
    EXPECT_EQ(items[items.size() - 2], item) << "just before 退出";
    item->trigger();
    HistoryWindow* window = program.History();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    window->close();
    // The pointer becomes null only once the close has been handled, hence the wait.
    ASSERT_TRUE(test::WaitFor([&] { return program.History() == nullptr; }));
    program.ShowMain();
    MainWindow& main = program.Main();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_H, Qt::ControlModifier);
    window = program.History();
    ASSERT_NE(window, nullptr);
    // A second Ctrl+H must reuse the open window.
    QTest::keyClick(&main, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(program.History(), window) << "one window";

    EXPECT_EQ(window->Model().rowCount(), 0);
    HistoryRecord record;
    record.service = QStringLiteral("sm");
    record.name = QStringLiteral("fresh.png");
    record.source = record.name;
    record.link = QStringLiteral("https://i.test/fresh.png");
    // The record goes through the main window's writer while the history window is open; the wait
    // shows it reaches that window's model without a reopen.
    main.History().Submit(record, {});
    ASSERT_TRUE(test::WaitFor([&] { return window->Model().rowCount() == 1; }));
    EXPECT_EQ(window->Model().Record(0).name, QStringLiteral("fresh.png"));
}

} // namespace
} // namespace skysail
