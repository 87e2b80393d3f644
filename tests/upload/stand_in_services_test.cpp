// The stand-in services that `make demo` runs, driven by the program's own upload path: a
// pass, single entries and the feedback requests. Keeps the stand-in true to the clients,
// and shows that a build pointed at it gets working links.
#include "services/image_prep.h"
#include "services/image_services.h"
#include "settings/settings_keys.h"
#include "settings/watermark_state.h"
#include "support/event_wait.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "upload/entry_upload.h"
#include "upload/upload_passes.h"
#include "web/http_api_request.h"
#include "web/http_object_request.h"
#include "web/text_utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace skysail {
namespace {

using test::WaitFor;

// scripts/stand-in-services on free loopback ports, for the life of one test. It ends when
// its standard input closes, so it cannot outlive a test that crashed.
class StandIn
{
public:
    StandIn()
    {
        if (test::OnWindows())
            return; // the tests skip there
        m_process.setProgram(QStringLiteral(SKYSAIL_STAND_IN_SERVICES));
        m_process.setArguments({ "--port", "0", "--sinaimg-upload-port", "0", "--exit-on-stdin-eof" });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const QString ready = WaitForLine(QStringLiteral("ready "));
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("ready port=(\\d+) sinaimg-upload-port=(\\d+)")).match(ready);
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            m_sinaimgUploadPort = match.captured(2).toInt();
        }
    }

    ~StandIn()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool Running() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    QString Base() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }

    // The addresses as the demo build sets them, here on this run's ports.
    Endpoints Addresses() const
    {
        Endpoints endpoints;
        const QString host = QStringLiteral("127.0.0.1:") + QString::number(m_port);
        endpoints.sinaimgHostListUrl = Base() + QStringLiteral("/api/hosts");
        endpoints.sinaimgUploadPort = m_sinaimgUploadPort;
        endpoints.sinaimgImageHost = host;
        endpoints.sinaimgSiteRoot = Base() + QStringLiteral("/");
        endpoints.smUploadUrl = Base() + QStringLiteral("/api/upload?inajax=1&ssl=1");
        endpoints.smSiteRoot = Base() + QStringLiteral("/");
        endpoints.uploadUrl = Base() + QStringLiteral("/image_upload");
        endpoints.uploadSiteHost = host;
        endpoints.uploadSiteRoot = Base() + QStringLiteral("/");
        endpoints.feedbackHost = host;
        return endpoints;
    }

    // The first line of its log from now on that contains `text`; empty after the time-out.
    QString WaitForLine(const QString& text, int milliseconds = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            qsizetype end = m_output.indexOf(QLatin1Char('\n'));
            while (end >= 0) {
                const QString line = m_output.left(end);
                m_output.remove(0, end + 1);
                if (line.contains(text))
                    return line;
                end = m_output.indexOf(QLatin1Char('\n'));
            }
            const qint64 left = milliseconds - timer.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return QString();
            m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 200)));
        }
    }

private:
    QProcess m_process;
    QString m_output;
    int m_port = 0;
    int m_sinaimgUploadPort = 0;
};

class FakeContext final : public ServiceContext
{
public:
    bool HttpsChecked() override { return false; }
    WatermarkSnapshot Watermark() override { return watermark; }
    void ShowFailedBadge() override { ++failedBadges; }
    InetRequestControl RequestControl() override
    {
        InetRequestControl control;
        control.connectTimeout = std::chrono::milliseconds(5000);
        control.stallTimeout = std::chrono::seconds(10);
        return control;
    }

    WatermarkSnapshot watermark;
    int failedBadges = 0;
};

// The screen of a pass, reduced to what this test looks at: the rows and the badge.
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
    int FileRowCount() override { return 1; }
    bool HostChecked(HostKind host) override { return hosts[static_cast<size_t>(host)]; }
    bool NetworkModeChecked() override { return false; }
    bool HttpsChecked() override { return false; }
    void PlayCompletionSound() override { }
    void Wait(int) override { }

    QStringList rows; // top first
    Badge badge = Badge::Drop;
    std::array<bool, 3> hosts { true, true, true };
};

QByteArray Png()
{
    QImage image(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 3, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QByteArray Download(const QString& link)
{
    int status = 0;
    const QByteArray bytes = HttpObjectRequest(link, { .status = &status, .timeoutSeconds = 10 });
    EXPECT_EQ(status, 200) << link.toStdString();
    return bytes;
}

class StandInServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_ON_WINDOWS("Wine hands a Linux child no pipes, so the Python stand-in cannot be driven from here; "
                        "make windows-upload-check uploads to it with skysail-upload.exe instead");
        ASSERT_TRUE(m_standIn.Running()) << "scripts/stand-in-services did not start";
        SetWatermarkSwitch(kOff);
    }
    void TearDown() override { SetWatermarkSwitch(kOff); }

    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // One pass over `files` to every service; the rows, top first.
    QStringList Pass(const QStringList& files)
    {
        UploadPasses passes(m_view, m_intake, m_standIn.Addresses());
        int finished = 0;
        QObject::connect(&passes, &UploadPasses::PassFinished, [&] { ++finished; });
        m_intake.pendingImages = files;
        passes.StartPass();
        EXPECT_TRUE(WaitFor([&] { return finished == 1; }, 30000));
        return m_view.rows;
    }

    StandIn m_standIn;
    QTemporaryDir m_dir;
    IntakeState m_intake;
    RowsView m_view;
    FakeContext m_context;
};

// The Upload service's form carries an extra line end after the picture, and the service
// keeps what it is sent; picture readers stop at the picture's own end.
QByteArray AsKept(HostKind host, const QByteArray& sent)
{
    return host == HostKind::Upload ? sent + "\r\n" : sent;
}

