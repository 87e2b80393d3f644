/*
 * Drives the service settings dialog as a person would, against a services file in a temporary
 * folder: tabs are clicked where their labels show, fields are clicked into and typed over, and
 * controls are found by object name. The fixture writes and reads that file directly and opens a
 * fresh window over it. The tests check how the file fills the fields, how each typed value is
 * checked and holds back saving, how the test button uploads to local HTTP servers, and what save,
 * cancel and Escape leave on disk, [Api] section included.
 */
#include "ui/service_settings_window.h"

#include "api/api_settings.h"
#include "settings/settings_folder.h"
#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "upload/failure_text.h"
#include "upload/service_check.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;
using test::WaitFor;

// Each test gets its own temporary folder, so Stored() coming back empty means the window never
// created the file.
class ServiceSettingsWindowTest : public ::testing::Test
{
protected:
    // The window is given this same path, so it reads and writes exactly the file that Store and
    // Stored touch.
    QString Path() const { return m_dir.filePath(kServicesFileName); }

    // Raw bytes, CRLF line ends included, so a test fixes the exact text the window parses. An
    // ASSERT failure here ends only this helper, not the calling test.
    void Store(const QByteArray& bytes) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // nullopt when the file cannot be opened for reading, so a test can tell an absent file from
    // an empty one.
    std::optional<QByteArray> Stored() const
    {
        QFile file(Path());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    // The previous window, if any, is destroyed when the new one takes its place, so each call
    // reads the file anew. Showing it is needed for the visibility checks and for the childAt hit
    // tests in Click.
    ServiceSettingsWindow& Open()
    {
        m_window = std::make_unique<ServiceSettingsWindow>(Path(), DefaultEndpoints());
        m_window->show();
        return *m_window;
    }

    // A missing name records a failure carrying the name but still returns null, so callers that
    // go on must assert or tolerate it.
    template <typename T> T* Find(const QString& name)
    {
        T* found = m_window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The tab a person would click to see the service, clicked where its label is.
    void ShowTab(const QString& caption)
    {
        auto* tabs = Find<QTabWidget>(QStringLiteral("选择夹_图床"));
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == caption) {
                // Clicking the tab's label area, rather than setting the index, exercises the tab
                // bar's own mouse handling. The ASSERT confirms the click really switched tabs.
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
                ASSERT_EQ(tabs->currentIndex(), i);
                return;
            }
        }
        // Reached only when no tab's text equals the caption exactly.
        FAIL() << "no tab " << caption.toStdString();
    }

    // A click where the widget shows on screen, delivered to whatever is there.
    void Click(QWidget* target, std::optional<QPoint> inTarget = std::nullopt)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible()) << target->objectName().toStdString();
        // Defaults to the widget's center. The point is mapped into window coordinates so that
        // childAt finds what is actually on top there.
        const QPoint at = target->mapTo(m_window.get(), inTarget.value_or(target->rect().center()));
        QWidget* under = m_window->childAt(at);
        // A text box's inside (its viewport) takes the click for it.
        ASSERT_TRUE(under == target || target->isAncestorOf(under))
            << (under ? under->objectName().toStdString() : "nothing");
        // The click goes to the widget found under the point, in that widget's own coordinates. A
        // widget covering the target therefore fails the ASSERT above instead of quietly receiving
        // the click.
        QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(m_window.get(), at));
    }

    // Types into the field as a person does: click into it, select all, type over it.
    void TypeInto(const QString& name, const QString& text)
    {
        auto* edit = Find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr);
        Click(edit);
        // Ctrl+A selects the old value so typing replaces it. For empty text, Delete clears the
        // selection, because keyClicks with an empty string would type nothing and leave the old
        // value in place.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    // The error label shares the field's name under another prefix. For example, field
    // SM_UploadUrl has the edit 编辑框_SM_UploadUrl and the label 提示_SM_UploadUrl.
    QLabel* Error(const QString& name) { return Find<QLabel>(QStringLiteral("提示_") + name); }

    // m_window is declared after m_dir, so the window is destroyed before the temporary folder is
    // removed.
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceSettingsWindow> m_window;
};

