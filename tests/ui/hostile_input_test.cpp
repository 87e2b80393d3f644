// Hostile files and replies through every door that takes a picture, as a table of fixtures
// by doors. Each pair runs in a process of its own (support/probes/hostile_door_probe.cpp),
// which reports what the door showed and how much memory the step took at its peak; this
// test serves the service and the files, and checks that the step ended, stayed under the
// memory ceiling, said what went wrong, and uploaded nothing but what it was given.
//
// A door is a row of kDoors, the windows' doors (a drop on either window, a paste, the
// watermark choice) among them.
#include "services/image_prep.h"
#include "support/loopback_server.h"
#include "support/multipart_reader.h"
#include "support/picture_fixtures.h"
#include "support/platform_skip.h"
#include "support/qt_printers.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace skysail {
namespace {

using test::CapturedRequest;
using test::Connection;
using test::HttpReply;
using test::LoopbackServer;

const QByteArray kLink = "https://i.sm.test/x.png";
const QString kNoFile = QStringLiteral("No files were uploaded.");

// What a step may hold at its peak beyond what its process held before: a download at its
// 32 MiB cap with the buffer's growth is the most any door takes on purpose. Left unbounded,
// the fixtures cost gigabytes (a 2 GiB file, a GIF of 12000 x 12000, a reply of 100 MiB).
constexpr qint64 kPeakGrowthCeilingKb = 192 * 1024;
// A door that waits for a FIFO or a reply without end never gets here; the bound only has to
// tell "ended" from "hung", also under the sanitizers.
constexpr int kStepBoundMs = 60000;

// What kind of trouble a fixture is, which decides what each door must make of it.
enum class Nature
{
    Bomb, // a picture that claims far more pixels than its bytes hold
    Truncated, // a picture cut in half
    NotRegular, // a FIFO, a folder, a link to /dev/zero: no file to read
    TooLarge, // a 2 GiB file
    CrLfName, // a picture whose name holds CR LF, beside the file the name's second line names
    HugeReply, // a reply of 100 MiB
};

QByteArray Half(const QByteArray& bytes)
{
    return bytes.left(bytes.size() / 2);
}

QImage Holiday()
{
    return test::Gradient(64, 48);
}

struct Fixture
{
    const char* name;
    Nature nature;
    // The bytes, for a fixture that is a picture (files are written with them, servers serve
    // them); null for the ones that only exist as files or as a reply.
    std::function<QByteArray()> bytes;
    // Makes the file in the folder and returns its path; null: written from bytes as
    // "<name>.png".
    std::function<QString(const QDir&)> file = {};
};

const Fixture kFixtures[] = {
    { "GifClaiming12000", Nature::Bomb, [] { return test::GifClaiming(12000, 12000); } },
    { "PngClaiming12000", Nature::Bomb,
        [] { return test::ClaimSize(test::Encode(test::Gradient(16, 16), "png"), 12000, 12000); } },
    { "RleBmpClaiming12000", Nature::Bomb, [] { return test::RleBmpClaiming(12000, 12000); } },
    // The header of a 12000 x 12000 BMP and 4 KiB of its rows.
    { "BmpHeaderClaiming12000", Nature::Truncated, [] { return test::BmpHeaderClaiming(12000, 12000); } },
    { "JpegClaiming65500", Nature::Bomb,
        [] { return test::ClaimSize(test::Encode(test::Gradient(16, 16), "jpeg"), 65500, 65500); } },
    { "TruncatedPng", Nature::Truncated, [] { return Half(test::Encode(Holiday(), "png")); } },
    { "TruncatedJpeg", Nature::Truncated, [] { return Half(test::Encode(Holiday(), "jpeg")); } },
    { "TruncatedGif", Nature::Truncated, [] { return Half(test::Encode(Holiday(), "gif")); } },
    { "TruncatedBmp", Nature::Truncated, [] { return Half(test::Encode(Holiday(), "bmp")); } },
    // A device on Windows (support/special_files.h).
    { "Fifo", Nature::NotRegular, {},
        [](const QDir& dir) {
            const QString path = test::MakeNonRegularEntry(dir, QStringLiteral("fifo.png"));
            EXPECT_FALSE(path.isEmpty());
            return path;
        } },
    { "FolderNamedAPng", Nature::NotRegular, {},
        [](const QDir& dir) {
            EXPECT_TRUE(dir.mkdir(QStringLiteral("a.png")));
            return dir.filePath(QStringLiteral("a.png"));
        } },
    { "LinkToDevZero", Nature::NotRegular, {},
        [](const QDir& dir) {
            const QString path = dir.filePath(QStringLiteral("zero.png"));
            EXPECT_TRUE(test::LinkToEndlessDevice(path));
            return path;
        } },
    { "Sparse2GiB", Nature::TooLarge, {},
        [](const QDir& dir) {
            QFile file(dir.filePath(QStringLiteral("big.png")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(2LL << 30));
            return file.fileName();
        } },
    { "CrLfInTheName", Nature::CrLfName, {},
        [](const QDir& dir) {
            QFile other(dir.filePath(QStringLiteral("private.png")));
            EXPECT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("private, not to be uploaded");
            QFile file(dir.filePath(QStringLiteral("holiday.png\r\nprivate.png")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(test::Encode(Holiday(), "png"));
            return file.fileName();
        } },
    { "Reply100MiB", Nature::HugeReply, {} },
};

// What a door showed, as the probe reported it.
struct Shown
{
    QString line; // the door's own line: "row ...", "code ...", "box ...", "hint ..."
    qint64 growthKb = -1;
};

// The service and what it was sent; the fixture as the door takes it.
struct Step
{
    const Fixture& fixture;
    QByteArray given; // the bytes the door was handed (empty for files of no bytes)
    QList<QByteArray> uploads; // the image of each upload, in order
};

QByteArray Jpeg()
{
    return QByteArray("\xFF\xD8\xFF", 3);
}

bool UploadedOnlyAPreparedHoliday(const Step& step)
{
    if (step.uploads.size() != 1 || !step.uploads[0].startsWith(Jpeg()))
        return false;
    return QImage::fromData(step.uploads[0], "JPEG").size() == Holiday().size();
}

struct Door
{
    const char* name;
    bool network; // takes an address (served by the test) rather than a file
    std::function<void(const Step&, const QString& shown)> check;
};

// Watermark off, a pass posts a file as it is: the user chose it.
void CheckPassPlain(const Step& step, const QString& shown)
{
    switch (step.fixture.nature) {
    case Nature::Bomb:
    case Nature::Truncated:
        EXPECT_EQ(shown, QStringLiteral("row ") + kLink);
        EXPECT_EQ(step.uploads, QList<QByteArray> { step.given });
        return;
    case Nature::CrLfName:
        EXPECT_EQ(shown, QStringLiteral("row ") + kLink);
        EXPECT_EQ(step.uploads, QList<QByteArray> { test::Encode(Holiday(), "png") });
        return;
    case Nature::NotRegular:
        // Read as an unreadable file: empty bytes go to the client, which the service refuses.
        EXPECT_EQ(shown, QStringLiteral("row ") + kNoFile);
        EXPECT_EQ(step.uploads, QList<QByteArray> { QByteArray() });
        return;
    case Nature::TooLarge:
        EXPECT_EQ(shown, QStringLiteral("row 上传失败：文件过大（2048 MB）"));
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    case Nature::HugeReply:
        break;
    }
    ADD_FAILURE() << "no such pair";
}

// Watermark on, the picture is decoded within the preparation budget first.
void CheckPassWatermark(const Step& step, const QString& shown)
{
    const QString refused = QStringLiteral("row ") + kEmptyImageError;
    switch (step.fixture.nature) {
    case Nature::Bomb:
    case Nature::NotRegular:
        EXPECT_EQ(shown, refused);
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    case Nature::Truncated:
        // A cut-off JPEG or GIF still decodes (its missing part grey); the rest do not.
        if (shown == refused) {
            EXPECT_TRUE(step.uploads.isEmpty());
        } else {
            EXPECT_EQ(shown, QStringLiteral("row ") + kLink);
            ASSERT_EQ(step.uploads.size(), 1);
            EXPECT_TRUE(step.uploads[0].startsWith(Jpeg()));
        }
        return;
    case Nature::TooLarge:
        EXPECT_EQ(shown, QStringLiteral("row 上传失败：文件过大（2048 MB）"));
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    case Nature::CrLfName:
        EXPECT_EQ(shown, QStringLiteral("row ") + kLink);
        EXPECT_TRUE(UploadedOnlyAPreparedHoliday(step));
        return;
    case Nature::HugeReply:
        break;
    }
    ADD_FAILURE() << "no such pair";
}

// An address of a pass, watermark off: its body is posted as it came, if it is a picture.
void CheckDownload(const Step& step, const QString& shown)
{
    switch (step.fixture.nature) {
    case Nature::Bomb:
    case Nature::Truncated:
        EXPECT_EQ(shown, QStringLiteral("row ") + kLink);
        EXPECT_EQ(step.uploads, QList<QByteArray> { step.given });
        return;
    case Nature::HugeReply:
        EXPECT_EQ(shown, QStringLiteral("row 下载失败：服务器回复过大"));
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    default:
        break;
    }
    ADD_FAILURE() << "no such pair";
}

void CheckCommand(const Step& step, const QString& shown)
{
    const QString linked = QStringLiteral("code 0 out http://i.sm.test/x.png\\n err ");
    switch (step.fixture.nature) {
    case Nature::Bomb:
    case Nature::Truncated:
        EXPECT_EQ(shown, linked);
        EXPECT_EQ(step.uploads, QList<QByteArray> { step.given });
        return;
    case Nature::CrLfName:
        EXPECT_EQ(shown, linked);
        EXPECT_EQ(step.uploads, QList<QByteArray> { test::Encode(Holiday(), "png") });
        return;
    case Nature::NotRegular:
        EXPECT_TRUE(shown.startsWith(QStringLiteral("code 2 out  err skysail-upload: not a file: ")))
            << shown.toStdString();
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    case Nature::TooLarge:
        EXPECT_TRUE(shown.startsWith(QStringLiteral("code 2 out  err skysail-upload: 文件过大（2048 MB）: ")))
            << shown.toStdString();
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    case Nature::HugeReply:
        EXPECT_TRUE(shown.startsWith(QStringLiteral("code 1 out \\n err ")));
        EXPECT_TRUE(shown.endsWith(QStringLiteral(": 下载失败：服务器回复过大\\n"))) << shown.toStdString();
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    }
}

void CheckPreview(const Step& step, const QString& shown)
{
    EXPECT_TRUE(step.uploads.isEmpty());
    if (step.fixture.nature == Nature::Truncated && shown != QLatin1String("box empty")) {
        EXPECT_EQ(shown, QStringLiteral("box 64x48")); // what the decoder made of the first half
        return;
    }
    EXPECT_EQ(shown, QStringLiteral("box empty"));
}

void CheckCaptcha(const Step& step, const QString& shown)
{
    EXPECT_TRUE(step.uploads.isEmpty());
    switch (step.fixture.nature) {
    case Nature::Bomb:
        EXPECT_EQ(shown, QStringLiteral("hint 验证码图片过大 box empty"));
        return;
    case Nature::Truncated:
        if (shown != QStringLiteral("hint 请输入验证码后再提交。 box shown")) {
            EXPECT_EQ(shown, QStringLiteral("hint 验证码图片有误 box empty"));
        }
        return;
    case Nature::HugeReply:
        EXPECT_EQ(shown, QStringLiteral("hint 反馈服务器回复有误 box empty"));
        return;
    default:
        break;
    }
    ADD_FAILURE() << "no such pair";
}

// What a drop or a paste on a window shows: the first file row, the reason its tooltip gives
// for having no picture ("-" for none), and the link rows once the pass has run.
QString FileRow(const QString& caption, const QString& reason, const QString& links)
{
    return QStringLiteral("file ") + caption + QStringLiteral(" / ") + reason + QStringLiteral(" links ") + links;
}

QString RowCaption(const Step& step)
{
    return QString::fromLatin1(step.fixture.name) + QStringLiteral(".png");
}

// The windows start with HTTPS unticked, so the service's link comes back as http.
const QString kWindowLink = QStringLiteral("http://i.sm.test/x.png");
const QString kRefusedCrLfRow = QStringLiteral("holiday.png␍␊private.png（未收入：文件名含控制字符）");
const QString kTooLargeRow = QStringLiteral("上传失败：文件过大（2048 MB）");

// A drop or paste on a window: one row (on the main window with its thumbnail within the
// thumbnail's budget, or none and the reason in the tooltip; the float window shows names
// only), then the pass as for any file. A name with CR LF is refused on its row and nothing
// is uploaded.
void CheckWindowDrop(const Step& step, const QString& shown, bool thumbnails)
{
    const QString none = QStringLiteral("-");
    const QString tooLarge = thumbnails ? QStringLiteral("图片过大，不显示缩略图") : none;
    switch (step.fixture.nature) {
    case Nature::Bomb:
        EXPECT_EQ(shown, FileRow(RowCaption(step), tooLarge, kWindowLink));
        EXPECT_EQ(step.uploads, QList<QByteArray> { step.given });
        return;
    case Nature::Truncated:
        // A cut-off GIF still decodes (its missing part blank); the rest have no picture.
        if (shown != FileRow(RowCaption(step), none, kWindowLink)) {
            EXPECT_TRUE(thumbnails);
            EXPECT_EQ(shown, FileRow(RowCaption(step), QStringLiteral("不是可识别的图片"), kWindowLink));
        }
        EXPECT_EQ(step.uploads, QList<QByteArray> { step.given });
        return;
    case Nature::NotRegular:
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" / ") + (thumbnails ? QStringLiteral("无法读取该文件") : none)
            + QStringLiteral(" links ") + kNoFile))
            << shown.toStdString();
        EXPECT_EQ(step.uploads, QList<QByteArray> { QByteArray() });
        return;
    case Nature::TooLarge:
        EXPECT_EQ(shown, FileRow(QStringLiteral("big.png"), tooLarge, kTooLargeRow));
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    case Nature::CrLfName:
        EXPECT_EQ(shown, FileRow(kRefusedCrLfRow, QStringLiteral("文件名含控制字符"), QString()));
        EXPECT_TRUE(step.uploads.isEmpty());
        return;
    case Nature::HugeReply:
        break;
    }
    ADD_FAILURE() << "no such pair";
}

void CheckDropOnMainWindow(const Step& step, const QString& shown)
{
    CheckWindowDrop(step, shown, true);
}

void CheckDropOnFloatWindow(const Step& step, const QString& shown)
{
    CheckWindowDrop(step, shown, false);
}

// The watermark choice uploads nothing; it takes a whole picture of at most 4096 pixels on a
// side and says why it refuses anything else.
void CheckWatermarkChoice(const Step& step, const QString& shown)
{
    EXPECT_TRUE(step.uploads.isEmpty());
    const QString tooLarge = QStringLiteral("message 水印图片过大");
    const QString unusable = QStringLiteral("message 无法使用该图片作为水印");
    switch (step.fixture.nature) {
    case Nature::Bomb:
    case Nature::TooLarge:
        EXPECT_EQ(shown, tooLarge);
        return;
    case Nature::Truncated:
        // A cut-off GIF decodes (its missing part blank); a BMP without its rows, a cut-off PNG
        // or JPEG do not.
        if (shown != unusable) {
            EXPECT_EQ(shown, QStringLiteral("taken 64x48"));
        }
        return;
    case Nature::NotRegular:
        EXPECT_EQ(shown, unusable);
        return;
    case Nature::CrLfName: // chosen in a dialog, the name is one name: the picture is taken
        EXPECT_EQ(shown, QStringLiteral("taken 64x48"));
        return;
    case Nature::HugeReply:
        break;
    }
    ADD_FAILURE() << "no such pair";
}

const Door kDoors[] = {
    { "PassWatermarkOff", false, CheckPassPlain },
    { "PassWatermarkOn", false, CheckPassWatermark },
    { "Command", false, CheckCommand },
    { "Download", true, CheckDownload },
    { "CommandAddress", true, CheckCommand },
    { "Preview", true, CheckPreview },
    { "Captcha", true, CheckCaptcha },
    { "DropOnMainWindow", false, CheckDropOnMainWindow },
    { "DropOnFloatWindow", false, CheckDropOnFloatWindow },
    { "PasteOnMainWindow", false, CheckDropOnMainWindow },
    { "WatermarkChoice", false, CheckWatermarkChoice },
};

const char* ProbeDoor(const Door& door)
{
    const std::string name = door.name;
    if (name == "PassWatermarkOff")
        return "pass-plain";
    if (name == "PassWatermarkOn")
        return "pass-watermark";
    if (name == "Command" || name == "CommandAddress")
        return "cli";
    if (name == "Download")
        return "download";
    if (name == "Preview")
        return "preview";
    if (name == "DropOnMainWindow")
        return "drop-main";
    if (name == "DropOnFloatWindow")
        return "drop-float";
    if (name == "PasteOnMainWindow")
        return "paste";
    if (name == "WatermarkChoice")
        return "watermark";
    return "captcha";
}

// A file door takes every fixture that is a file; an address door every one a server sends.
bool Applies(const Fixture& fixture, const Door& door)
{
    if (door.network)
        return fixture.bytes != nullptr || fixture.nature == Nature::HugeReply;
    return fixture.nature != Nature::HugeReply;
}

struct Pair
{
    std::size_t fixture;
    std::size_t door;
};

void PrintTo(const Pair& pair, std::ostream* out)
{
    *out << kFixtures[pair.fixture].name << " through " << kDoors[pair.door].name;
}

std::vector<Pair> AllPairs()
{
    std::vector<Pair> pairs;
    for (std::size_t d = 0; d < std::size(kDoors); ++d)
        for (std::size_t f = 0; f < std::size(kFixtures); ++f)
            if (Applies(kFixtures[f], kDoors[d]))
                pairs.push_back({ f, d });
    return pairs;
}

// The SM service: a link for every upload with an image, the service's refusal for an empty
// one, as the real service answers.
LoopbackServer::Handler SmService()
{
    return [](const CapturedRequest& request, Connection& connection) {
        const auto parts = test::ReadMultipart(request.Header("Content-Type"), request.body);
        const bool empty = parts && !parts->isEmpty() && parts->first().content.isEmpty();
        connection.Send(HttpReply(200, { "Content-Type: application/json" },
            empty ? QByteArray(R"({"error":"No files were uploaded."})")
                  : QByteArray(R"({"data":{"url":")") + kLink + "\"}}"));
    };
}

class HostileInput : public ::testing::TestWithParam<Pair>
{
protected:
    const Fixture& TheFixture() const { return kFixtures[GetParam().fixture]; }
    const Door& TheDoor() const { return kDoors[GetParam().door]; }