TEST_F(StandInServices, APassToEveryServiceGivesLinksThatServeThePicture)
{
    const QByteArray png = Png();
    const QStringList rows = Pass({ File("a.png", png) });
    ASSERT_EQ(rows.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_view.badge, Badge::Done);

    // Rows come newest first: Upload, SM, Sinaimg.
    const HostKind order[] = { HostKind::Upload, HostKind::SM, HostKind::Sinaimg };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].toStdString());
        EXPECT_TRUE(rows[i].startsWith(m_standIn.Base() + QLatin1Char('/')));
        const QByteArray served = Download(rows[i]);
        EXPECT_EQ(served, AsKept(order[i], png));
        EXPECT_EQ(QImage::fromData(served).size(), QSize(120, 80));
    }
    EXPECT_TRUE(rows[2].contains(QStringLiteral("/large/")));
}

TEST_F(StandInServices, AWatermarkedPassServesThePreparedJpeg)
{
    QByteArray mark = Png();
    CheckImage(mark);
    ASSERT_FALSE(mark.isEmpty());
    SetWatermarkPicture(mark);
    SetWatermarkSwitch(kOn);
    m_view.hosts = { true, false, false };

    const QStringList rows = Pass({ File("a.png", Png()) });
    ASSERT_EQ(rows.size(), 1);
    const QByteArray served = Download(rows[0]);
    EXPECT_TRUE(served.startsWith("\xFF\xD8\xFF"));
    EXPECT_FALSE(QImage::fromData(served, "JPEG").isNull());
}

// The address box's way: a picture on the network is fetched, then uploaded again.
TEST_F(StandInServices, ALinkUploadedAgainFromTheNetworkServesTheSameBytes)
{
    const QByteArray png = Png();
    const Endpoints addresses = m_standIn.Addresses();
    const QString first = UploadEntry(HostKind::Sinaimg, File("a.png", png), false, m_context, addresses);
    ASSERT_TRUE(first.startsWith(m_standIn.Base())) << first.toStdString();
    const QString second = UploadEntry(HostKind::SM, first, true, m_context, addresses);
    ASSERT_TRUE(second.startsWith(m_standIn.Base())) << second.toStdString();
    EXPECT_NE(second, first);
    EXPECT_EQ(Download(second), png);
    EXPECT_EQ(m_context.failedBadges, 0);
}

// What the stand-in refuses reaches the rows as each service's own kind of error.
TEST_F(StandInServices, RefusedUploadsComeBackAsTheServicesErrorTexts)
{
    struct Case
    {
        HostKind host;
        int badges;
    };
    const Case cases[] = { { HostKind::Sinaimg, 1 }, { HostKind::SM, 1 }, { HostKind::Upload, 0 } };
    const QString notAPicture = File("notes.png", "these are notes, not a picture");
    for (const Case& c : cases) {
        m_context.failedBadges = 0;
        EXPECT_EQ(UploadEntry(c.host, notAPicture, false, m_context, m_standIn.Addresses()),
            QStringLiteral("File is not an image."));
        EXPECT_EQ(m_context.failedBadges, c.badges);
    }
}

// The feedback window's two requests: the captcha picture sets the cookie that ties the
// form to it, and the form's answer is an alert page.
TEST_F(StandInServices, FeedbackCaptchaCookieAndAlertAnswer)
{
    const QString captchaUrl = m_standIn.Base() + QStringLiteral("/code.php?act=yes");
    const QString formUrl = m_standIn.Base() + QStringLiteral("/add_do.php");
    struct Captcha
    {
        QString cookies;
        QString code;
    };
    const auto fetchCaptcha = [&] {
        Captcha captcha;
        const QByteArray picture = HttpObjectRequest(captchaUrl, { .returnedCookies = &captcha.cookies });
        EXPECT_EQ(QImage::fromData(picture).size(), QSize(67, 28));
        EXPECT_TRUE(captcha.cookies.startsWith(QStringLiteral("PHPSESSID="))) << captcha.cookies.toStdString();
        // The picture's digits, as the stand-in logs them for whoever tries the form.
        captcha.code = m_standIn.WaitForLine(QStringLiteral("captcha ")).section(QLatin1Char(' '), -1);
        EXPECT_EQ(captcha.code.size(), 4);
        return captcha;
    };
    const auto submit = [&](QString& cookies, const QString& text, const QString& answer) {
        const QString encoded = PercentEncode(text);
        const QString form
            = QStringLiteral("b_yzcode=3f7d0c52b8a6e19f04d7c2b5a8e6f130&b_ip=127.0.0.1&type_id=1&b_title=") + encoded
            + QStringLiteral("&b_content=") + encoded + QStringLiteral("&checkcode=") + answer;
        QByteArray page;
        HttpApiRequest(formUrl, { .method = 1, .postText = form, .cookies = &cookies, .body = &page });
        return TextBetween(QString::fromUtf8(page), QStringLiteral("alert('"), QStringLiteral("')"));
    };

    Captcha captcha = fetchCaptcha();
    EXPECT_EQ(submit(captcha.cookies, QStringLiteral("wrong code"), QStringLiteral("0000") + captcha.code),
        QStringLiteral("验证码错误"));
    // Each captcha answers once: a new one for every try.
    EXPECT_EQ(
        submit(captcha.cookies, QStringLiteral("again"), captcha.code), QStringLiteral("验证码已过期，请刷新验证码"));
    captcha = fetchCaptcha();
    EXPECT_EQ(submit(captcha.cookies, QStringLiteral("很好用"), captcha.code), QStringLiteral("提交成功"));
    EXPECT_FALSE(m_standIn.WaitForLine(QStringLiteral("很好用")).isEmpty());
}

} // namespace
} // namespace skysail
