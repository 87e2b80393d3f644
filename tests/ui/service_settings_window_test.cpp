#include "ui/service_settings_window.h"

#include "settings/settings_folder.h"
#include "support/event_wait.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "upload/failure_text.h"
#include "upload/service_check.h"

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

class ServiceSettingsWindowTest : public ::testing::Test
{
protected:
    QString Path() const { return m_dir.filePath(kServicesFileName); }

    void Store(const QByteArray& bytes) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::optional<QByteArray> Stored() const
    {
        QFile file(Path());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    ServiceSettingsWindow& Open()
    {
        m_window = std::make_unique<ServiceSettingsWindow>(Path(), DefaultEndpoints());
        m_window->show();
        return *m_window;
    }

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
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
                ASSERT_EQ(tabs->currentIndex(), i);
                return;
            }
        }
        FAIL() << "no tab " << caption.toStdString();
    }

    // A click where the widget shows on screen, delivered to whatever is there.
    void Click(QWidget* target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible()) << target->objectName().toStdString();
        const QPoint at = target->mapTo(m_window.get(), target->rect().center());
        QWidget* under = m_window->childAt(at);
        // A text box's inside (its viewport) takes the click for it.
        ASSERT_TRUE(under == target || target->isAncestorOf(under))
            << (under ? under->objectName().toStdString() : "nothing");
        QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(m_window.get(), at));
    }

    // Types into the field as a person does: click into it, select all, type over it.
    void TypeInto(const QString& name, const QString& text)
    {
        auto* edit = Find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr);
        Click(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    QLabel* Error(const QString& name) { return Find<QLabel>(QStringLiteral("提示_") + name); }

    QTemporaryDir m_dir;
    std::unique_ptr<ServiceSettingsWindow> m_window;
};

// What the file says fills the fields, the build's value stands grey behind each empty one.
TEST_F(ServiceSettingsWindowTest, OpensWithTheFilesValuesOverTheBuilds)
{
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
    EXPECT_EQ(hostList->placeholderText(), DefaultEndpoints().sinaimgHostListUrl);
    EXPECT_TRUE(Find<QPushButton>(QStringLiteral("按钮_保存"))->isEnabled());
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
        const int tab = tabs->currentIndex();
        TypeInto(QStringLiteral("编辑框_") + field, QString::fromUtf8(c.typed));
        EXPECT_TRUE(Error(field)->isVisible());
        EXPECT_TRUE(Error(field)->text().contains(QString::fromUtf8(c.problem))) << Error(field)->text().toStdString();
        EXPECT_FALSE(save->isEnabled());
        EXPECT_NE(tabs->tabTextColor(tab), QColor());
        EXPECT_TRUE(summary->text().contains(QString::fromUtf8(c.tab))) << summary->text().toStdString();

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
    LoopbackServer sm([](const CapturedRequest& request, Connection& connection) {
        const auto parts = test::ReadMultipart(request.Header("Content-Type"), request.body);
        const bool picture = parts && !parts->isEmpty() && parts->first().content == TestPicture();
        connection.Send(HttpReply(200, { "Content-Type: application/json" },
            picture ? R"({"data":{"url":"http://sm.test/tiny.png"}})" : R"({"error":"File is not an image."})"));
    });
    LoopbackServer refusing([](const CapturedRequest&, Connection& connection) {
        connection.Send(HttpReply(200, { "Content-Type: application/json" }, R"({"error":"Token refused."})"));
    });
    quint16 closedPort = 0;
    {
        LoopbackServer gone(LoopbackServer::Canned({}));
        closedPort = gone.Port();
    }

    Open();
    ShowTab(QStringLiteral("SM"));
    auto* button = Find<QPushButton>(QStringLiteral("按钮_测试_SM"));
    auto* result = Find<QLabel>(QStringLiteral("标签_测试结果_SM"));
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
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        TypeInto(QStringLiteral("编辑框_SM_UploadUrl"), c.address);
        EXPECT_TRUE(result->text().isEmpty()); // an earlier result does not stand for new addresses
        Click(button);
        EXPECT_FALSE(button->isEnabled()); // the window waits for nothing meanwhile
        ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }, 20000));
        EXPECT_EQ(result->text(), c.shown);
        requests += c.requests;
        EXPECT_EQ(sm.Requests().size(), requests);
    }
    EXPECT_FALSE(Stored().has_value());
}

TEST_F(ServiceSettingsWindowTest, SaveWritesTheFieldsAndCancelLeavesTheFileAsItWas)
{
    const QByteArray before = "; mine\r\n[SM]\r\nUploadUrl=http://old.test/u\r\n";
    Store(before);

    // Cancel, after edits on two tabs.
    Open();
    QSignalSpy saved(m_window.get(), &ServiceSettingsWindow::Saved);
    ShowTab(QStringLiteral("SM"));
    TypeInto(QStringLiteral("编辑框_SM_UploadUrl"), QStringLiteral("http://new.test/u"));
    ShowTab(QStringLiteral("Upload"));
    TypeInto(QStringLiteral("编辑框_Upload_SiteHost"), QStringLiteral("pics.new.test"));
    Click(Find<QPushButton>(QStringLiteral("按钮_取消")));
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
    EXPECT_FALSE(m_window->isVisible());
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
    QTest::keyClicks(headers, QStringLiteral("Authorization: Bearer t0ken"));
    ShowTab(QStringLiteral("反馈"));
    TypeInto(QStringLiteral("编辑框_Feedback_Url"), QStringLiteral("https://fb.new.test"));
    Click(Find<QPushButton>(QStringLiteral("按钮_保存")));
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
    EXPECT_EQ(savedAgain.count(), 1);

    const ServiceConfig config = ReadServiceConfig(Path());
    EXPECT_TRUE(config.Usable());
    EXPECT_EQ(config.endpoints.smUploadUrl, QStringLiteral("http://new.test/u"));
    EXPECT_EQ(config.endpoints.smDomain, QStringLiteral("pics.new.test"));
    EXPECT_EQ(config.endpoints.Headers(HostKind::SM), QStringList({ "Authorization: Bearer t0ken" }));
    EXPECT_EQ(config.endpoints.feedbackHost, QStringLiteral("https://fb.new.test"));
    EXPECT_TRUE(Stored()->startsWith("; mine\r\n[SM]\r\nUploadUrl=http://new.test/u\r\n"));
}

// Escape is a cancel too, and an absent file stays absent.
TEST_F(ServiceSettingsWindowTest, EscapeWritesNothing)
{
    Open();
    ShowTab(QStringLiteral("SM"));
    TypeInto(QStringLiteral("编辑框_SM_UploadUrl"), QStringLiteral("http://new.test/u"));
    QTest::keyClick(Find<QLineEdit>(QStringLiteral("编辑框_SM_UploadUrl")), Qt::Key_Escape);
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
    EXPECT_FALSE(Stored().has_value());
}

} // namespace
} // namespace skysail