// What the file says fills the fields, the build's value stands grey behind each empty one.
TEST_F(ServiceSettingsWindowTest, OpensWithTheFilesValuesOverTheBuilds)
{
    // Header1 and Header3 with no Header2. The headers box must show both lines joined by a single
    // newline, with the gap dropped.
    Store("[SM]\r\nUploadUrl=http://127.0.0.1:8080/api/upload\r\nHeader1=X-A: 1\r\nHeader3=X-C: 3\r\n");
    Open();
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("图床设置"));
    ShowTab(QStringLiteral("SM"));
    EXPECT_EQ(Find<QLineEdit>(QStringLiteral("编辑框_SM_UploadUrl"))->text(),
        QStringLiteral("http://127.0.0.1:8080/api/upload"));
    EXPECT_EQ(
        Find<QPlainTextEdit>(QStringLiteral("编辑框_SM_Headers"))->toPlainText(), QStringLiteral("X-A: 1\nX-C: 3"));
    // The name the service goes by now: after its new address.
    auto* domain = Find<QLineEdit>(QStringLiteral("编辑框_SM_Domain"));
    EXPECT_TRUE(domain->text().isEmpty());
    EXPECT_EQ(domain->placeholderText(), QStringLiteral("127.0.0.1"));

    ShowTab(QStringLiteral("Sinaimg"));
    auto* hostList = Find<QLineEdit>(QStringLiteral("编辑框_Sinaimg_HostListUrl"));
    EXPECT_TRUE(hostList->text().isEmpty());
    // Sinaimg has nothing in the file, so the build's own host-list address stands as the
    // placeholder.
    EXPECT_EQ(hostList->placeholderText(), DefaultEndpoints().sinaimgHostListUrl);
    EXPECT_TRUE(Find<QPushButton>(QStringLiteral("按钮_保存"))->isEnabled());
    // Every line edit, button, label and text box must carry an object name, because these tests
    // find controls only by name.
    for (QWidget* control : m_window->findChildren<QWidget*>()) {
        const bool ours = qobject_cast<QLineEdit*>(control) || qobject_cast<QPushButton*>(control)
            || qobject_cast<QLabel*>(control) || qobject_cast<QPlainTextEdit*>(control);
        if (ours) {
            EXPECT_FALSE(control->objectName().isEmpty()) << control->metaObject()->className();
        }
    }
}

