// The stand-in services that `make demo` runs, driven by the program's own upload path: a
// pass, single entries, the local API as an editor's plugin uses it, and the feedback
// requests, with the addresses read from the services file the stand-in writes, as the demo's
// program reads them. Keeps the stand-in true to the clients, and shows that the normal build,
// given that file, gets working links.
#include "api/api_server.h"
#include "api/pass_uploads.h"
#include "services/image_prep.h"
#include "services/image_services.h"
#include "services/service_config.h"
#include "settings/settings_keys.h"
#include "settings/watermark_state.h"
#include "support/api_client.h"
#include "support/event_wait.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "support/rows_view.h"
#include "support/stand_in.h"
#include "upload/entry_upload.h"
#include "upload/upload_passes.h"
#include "web/http_api_request.h"
#include "web/http_object_request.h"
#include "web/text_utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace skysail {
namespace {

using test::RowsView;
using test::StandIn;
using test::WaitFor;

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
        const ServiceConfig services = ReadServiceConfig(m_servicesFile);
        ASSERT_TRUE(services.fileFound && services.Usable()) << m_servicesFile.toStdString();
        m_addresses = services.endpoints;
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
        UploadPasses passes(m_view, m_intake, m_addresses);
        int finished = 0;
        QObject::connect(&passes, &UploadPasses::PassFinished, [&] { ++finished; });
        m_intake.pendingImages = files;
        passes.StartPass();
        EXPECT_TRUE(WaitFor([&] { return finished == 1; }, 30000));
        return m_view.rows;
    }

    QTemporaryDir m_dir;
    const QString m_servicesFile = m_dir.filePath(QStringLiteral("Skysail/Services.ini"));
    StandIn m_standIn { m_servicesFile };
    Endpoints m_addresses;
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
    const Endpoints& addresses = m_addresses;
    const QString first = UploadEntry(HostKind::Sinaimg, File("a.png", png), false, m_context, addresses);
    ASSERT_TRUE(first.startsWith(m_standIn.Base())) << first.toStdString();
    const QString second = UploadEntry(HostKind::SM, first, true, m_context, addresses);
    ASSERT_TRUE(second.startsWith(m_standIn.Base())) << second.toStdString();
    EXPECT_NE(second, first);
    EXPECT_EQ(Download(second), png);
    EXPECT_EQ(m_context.failedBadges, 0);
}

// An editor's plugin sends a file and the address of a picture on the network in one list;
// each is uploaded by its own kind, and the answer's links, in the list's order, serve them.
TEST_F(StandInServices, TheLocalApiUploadsFilesAndAddressesInOneList)
{
    UploadPasses passes(m_view, m_intake, m_addresses);
    PassUploads uploads(passes, [] { return QString(); });
    ApiServer server(uploads);
    ASSERT_TRUE(server.Start({}));
    const auto upload = [&](const QStringList& entries) {
        const HttpResult result = test::SendRequest(test::ApiPost(server.Port(), "/upload", test::ListBody(entries)));
        EXPECT_EQ(result.status, 200);
        const QJsonObject answer = QJsonDocument::fromJson(result.body).object();
        EXPECT_TRUE(answer.value(QStringLiteral("success")).toBool()) << result.body.toStdString();
        QStringList links;
        for (const QJsonValue& link : answer.value(QStringLiteral("result")).toArray())
            links.append(link.toString());
        return links;
    };

    const QByteArray first = Png();
    const QStringList earlier = upload({ File("first.png", first) });
    ASSERT_EQ(earlier.size(), 1);
    QFile gif(QStringLiteral(SKYSAIL_FIXTURES_DIR "/animated.gif"));
    ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
    const QByteArray second = gif.readAll();

    const QStringList links = upload({ File("second.gif", second), earlier[0] });
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(Download(links[0]), second);
    EXPECT_EQ(Download(links[1]), first);
    // Every ticked service's row is in the link list; the answer has the first service's.
    EXPECT_EQ(m_view.rows.size(), 6);
    EXPECT_EQ(m_view.rows.last(), links[0]);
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
        EXPECT_EQ(
            UploadEntry(c.host, notAPicture, false, m_context, m_addresses), QStringLiteral("File is not an image."));
        EXPECT_EQ(m_context.failedBadges, c.badges);
    }
}

// The feedback window's two requests: the captcha picture sets the cookie that ties the
// form to it, and the form's answer is an alert page.
TEST_F(StandInServices, FeedbackCaptchaCookieAndAlertAnswer)
{
    const QString captchaUrl = FeedbackCaptchaUrl(FeedbackRoot(m_addresses));
    const QString formUrl = FeedbackSubmitUrl(FeedbackRoot(m_addresses));
    EXPECT_TRUE(captchaUrl.startsWith(m_standIn.Base())) << captchaUrl.toStdString();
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
