/*
 * Drives FeedbackWindow against a loopback server that plays the feedback site. Captcha GETs get a
 * PNG and a visit=n cookie; form POSTs get a page or no answer. Tests find the window's controls
 * by object name, click them with QTest, and wait on the CaptchaApplied and SubmissionFinished
 * signals while the event loop runs. Together they check the layout and placeholder, the exact
 * form body, how the server's alert text is shown and how cookies travel. They also check that
 * stale captchas are dropped and how the window behaves with hung, closed or hostile servers.
 */
#include "ui/feedback_window.h"

#include "services/endpoints.h"
#include "support/loopback_server.h"
#include "support/picture_fixtures.h"
#include "support/qt_printers.h"
#include "ui/feedback_cookies.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

// Every wait is bounded by ten seconds, so a broken window fails the test instead of hanging it.
constexpr int kWaitMs = 10000;

// Request targets as the server captures them, compared byte for byte to tell captcha requests
// from submissions.
const QByteArray kCaptchaPath = "/code.php?act=yes";
const QByteArray kSubmitPath = "/add_do.php";

// A solid 60 by 24 PNG; odd captcha numbers get red and even ones blue, so a test can tell which
// reply the window shows from one pixel.
QByteArray CaptchaPicture(QColor colour)
{
    QImage image(60, 24, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A feedback server: the n-th captcha is a picture whose reply sets visit=n; the form gets
// the page the test gives, or no answer at all.
class FeedbackServer
{
public:
    // m_server is declared last, so it is built after every field its handler reads and destroyed
    // before them.
    explicit FeedbackServer(QByteArray page = "<script>alert('ok')</script>", bool answerForm = true)
        : m_page(std::move(page))
        , m_answerForm(answerForm)
        , m_server([this](const CapturedRequest& request, Connection& connection) { Answer(request, connection); })
    { }

    QString Root() const { return QString::fromLatin1(m_server.Url("")); }
    // Keeps only the requests whose target equals the path exactly, in the order Requests() lists
    // them.
    std::vector<CapturedRequest> Requests(const QByteArray& path) const
    {
        std::vector<CapturedRequest> found;
        for (const CapturedRequest& request : m_server.Requests()) {
            if (request.target == path)
                found.push_back(request);
        }
        return found;
    }
    // Captcha replies with this number wait that long before they go out.
    void DelayCaptcha(int number, std::chrono::milliseconds delay)
    {
        // Only one captcha number can be delayed at a time; a later call replaces the earlier one.
        std::lock_guard lock(m_mutex);
        m_delayed = number;
        m_delay = delay;
    }
    int CaptchasAsked() const { return m_captchas.load(); }
    // Captchas from now on are these bytes; null: the coloured pictures again.
    void ServeCaptcha(QByteArray bytes)
    {
        std::lock_guard lock(m_mutex);
        m_captchaBytes = std::move(bytes);
    }

private:
    void Answer(const CapturedRequest& request, Connection& connection)
    {
        if (request.target == kCaptchaPath) {
            // The pre-increment numbers captchas from 1: the first is visit=1 and red (1 % 2 is
            // 1), the second visit=2 and blue.
            const int number = ++m_captchas;
            std::chrono::milliseconds delay {};
            QByteArray bytes;
            {
                // The shared fields are copied under the lock, and the lock is released before the
                // sleep, so a delayed reply does not hold up DelayCaptcha or ServeCaptcha from the
                // test.
                std::lock_guard lock(m_mutex);
                if (number == m_delayed)
                    delay = m_delay;
                bytes = m_captchaBytes;
            }
            std::this_thread::sleep_for(delay);
            // Only a null byte array means coloured pictures; ServeCaptcha({}) passes a
            // default-constructed, null one, while an empty non-null array would be served as is.
            if (bytes.isNull())
                bytes = CaptchaPicture(number % 2 ? Qt::red : Qt::blue);
            connection.Send(HttpReply(200, { "Set-Cookie: visit=" + QByteArray::number(number) + "; path=/" }, bytes));
        } else if (m_answerForm) {
            connection.Send(HttpReply(200, { "Set-Cookie: sent=1" }, m_page));
        } else {
            // With answerForm false the form request gets no reply; the hang and close tests rely
            // on this.
            connection.Stall();
        }
        connection.Close();
    }

    const QByteArray m_page;
    const bool m_answerForm;
    std::atomic<int> m_captchas { 0 };
    std::mutex m_mutex;
    int m_delayed = 0;
    std::chrono::milliseconds m_delay {};
    QByteArray m_captchaBytes;
    LoopbackServer m_server;
};

// Looks a child up by object name and records a non-fatal failure when it is missing; callers
// still get null back.
template <typename T> T* Find(const FeedbackWindow& window, const char* name)
{
    T* widget = window.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QLabel* Hint(const FeedbackWindow& window)
{
    return Find<QLabel>(window, "透明标签1");
}
QLabel* Captcha(const FeedbackWindow& window)
{
    return Find<QLabel>(window, "图片框_验证码");
}
QPlainTextEdit* TextBox(const FeedbackWindow& window)
{
    return Find<QPlainTextEdit>(window, "编辑框_反馈内容");
}
QLineEdit* AnswerBox(const FeedbackWindow& window)
{
    return Find<QLineEdit>(window, "编辑框_验证码框");
}
QPushButton* SubmitButton(const FeedbackWindow& window)
{
    return Find<QPushButton>(window, "图形按钮2");
}

// Waits, with events running, until the spy has seen that many signals in all.
bool WaitForCount(QSignalSpy& spy, int count)
{
    // Counts signals since the spy was made, not since this call, so waiting for the second
    // captcha is WaitForCount(spy, 2).
    return QTest::qWaitFor([&] { return spy.count() >= count; }, kWaitMs);
}

// Samples one pixel of the shown pixmap; with no picture in the box it returns an invalid QColor,
// which equals neither red nor blue.
QColor CaptchaColour(const FeedbackWindow& window)
{
    const QImage shown = Captcha(window)->pixmap().toImage();
    return shown.isNull() ? QColor() : shown.pixelColor(5, 5);
}

TEST(FeedbackWindowTest, OpensWithItsControlsAndLoadsACaptcha)
{
    FeedbackServer server;
    FeedbackCookies cookies;
    // A cookie already held must be thrown away by the first captcha, not merged with it.
    cookies.Replace(QStringLiteral("old=1"));
    FeedbackWindow window(server.Root(), cookies);
    QSignalSpy captchas(&window, &FeedbackWindow::CaptchaApplied);

    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowTitle(), "");
    EXPECT_EQ(window.size(), QSize(378, 248));
    const struct
    {
        const char* name;
        QRect place;
    } places[] = {
        { "图片框1", { 0, 0, 378, 248 } },
        { "标签1", { 0, 0, 60, 32 } },
        { "图片框2", { 0, 31, 340, 1 } },
        { "关闭", { 347, 6, 24, 24 } },
        { "编辑框_反馈内容", { 10, 38, 360, 160 } },
        { "透明标签1", { 12, 217, 132, 24 } },
        { "图片框_验证码", { 152, 212, 67, 28 } },
        { "编辑框_验证码框", { 225, 213, 75, 28 } },
        { "图形按钮2", { 310, 215, 60, 24 } },
    };
    for (const auto& p : places) {
        const QWidget* widget = Find<QWidget>(window, p.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), p.place) << p.name;
    }
    EXPECT_EQ(Find<QLabel>(window, "标签1")->text(), "反馈");
    EXPECT_EQ(Find<QToolButton>(window, "关闭")->toolTip(), "关闭");
    EXPECT_EQ(TextBox(window)->toPlainText(), "请输入反馈内容");
    EXPECT_EQ(Hint(window)->text(), "请输入验证码后再提交。");

    ASSERT_TRUE(WaitForCount(captchas, 1));
    EXPECT_EQ(CaptchaColour(window), QColor(Qt::red));
    EXPECT_EQ(cookies.Text(), "visit=1") << "replaced whole, not merged";
    const auto asked = server.Requests(kCaptchaPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].Header("Cookie"), "") << "a captcha request sends no cookies";
}