// Each value is checked as it is typed; the reason shows under the field, the tab that holds
// it turns red, and nothing can be saved until it is mended.
TEST_F(ServiceSettingsWindowTest, AnUnusableValueShowsAtItsFieldAndHoldsBackSaving)
{
    Open();
    auto* save = Find<QPushButton>(QStringLiteral("按钮_保存"));
    auto* summary = Find<QLabel>(QStringLiteral("标签_保存结果"));
    QTabBar* tabs = Find<QTabWidget>(QStringLiteral("选择夹_图床"))->tabBar();

    // Each case types one unusable value into one field on one tab and names a fragment the error
    // text must contain. The field string doubles as the suffix of both the edit's and the error
    // label's names.
    const struct
    {
        const char* tab;
        const char* field; // the control's name without its prefix
        const char* typed;
        const char* problem;
    } cases[] = {
        { "Sinaimg", "Sinaimg_UploadPort", "99999", "端口" },
        { "Sinaimg", "Sinaimg_HostListUrl", "file:///etc/passwd", "http://" },
        { "SM", "SM_UploadUrl", "http://user:pw@sm.test/up", "用户名" },
        { "Upload", "Upload_SiteRoot", "https://up.test", "/ 结尾" },
        { "Upload", "Upload_SiteHost", "up.test:0", "端口" },
        { "反馈", "Feedback_Url", "http://fb test", "空格" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QString field = QString::fromUtf8(c.field);
        ShowTab(QString::fromUtf8(c.tab));
        // Index of the tab just shown, used below to check that its text colour was changed.
        const int tab = tabs->currentIndex();
        TypeInto(QStringLiteral("编辑框_") + field, QString::fromUtf8(c.typed));
        EXPECT_TRUE(Error(field)->isVisible());
        EXPECT_TRUE(Error(field)->text().contains(QString::fromUtf8(c.problem))) << Error(field)->text().toStdString();
        EXPECT_FALSE(save->isEnabled());
        // tabTextColor gives an invalid QColor when none was set, so any valid colour means the
        // window marked this tab.
        EXPECT_NE(tabs->tabTextColor(tab), QColor());
        // The summary beside the save button must name the tab that holds the bad value.
        EXPECT_TRUE(summary->text().contains(QString::fromUtf8(c.tab))) << summary->text().toStdString();

        // Clearing the field mends it, since an empty field falls back to the build's value. The
        // error, the disabled save and the summary must all clear before the next case starts from
        // a clean window.
        TypeInto(QStringLiteral("编辑框_") + field, QString());
        EXPECT_FALSE(Error(field)->isVisible());
        EXPECT_TRUE(save->isEnabled());
        EXPECT_FALSE(summary->isVisible());
    }

    // Header lines: the first bad line, by its number.
    ShowTab(QStringLiteral("SM"));
    auto* headers = Find<QPlainTextEdit>(QStringLiteral("编辑框_SM_Headers"));
    Click(headers);
    QTest::keyClicks(headers, QStringLiteral("X-Token: abc"));
    QTest::keyClick(headers, Qt::Key_Return);
    QTest::keyClicks(headers, QStringLiteral("Content-Length: 1"));
    EXPECT_TRUE(Error(QStringLiteral("SM_Headers"))->isVisible());
    EXPECT_TRUE(Error(QStringLiteral("SM_Headers"))->text().startsWith(QStringLiteral("第 2 行")))
        << Error(QStringLiteral("SM_Headers"))->text().toStdString();
    EXPECT_FALSE(save->isEnabled());
}

// 测试 sends one tiny picture with what the tab says now (saved or not) and shows the link,
// or why there is none; nothing is written.
TEST_F(ServiceSettingsWindowTest, TestShowsTheLinkOrTheReason)
{
    // Replies with a link only when the first multipart part's content equals TestPicture, and
    // with an error JSON otherwise. A link in the result therefore proves that the tiny picture
    // itself was sent.
    LoopbackServer sm([](const CapturedRequest& request, Connection& connection) {
        const auto parts = test::ReadMultipart(request.Header("Content-Type"), request.body);
        const bool picture = parts && !parts->isEmpty() && parts->first().content == TestPicture();
        connection.Send(HttpReply(200, { "Content-Type: application/json" },
            picture ? R"({"data":{"url":"http://sm.test/tiny.png"}})" : R"({"error":"File is not an image."})"));
    });
    // Always answers status 200 with an error body, so the shown text must come from the JSON's
    // error field, not from the HTTP status.
    LoopbackServer refusing([](const CapturedRequest&, Connection& connection) {
        connection.Send(HttpReply(200, { "Content-Type: application/json" }, R"({"error":"Token refused."})"));
    });
    quint16 closedPort = 0;
    {
        // Created and destroyed within this block, leaving a port on which nothing listens, so
        // connecting there is refused.
        LoopbackServer gone(LoopbackServer::Canned({}));
        closedPort = gone.Port();
    }

    Open();
    ShowTab(QStringLiteral("SM"));
    auto* button = Find<QPushButton>(QStringLiteral("按钮_测试_SM"));
    auto* result = Find<QLabel>(QStringLiteral("标签_测试结果_SM"));
    // requests counts only arrivals at the sm server. The refusing server is a different server,
    // and the last two cases never connect anywhere.
    const struct
    {
        QString address;
        QString shown;
        size_t requests; // that reach the SM server
    } cases[] = {
        { sm.UrlText("/api/upload"), QStringLiteral("http://sm.test/tiny.png"), 1 },
        { refusing.UrlText("/api/upload"), QStringLiteral("Token refused."), 0 },
        { QStringLiteral("http://127.0.0.1:%1/api/upload").arg(closedPort),
            kUploadFailedPrefix + QStringLiteral("连接被拒绝"), 0 },
        { QStringLiteral("ftp://127.0.0.1/api/upload"), InvalidAddressText(QStringLiteral("SM.UploadUrl")), 0 },
    };
    // Running total checked after each case, so a stray extra request from any case shows up at
    // once.
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        TypeInto(QStringLiteral("编辑框_SM_UploadUrl"), c.address);
        EXPECT_TRUE(result->text().isEmpty()); // an earlier result does not stand for new addresses
        Click(button);
        EXPECT_FALSE(button->isEnabled()); // the window waits for nothing meanwhile
        // The button becomes enabled again when the test upload has ended, whatever its outcome.
        // 20 seconds is the longest wait allowed.
        ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }, 20000));
        EXPECT_EQ(result->text(), c.shown);
        requests += c.requests;
        EXPECT_EQ(sm.Requests().size(), requests);
    }
    // Testing writes nothing: this test never stored a file, and it is still absent.
    EXPECT_FALSE(Stored().has_value());
}