    // The reply of the fixture's address: its bytes, or a hundred mebibytes after a PNG
    // signature, sent until the client hangs up.
    void Serve(const CapturedRequest&, Connection& connection) const
    {
        if (TheFixture().nature != Nature::HugeReply) {
            connection.Send(HttpReply(200, { "Content-Type: image/png" }, m_given));
            return;
        }
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n\x89PNG\r\n\x1a\n");
        const QByteArray chunk(1024 * 1024, 'x');
        for (int i = 0; i < 100; ++i)
            connection.Send(chunk);
    }

    Shown Run(const QString& entry)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), m_dir.path());
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setWorkingDirectory(m_dir.path()); // where a misread "private.png" would be found
        probe.start(QStringLiteral(SKYSAIL_HOSTILE_DOOR_PROBE),
            { QString::fromLatin1(ProbeDoor(TheDoor())), entry, m_sm.UrlText("/api/upload"),
                QString::fromLatin1(m_site.Url("")) });
        EXPECT_TRUE(probe.waitForStarted());
        const bool ended = probe.waitForFinished(kStepBoundMs);
        if (!ended) {
            probe.kill();
            probe.waitForFinished();
        }
        const QString output = QString::fromUtf8(probe.readAllStandardOutput());
        EXPECT_TRUE(ended) << "the step did not end within its bound";
        EXPECT_EQ(probe.exitCode(), 0) << output.toStdString() << probe.readAllStandardError().toStdString();
        Shown shown;
        // Line by line, without the CR a Windows console program ends its lines with.
        for (QString line : output.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.startsWith(QLatin1String("growth ")))
                shown.growthKb = line.mid(7).toLongLong();
            else if (!line.startsWith(QLatin1String("ms ")))
                shown.line = line;
        }
        return shown;
    }

    QTemporaryDir m_dir;
    QByteArray m_given;
    LoopbackServer m_sm { SmService() };
    LoopbackServer m_site { [this](const CapturedRequest& request, Connection& connection) {
        Serve(request, connection);
    } };
};