TEST(FeedbackWindowTest, ThePlaceholderGoesOnFocusAndComesBackWhenLeftEmpty)
{
    FeedbackServer server;
    FeedbackCookies cookies;
    FeedbackWindow window(server.Root(), cookies);
    // Focus changes take effect only on an active window, so the test waits for activation before
    // moving focus.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    TextBox(window)->setFocus();
    EXPECT_EQ(TextBox(window)->toPlainText(), "");
    AnswerBox(window)->setFocus();
    EXPECT_EQ(TextBox(window)->toPlainText(), "请输入反馈内容");

    // After real typing, leaving the box and coming back must not clear the text.
    TextBox(window)->setFocus();
    QTest::keyClicks(TextBox(window), QStringLiteral("hi"));
    AnswerBox(window)->setFocus();
    TextBox(window)->setFocus();
    EXPECT_EQ(TextBox(window)->toPlainText(), "hi") << "typed text is never taken for the placeholder";
}

TEST(FeedbackWindowTest, SendsTheFormFieldByField)
{
    // The fixed fields of the body and the sender's fields, the same in every case; only the text
    // and the answer vary.
    const QString fixed = QStringLiteral("b_yzcode=3f7d0c52b8a6e19f04d7c2b5a8e6f130&b_ip=192.0.2.1&type_id=1&b_title=");
    const QString sender = QStringLiteral("&b_name=%E7%A4%BA%E4%BE%8B%E7%94%A8%E6%88%B7&b_tel=13000000000"
                                          "&b_mail=feedback%40example.com&b_qq=100000000&checkcode=");
    const QString title = QStringLiteral("%E4%BA%91%E5%B8%86%E5%BF%AB%E8%B4%B4v1.1%2F");
    const QString placeholder = QStringLiteral("%E8%AF%B7%E8%BE%93%E5%85%A5%E5%8F%8D%E9%A6%88%E5%86%85%E5%AE%B9");
    const struct
    {
        const char* name;
        std::optional<QString> typed; // none: the placeholder stays
        QString answer;
        QString encoded;
    } cases[] = {
        { "ab", QStringLiteral("ab"), QStringLiteral("1234"), QStringLiteral("%61%62") },
        { "中", QStringLiteral("中"), QStringLiteral("5678"), QStringLiteral("%E4%B8%AD") },
        { "nothing typed", std::nullopt, QString(), placeholder },
        { "two lines", QStringLiteral("a\nb"), QStringLiteral("x y"), QStringLiteral("%61%0D%0A%62") },
    };
    // Each case gets a new server and window, so captcha numbering and captured requests start
    // afresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackServer server;
        FeedbackCookies cookies;
        FeedbackWindow window(server.Root(), cookies);
        QSignalSpy captchas(&window, &FeedbackWindow::CaptchaApplied);
        QSignalSpy finished(&window, &FeedbackWindow::SubmissionFinished);
        ASSERT_TRUE(WaitForCount(captchas, 1));
        if (c.typed)
            TextBox(window)->setPlainText(*c.typed);
        AnswerBox(window)->setText(c.answer);
        QTest::mouseClick(SubmitButton(window), Qt::LeftButton);
        ASSERT_TRUE(WaitForCount(finished, 1));

        const auto sent = server.Requests(kSubmitPath);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].Header("Content-Type"), "application/x-www-form-urlencoded");
        // The typed text is sent twice, after the title and as b_content. Every character of it is
        // percent-encoded, even ASCII letters ("ab" as %61%62), and a newline goes out as CR LF
        // (%0D%0A). The answer goes last exactly as typed, so "x y" keeps its space.
        EXPECT_EQ(QString::fromUtf8(sent[0].body),
            fixed + title + c.encoded + QStringLiteral("&b_content=") + c.encoded + sender + c.answer);
    }
}