TEST_F(ServiceSettingsWindowTest, SaveWritesTheFieldsAndCancelLeavesTheFileAsItWas)
{
    // The comment line before [SM] must survive saving, as checked at the end, so the window
    // rewrites the value in place instead of writing a fresh file.
    const QByteArray before = "; mine\r\n[SM]\r\nUploadUrl=http://old.test/u\r\n";
    Store(before);

    // Cancel, after edits on two tabs.
    Open();
    // Counts Saved emissions. A cancel must emit none.
    QSignalSpy saved(m_window.get(), &ServiceSettingsWindow::Saved);
    ShowTab(QStringLiteral("SM"));
    TypeInto(QStringLiteral("编辑框_SM_UploadUrl"), QStringLiteral("http://new.test/u"));
    ShowTab(QStringLiteral("Upload"));
    TypeInto(QStringLiteral("编辑框_Upload_SiteHost"), QStringLiteral("pics.new.test"));
    Click(Find<QPushButton>(QStringLiteral("按钮_取消")));
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
    EXPECT_FALSE(m_window->isVisible());
    // Byte-for-byte equal to what was stored, even though fields on two tabs were changed before
    // cancelling.
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(saved.count(), 0);

    // Save: a new window reads the file again, not what the last one was left with.
    Open();
    QSignalSpy savedAgain(m_window.get(), &ServiceSettingsWindow::Saved);
    ShowTab(QStringLiteral("SM"));
    EXPECT_EQ(Find<QLineEdit>(QStringLiteral("编辑框_SM_UploadUrl"))->text(), QStringLiteral("http://old.test/u"));
    TypeInto(QStringLiteral("编辑框_SM_UploadUrl"), QStringLiteral("http://new.test/u"));
    TypeInto(QStringLiteral("编辑框_SM_Domain"), QStringLiteral("pics.new.test"));
    auto* headers = Find<QPlainTextEdit>(QStringLiteral("编辑框_SM_Headers"));
    Click(headers);
    // The headers box starts empty here, so this typed line becomes the only SM header.
    QTest::keyClicks(headers, QStringLiteral("Authorization: Bearer t0ken"));
    ShowTab(QStringLiteral("反馈"));
    TypeInto(QStringLiteral("编辑框_Feedback_Url"), QStringLiteral("https://fb.new.test"));
    Click(Find<QPushButton>(QStringLiteral("按钮_保存")));
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
    EXPECT_EQ(savedAgain.count(), 1);

    // Read back with the config reader rather than compared as text, so a value that was written
    // but cannot be loaded fails here.
    const ServiceConfig config = ReadServiceConfig(Path());
    EXPECT_TRUE(config.Usable());
    EXPECT_EQ(config.endpoints.smUploadUrl, QStringLiteral("http://new.test/u"));
    EXPECT_EQ(config.endpoints.smDomain, QStringLiteral("pics.new.test"));
    EXPECT_EQ(config.endpoints.Headers(HostKind::SM), QStringList({ "Authorization: Bearer t0ken" }));
    // The 反馈 tab's Feedback_Url field is saved as endpoints.feedbackHost.
    EXPECT_EQ(config.endpoints.feedbackHost, QStringLiteral("https://fb.new.test"));
    // The leading comment and section order are kept, with only the UploadUrl value replaced.
    EXPECT_TRUE(Stored()->startsWith("; mine\r\n[SM]\r\nUploadUrl=http://new.test/u\r\n"));
}

// Escape is a cancel too, and an absent file stays absent.
TEST_F(ServiceSettingsWindowTest, EscapeWritesNothing)
{
    Open();
    ShowTab(QStringLiteral("SM"));
    TypeInto(QStringLiteral("编辑框_SM_UploadUrl"), QStringLiteral("http://new.test/u"));
    // Escape on the focused line edit rejects the dialog. The file never existed and must still
    // not exist.
    QTest::keyClick(Find<QLineEdit>(QStringLiteral("编辑框_SM_UploadUrl")), Qt::Key_Escape);
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
    EXPECT_FALSE(Stored().has_value());
}