TEST_P(HostileInput, EndsWithinItsBoundsSaysWhatWentWrongAndUploadsNothingElse)
{
    ASSERT_TRUE(m_dir.isValid());
    const Fixture& fixture = TheFixture();
    const Door& door = TheDoor();
    if (fixture.bytes)
        m_given = fixture.bytes();
    if (fixture.nature == Nature::CrLfName)
        SKIP_ON_WINDOWS("a Windows file name holds no line break");
    if (std::string_view(fixture.name) == "LinkToDevZero" && !test::HasPosixFiles())
        GTEST_SKIP() << "skipped on Windows: it has no device that reads without end to link to";
    QString entry;
    if (door.network) {
        entry = m_site.UrlText("/fixture.png");
    } else if (fixture.file) {
        entry = fixture.file(QDir(m_dir.path()));
    } else {
        QFile file(m_dir.filePath(QString::fromLatin1(fixture.name) + QStringLiteral(".png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_given);
        entry = file.fileName();
    }

    const Shown shown = Run(entry);
    EXPECT_GE(shown.growthKb, 0);
    EXPECT_LT(shown.growthKb, kPeakGrowthCeilingKb);
    door.check({ fixture, m_given, test::FirstPartContents(m_sm.Requests()) }, shown.line);
}

INSTANTIATE_TEST_SUITE_P(
    FixturesByDoors, HostileInput, ::testing::ValuesIn(AllPairs()), [](const ::testing::TestParamInfo<Pair>& info) {
        return std::string(kDoors[info.param.door].name) + "_" + kFixtures[info.param.fixture].name;
    });

} // namespace
} // namespace skysail