TEST(FeedbackWindowTest, ShowsTheServersAnswerThenLoadsAFreshCaptcha)
{
    // Each row pairs the page the form gets with the hint expected. Only the text inside
    // alert('...') is shown, matched in any letter case and read in the page's declared charset.
    // Without the closing marker nothing is shown, and 5000 characters are cut to 200 plus an
    // ellipsis.
    const struct
    {
        const char* name;
        QByteArray page;
        QString answer;
    } cases[] = {
        { "alert and more script", "<script>alert('提交成功');location.href='/';</script>", "提交成功" },
        { "no alert", "<p>谢谢</p>", "" },
        { "marker in capitals", "<script>ALERT('验证码错误')</script>", "验证码错误" },
        { "page in gbk", "<meta charset=gbk><script>alert('\xD6\xD0')</script>", "中" },
        { "page declaring utf-8", "<meta charset=\"utf-8\"><script>alert('好')</script>", "好" },
        { "no end marker", "<script>alert('open", "" },
        // A one-line label: a page cannot make it hold a book.
        { "a long answer", "<script>alert('" + QByteArray(5000, 'x') + "')</script>",
            QString(200, u'x') + QStringLiteral("…") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackServer server(c.page);
        FeedbackCookies cookies;
        FeedbackWindow window(server.Root(), cookies);
        QSignalSpy captchas(&window, &FeedbackWindow::CaptchaApplied);
        QSignalSpy finished(&window, &FeedbackWindow::SubmissionFinished);
        ASSERT_TRUE(WaitForCount(captchas, 1));
        AnswerBox(window)->setText(QStringLiteral("1234"));
        QTest::mouseClick(SubmitButton(window), Qt::LeftButton);
        ASSERT_TRUE(WaitForCount(finished, 1));

        EXPECT_EQ(Hint(window)->text(), c.answer);
        // SubmissionFinished carries the same text as its first argument.
        EXPECT_EQ(finished.at(0).at(0).toString(), c.answer);
        // After an answer the answer box is cleared and a second captcha, blue, replaces the
        // first.
        EXPECT_EQ(AnswerBox(window)->text(), "");
        ASSERT_TRUE(WaitForCount(captchas, 2));
        EXPECT_EQ(server.CaptchasAsked(), 2);
        EXPECT_EQ(CaptchaColour(window), QColor(Qt::blue));
    }
}

TEST(FeedbackWindowTest, CookiesGoFromTheCaptchaToTheSubmissionAndEachCaptchaReplacesThem)
{
    FeedbackServer server;
    FeedbackCookies cookies;
    FeedbackWindow window(server.Root(), cookies);
    QSignalSpy captchas(&window, &FeedbackWindow::CaptchaApplied);
    QSignalSpy finished(&window, &FeedbackWindow::SubmissionFinished);
    ASSERT_TRUE(WaitForCount(captchas, 1));
    EXPECT_EQ(cookies.Text(), "visit=1");

    // A click on the captcha box asks for a new one.
    QTest::mouseClick(Captcha(window), Qt::LeftButton);
    ASSERT_TRUE(WaitForCount(captchas, 2));
    EXPECT_EQ(cookies.Text(), "visit=2");
    EXPECT_EQ(CaptchaColour(window), QColor(Qt::blue));

    QTest::mouseClick(SubmitButton(window), Qt::LeftButton);
    ASSERT_TRUE(WaitForCount(finished, 1));
    ASSERT_EQ(server.Requests(kSubmitPath).size(), 1u);
    // The submission carries only the cookie of the latest captcha.
    EXPECT_EQ(server.Requests(kSubmitPath)[0].Header("Cookie"), "visit=2");
    // The submission's merge (sent=1; visit=2) is followed by the next captcha's cookies.
    ASSERT_TRUE(WaitForCount(captchas, 3));
    EXPECT_EQ(cookies.Text(), "visit=3");
    // No captcha request, including the one that follows the submission, carries a cookie.
    for (const CapturedRequest& asked : server.Requests(kCaptchaPath))
        EXPECT_EQ(asked.Header("Cookie"), "");
}

TEST(FeedbackWindowTest, TheLatestCaptchaWins)
{
    FeedbackServer server;
    FeedbackCookies cookies;
    FeedbackWindow window(server.Root(), cookies);
    QSignalSpy captchas(&window, &FeedbackWindow::CaptchaApplied);
    ASSERT_TRUE(WaitForCount(captchas, 1));

    // The second captcha is slow; a third is asked for before it arrives.
    server.DelayCaptcha(2, std::chrono::milliseconds(800));
    QTest::mouseClick(Captcha(window), Qt::LeftButton);
    // Waiting until the server has counted the second request makes sure it is in flight, held in
    // its sleep, before the third is asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CaptchasAsked() == 2; }, kWaitMs));
    QTest::mouseClick(Captcha(window), Qt::LeftButton);
    ASSERT_TRUE(WaitForCount(captchas, 2));
    // The third (visit=3, red) arrives first and counts as the second applied captcha.
    EXPECT_EQ(cookies.Text(), "visit=3");
    EXPECT_EQ(CaptchaColour(window), QColor(Qt::red));

    QTest::qWait(1500); // long enough for the slow one to have come back
    // The late second reply changes neither the count, the cookies nor the picture.
    EXPECT_EQ(captchas.count(), 2);
    EXPECT_EQ(cookies.Text(), "visit=3");
    EXPECT_EQ(CaptchaColour(window), QColor(Qt::red));
}

TEST(FeedbackWindowTest, AServerThatNeverAnswersLeavesTheWindowResponsive)
{
    FeedbackServer server({}, /*answerForm=*/false);
    FeedbackCookies cookies;
    FeedbackWindow window(server.Root(), cookies);
    // One second instead of the default thirty keeps the hang short.
    window.SetTimeoutSeconds(1);
    QSignalSpy captchas(&window, &FeedbackWindow::CaptchaApplied);
    QSignalSpy finished(&window, &FeedbackWindow::SubmissionFinished);
    ASSERT_TRUE(WaitForCount(captchas, 1));

    int ticksWhileWaiting = 0;
    QTimer ticker;
    // Counts 20 ms ticks only while the submission runs; a one-second hang gives about 50, so at
    // least 10 shows the event loop kept running.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (window.SubmissionRunning())
            ++ticksWhileWaiting;
    });
    ticker.start(20);
    QTest::mouseClick(SubmitButton(window), Qt::LeftButton);
    EXPECT_TRUE(window.SubmissionRunning());
    // Further clicks while it runs are ignored.
    QTest::mouseClick(SubmitButton(window), Qt::LeftButton);
    SubmitButton(window)->click();
    ASSERT_TRUE(WaitForCount(finished, 1));

    EXPECT_GE(ticksWhileWaiting, 10) << "events kept being handled while the request hung";
    EXPECT_EQ(Hint(window)->text(), "无法连接反馈服务器");
    // The extra clicks sent no further request.
    EXPECT_EQ(server.Requests(kSubmitPath).size(), 1u);
    EXPECT_FALSE(window.SubmissionRunning());
    EXPECT_TRUE(SubmitButton(window)->isEnabled());
}