// The 上传接口 tab: [Api] of the same file, saved with the services and read back as the
// program reads it; origins that are the built-in list leave the file following that list.
TEST_F(ServiceSettingsWindowTest, TheApiTabRoundTripsThroughTheFile)
{
    Store("[SM]\r\nUploadUrl=http://old.test/u\r\n[Api]\r\nEnabled=1\r\nPort=40000\r\nKey=abc\r\n"
          "Origins=app://obsidian.md http://localhost:3000\r\n");
    Open();
    ShowTab(QStringLiteral("上传接口"));
    auto* enabled = Find<QCheckBox>(QStringLiteral("选择框_Api_Enabled"));
    auto* port = Find<QLineEdit>(QStringLiteral("编辑框_Api_Port"));
    auto* key = Find<QLineEdit>(QStringLiteral("编辑框_Api_Key"));
    auto* origins = Find<QPlainTextEdit>(QStringLiteral("编辑框_Api_Origins"));
    EXPECT_EQ(enabled->text(), QStringLiteral("启用上传接口"));
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_EQ(port->text(), QStringLiteral("40000"));
    EXPECT_EQ(key->text(), QStringLiteral("abc"));
    // Origins are stored space-separated in the file and shown one per line.
    EXPECT_EQ(origins->toPlainText(), QStringLiteral("app://obsidian.md\nhttp://localhost:3000"));
    EXPECT_EQ(Find<QLabel>(QStringLiteral("标签_Api_地址"))->text(),
        QStringLiteral("插件里填的上传地址：http://127.0.0.1:40000/upload?key=abc"));

    Click(enabled, QPoint(8, enabled->height() / 2)); // on its box, not the empty row beside it
    TypeInto(QStringLiteral("编辑框_Api_Port"), QStringLiteral("41000"));
    // Generated twice. Each key must be at least 32 characters and pass CheckApiKey, and the
    // second must differ from the first.
    Click(Find<QPushButton>(QStringLiteral("按钮_生成密钥")));
    const QString made = key->text();
    EXPECT_GE(made.size(), 32);
    EXPECT_TRUE(CheckApiKey(made).isEmpty()) << made.toStdString();
    Click(Find<QPushButton>(QStringLiteral("按钮_生成密钥")));
    EXPECT_NE(key->text(), made);
    Click(origins);
    QTest::keyClick(origins, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(origins, Qt::Key_Return);
    QTest::keyClicks(origins, QStringLiteral("Vscode-Webview://Abc/"));
    Click(Find<QPushButton>(QStringLiteral("按钮_保存")));
    ASSERT_EQ(m_window->result(), QDialog::Accepted);

    const ApiSettings read = ReadApiSettings(IniFile(Path()));
    // The click above unchecked the box that the file had set.
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.port, 41000);
    EXPECT_EQ(read.key, key->text().toUtf8());
    EXPECT_EQ(read.allowedOrigins,
        QList<QByteArray>({ "app://obsidian.md", "http://localhost:3000", "vscode-webview://abc" }));
    EXPECT_EQ(ReadServiceConfig(Path()).endpoints.smUploadUrl, QStringLiteral("http://old.test/u"));

    // Read back by a new window; then the built-in origins, an empty port and no key.
    const QString savedKey = key->text();
    // Replacing the window reads the just-saved file, including the text of the origins as they
    // were typed.
    Open();
    ShowTab(QStringLiteral("上传接口"));
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("选择框_Api_Enabled"))->isChecked());
    EXPECT_EQ(Find<QLineEdit>(QStringLiteral("编辑框_Api_Port"))->text(), QStringLiteral("41000"));
    EXPECT_EQ(Find<QLineEdit>(QStringLiteral("编辑框_Api_Key"))->text(), savedKey);
    EXPECT_EQ(Find<QPlainTextEdit>(QStringLiteral("编辑框_Api_Origins"))->toPlainText(),
        QStringLiteral("app://obsidian.md\nhttp://localhost:3000\nVscode-Webview://Abc/"));
    auto* enabledAgain = Find<QCheckBox>(QStringLiteral("选择框_Api_Enabled"));
    // The click re-checks the box, and port and key are cleared. The origins are the two built-in
    // ones in reverse order, one with a trailing slash. Once the slash is dropped they equal the
    // built-in list, so the file's Origins line is left empty.
    Click(enabledAgain, QPoint(8, enabledAgain->height() / 2));
    TypeInto(QStringLiteral("编辑框_Api_Port"), QString());
    TypeInto(QStringLiteral("编辑框_Api_Key"), QString());
    Find<QPlainTextEdit>(QStringLiteral("编辑框_Api_Origins"))
        ->setPlainText(QStringLiteral("vscode-file://vscode-app\napp://obsidian.md/"));
    Click(Find<QPushButton>(QStringLiteral("按钮_保存")));
    ASSERT_EQ(m_window->result(), QDialog::Accepted);
    const ApiSettings reset = ReadApiSettings(IniFile(Path()));
    EXPECT_TRUE(reset.enabled);
    // An empty port reads back as 36677, the built-in default, and an empty Origins reads back as
    // DefaultAllowedOrigins().
    EXPECT_EQ(reset.port, 36677);
    EXPECT_TRUE(reset.key.isEmpty());
    EXPECT_EQ(reset.allowedOrigins, DefaultAllowedOrigins());
    // All four [Api] keys are still written, just with empty values, at the end of the file.
    EXPECT_TRUE(Stored()->endsWith("[Api]\r\nEnabled=1\r\nPort=\r\nKey=\r\nOrigins=\r\n")) << Stored()->constData();
}