// A server that is down: the window says so rather than show an empty captcha and hint.
TEST(FeedbackWindowTest, AServerThatIsDownIsNamedForTheCaptchaAndTheSubmission)
{
    // The port of a server that has already been destroyed, so nothing listens there when the
    // window connects.
    quint16 closedPort;
    {
        LoopbackServer gone(LoopbackServer::Canned({}));
        closedPort = gone.Port();
    }
    FeedbackCookies cookies;
    cookies.Replace(QStringLiteral("old=1"));
    FeedbackWindow window(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), cookies);
    QSignalSpy captchas(&window, &FeedbackWindow::CaptchaApplied);
    QSignalSpy finished(&window, &FeedbackWindow::SubmissionFinished);
    ASSERT_TRUE(WaitForCount(captchas, 1));
    EXPECT_TRUE(Captcha(window)->pixmap().isNull());
    // The failed captcha still clears the stored cookies.
    EXPECT_EQ(cookies.Text(), "");
    EXPECT_EQ(Hint(window)->text(), "无法连接反馈服务器");

    QTest::mouseClick(SubmitButton(window), Qt::LeftButton);
    ASSERT_TRUE(WaitForCount(finished, 1));
    EXPECT_EQ(Hint(window)->text(), "无法连接反馈服务器");
}

// The captcha comes over plain http: whoever is on the way can send anything. What is no
// picture, or one too large to decode, leaves the box empty and says so; the next good one
// puts the hint back.
TEST(FeedbackWindowTest, AHostileCaptchaIsRefusedAndTheHintSaysWhy)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString hint;
    };
    // Each row gives what the server sends as the captcha and the hint shown. A claimed size too
    // large to decode, bytes that are no picture, a truncated PNG and an oversized reply lead to
    // three different hints.
    const Case cases[] = {
        { "a GIF claiming 12000 x 12000", test::GifClaiming(12000, 12000), "验证码图片过大" },
        { "a page", "<html>blocked</html>", "验证码图片有误" },
        { "a PNG cut short", CaptchaPicture(Qt::red).left(40), "验证码图片有误" },
        { "two mebibytes", QByteArray(2 * 1024 * 1024, 'x'), "反馈服务器回复有误" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeedbackServer server;
        server.ServeCaptcha(c.bytes);
        FeedbackCookies cookies;
        FeedbackWindow window(server.Root(), cookies);
        QSignalSpy captchas(&window, &FeedbackWindow::CaptchaApplied);
        ASSERT_TRUE(WaitForCount(captchas, 1));
        EXPECT_TRUE(Captcha(window)->pixmap().isNull());
        EXPECT_EQ(Hint(window)->text(), c.hint);

        // Back to the coloured pictures: the next captcha is number 2, blue, and brings the usual
        // hint back.
        server.ServeCaptcha({});
        QTest::mouseClick(Captcha(window), Qt::LeftButton);
        ASSERT_TRUE(WaitForCount(captchas, 2));
        EXPECT_EQ(CaptchaColour(window), QColor(Qt::blue));
        EXPECT_EQ(Hint(window)->text(), "请输入验证码后再提交。");
    }
}