// A value the API cannot run with shows under its field and turns the tab red; 保存 cannot
// be pressed, and the file is not touched.
TEST_F(ServiceSettingsWindowTest, AnUnusableApiValueHoldsBackSaving)
{
    Open();
    ShowTab(QStringLiteral("上传接口"));
    auto* save = Find<QPushButton>(QStringLiteral("按钮_保存"));
    QTabBar* tabs = Find<QTabWidget>(QStringLiteral("选择夹_图床"))->tabBar();
    auto* origins = Find<QPlainTextEdit>(QStringLiteral("编辑框_Api_Origins"));
    const QString defaultOrigins = origins->toPlainText();
    // With no file, the origins box starts with the two built-in origins.
    EXPECT_EQ(defaultOrigins, QStringLiteral("app://obsidian.md\nvscode-file://vscode-app"));

    // Port must be a whole number from 1024 to 65535, so 80, 65536 and 4000x all fail. Key must be
    // letters and digits only. Origins refuse null, the wildcard and anything with a path.
    const struct
    {
        const char* field;
        const char* typed;
        const char* problem;
    } cases[] = {
        { "Port", "80", "1024 到 65535" },
        { "Port", "65536", "1024 到 65535" },
        { "Port", "4000x", "1024 到 65535" },
        { "Key", "a b", "字母、数字" },
        { "Key", "k&y", "字母、数字" },
        { "Origins", "null", "null" },
        { "Origins", "*", "通配符" },
        { "Origins", "https://notes.test/page", "协议://主机" },
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf8(c.field);
        SCOPED_TRACE(c.typed);
        // A bad origin is appended as a new last line, so the built-in lines stay and only the
        // appended one is wrong.
        if (field == QLatin1String("Origins")) {
            Click(origins);
            QTest::keyClick(origins, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(origins, Qt::Key_Return);
            QTest::keyClicks(origins, QString::fromUtf8(c.typed));
        } else {
            TypeInto(QStringLiteral("编辑框_Api_") + field, QString::fromUtf8(c.typed));
        }
        QLabel* error = Error(QStringLiteral("Api_") + field);
        EXPECT_TRUE(error->isVisible());
        EXPECT_TRUE(error->text().contains(QString::fromUtf8(c.problem))) << error->text().toStdString();
        EXPECT_FALSE(save->isEnabled());
        EXPECT_NE(tabs->tabTextColor(tabs->currentIndex()), QColor());
        // A disabled button ignores the click, so the window stays open and the file stays absent.
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_FALSE(Stored().has_value());

        // Origins are reset wholesale because the bad value was appended rather than typed over.
        if (field == QLatin1String("Origins"))
            origins->setPlainText(defaultOrigins);
        else
            TypeInto(QStringLiteral("编辑框_Api_") + field, QString());
        EXPECT_FALSE(error->isVisible());
        EXPECT_TRUE(save->isEnabled());
    }
    // After the last case is mended, the origins error label holds no leftover text.
    EXPECT_TRUE(Error(QStringLiteral("Api_Origins"))->text().isEmpty());
}

} // namespace
} // namespace skysail