TEST(FeedbackWindowTest, ClosingGivesTheMainWindowBackAndNeverWaitsForTheNetwork)
{
    FeedbackServer server({}, /*answerForm=*/false);
    // The main window starts on top and disabled; closing the feedback window must undo both.
    QWidget main(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    main.show();
    main.setEnabled(false);
    FeedbackCookies cookies;
    auto* window = new FeedbackWindow(server.Root(), cookies, &main);
    QSignalSpy captchas(window, &FeedbackWindow::CaptchaApplied);
    window->show();
    ASSERT_TRUE(WaitForCount(captchas, 1));
    QTest::mouseClick(SubmitButton(*window), Qt::LeftButton); // hangs for the default 30 s

    QTest::mouseClick(Find<QToolButton>(*window, "关闭"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // The close button rejects the dialog rather than accepting it.
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(main.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(main.isVisible());

    // Deleting the window with its submission still hung must return well within ten seconds, far
    // under the thirty-second time-out.
    const auto started = std::chrono::steady_clock::now();
    delete window;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    QTest::qWait(50); // nothing may arrive for the window that is gone
}

TEST(FeedbackEndpointsTest, TheAddressesHangOffTheFeedbackRoot)
{
    Endpoints endpoints;
    endpoints.feedbackHost = QStringLiteral("feedback.example");
    EXPECT_EQ(FeedbackRoot(endpoints), "http://feedback.example");
    endpoints.feedbackHost = QStringLiteral("http://127.0.0.1:8080/");
    EXPECT_EQ(FeedbackRoot(endpoints), "http://127.0.0.1:8080");
    EXPECT_EQ(FeedbackCaptchaUrl(FeedbackRoot(endpoints)), "http://127.0.0.1:8080/code.php?act=yes");
    EXPECT_EQ(FeedbackSubmitUrl(FeedbackRoot(endpoints)), "http://127.0.0.1:8080/add_do.php");
}

} // namespace
} // namespace skysail
