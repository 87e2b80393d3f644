/*
 * Tests the small rules of intake. These cover CRLF line splitting, extension and file-name
 * helpers, the mapping from a RequestOutcome to the text shown to the user, and Select. Select
 * saves a host or link-format choice in a GBK-encoded settings file and moves the matching menu
 * marks and radio buttons. SelectionRecorder turns each view call into a string, so tests can
 * check both the order of calls and the values passed.
 */
#include "upload/failure_text.h"
#include "upload/intake_rules.h"
#include "upload/selection.h"

#include "platform/gbk_codec.h"
#include "settings/settings_keys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skysail {
namespace {

// A CRLF at the very end adds no empty piece: "u1\r\n\r\nu2\r\n" gives three pieces, not four. An
// empty text gives none, yet "\r\n" alone gives one empty piece.
TEST(SplitLines, CutsAtCrLfPairsOnly)
{
    const struct
    {
        QString text;
        QStringList pieces;
    } cases[] = {
        { QString(), {} },
        { QStringLiteral("\r\n"), { QString() } },
        { QStringLiteral("u1\r\n\r\nu2\r\n"), { QStringLiteral("u1"), QString(), QStringLiteral("u2") } },
        { QStringLiteral("u1\r\nu2"), { QStringLiteral("u1"), QStringLiteral("u2") } },
        { QStringLiteral("a\nb\rc"), { QStringLiteral("a\nb\rc") } }, // lone LF and CR stay in
        { QStringLiteral("\r\n\r\n"), { QString(), QString() } },
        { QStringLiteral("中文\r\n图片"), { QStringLiteral("中文"), QStringLiteral("图片") } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.pieces) << c.text.toStdString();
}

// The comparison is case-sensitive with no trimming, so "jpg" passes while "JPG" and "jpg " fail.
TEST(IntakeRules, ExtensionsAreComparedByteForByte)
{
    for (const char* ok : { "jpg", "bmp", "png", "gif", "webp", "jpeg" })
        EXPECT_TRUE(IsAcceptedExtension(QString::fromLatin1(ok))) << ok;
    for (const char* refused : { "JPG", "Png", "tif", "", "jpg ", "txt" })
        EXPECT_FALSE(IsAcceptedExtension(QString::fromLatin1(refused))) << refused;

    // The extension is the text after the last dot in the whole path, keeping its case; a dot in a
    // folder name does not count when the file name has its own.
    EXPECT_EQ(ExtensionOf(QStringLiteral("/tmp/a.b/photo.JPG")), QStringLiteral("JPG"));
    EXPECT_EQ(ExtensionOf(QStringLiteral("/tmp/a.tar.gz")), QStringLiteral("gz"));
    // Without a dot the whole path counts, which is never an accepted extension.
    EXPECT_EQ(ExtensionOf(QStringLiteral("/tmp/README")), QStringLiteral("/tmp/README"));
    EXPECT_EQ(ExtensionOf(QStringLiteral("/tmp/x.")), QString());
}

TEST(IntakeRules, FileNameIsTheTextAfterTheLastSeparator)
{
    // Paths come in in the system's own form (backslashes on Windows).
    const auto native = [](const char* path) { return QDir::toNativeSeparators(QString::fromUtf8(path)); };
    EXPECT_EQ(FileNameOf(native("/home/u/图 片/a b.png")), QStringLiteral("a b.png"));
    EXPECT_EQ(FileNameOf(QStringLiteral("plain.png")), QStringLiteral("plain.png"));
    // A path that ends in a separator yields an empty name.
    EXPECT_EQ(FileNameOf(native("/dir/")), QString());
    // Either slash on Windows: a later copy's arguments or the API may hand "C:/x/a.png".
    EXPECT_EQ(FileNameOf(QStringLiteral("/home/u/a.png")), QStringLiteral("a.png"));
}

TEST(FailureReason, NamesWhatWentWrongInTheUsersWords)
{
    // Builds an outcome with a fixed host; only the resolve failure puts the host into its text.
    const auto outcome = [](HttpFailure failure, ConnectFailure connect, int status) {
        RequestOutcome o;
        o.failure = failure;
        o.connectFailure = connect;
        o.status = status;
        o.host = "sm.example";
        return o;
    };
    // The failure kind decides the text before the status does: Receive with status 200 still
    // reads as a broken connection. With no failure, a status other than 200 names its code, and
    // 200 means the reply held no link.
    const struct
    {
        RequestOutcome outcome;
        const char* reason;
    } cases[] = {
        { outcome(HttpFailure::Connect, ConnectFailure::Resolve, 0), "无法解析主机 sm.example" },
        { outcome(HttpFailure::Connect, ConnectFailure::Refused, 0), "连接被拒绝" },
        { outcome(HttpFailure::Connect, ConnectFailure::Certificate, 0), "证书无效" },
        { outcome(HttpFailure::Timeout, ConnectFailure::None, 0), "连接超时" },
        { outcome(HttpFailure::Receive, ConnectFailure::None, 200), "连接中断" },
        { outcome(HttpFailure::None, ConnectFailure::None, 502), "服务器返回 HTTP 502" },
        { outcome(HttpFailure::None, ConnectFailure::None, 200), "服务器的回复中没有图片地址" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureReason(c.outcome), QString::fromUtf8(c.reason)) << c.reason;
}

// Records what a selection does to the two views, in order.
class SelectionRecorder final : public SelectionView
{
public:
    void SetHostMark(HostKind host, bool on) override { Log("mark", HostKey(host), on); }
    void SetHostButton(HostKind host, bool checked) override { Log("radio", HostKey(host), checked); }
    void SetFormatMark(LinkFormat format, bool on) override { Log("mark", FormatKey(format), on); }
    void SetFormatButton(LinkFormat format, bool checked) override { Log("radio", FormatKey(format), checked); }

    void Log(const char* what, const QString& key, bool on)
    {
        calls.append(QString::fromLatin1(what) + u' ' + key + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
    }
    QStringList calls;
};

class Selection : public ::testing::Test
{
protected:
    SettingsFolder Folder() const { return SettingsFolder(m_dir.path()); }
    // Reads the raw settings file decoded as GBK, or empty when it cannot be opened.
    QString FileText() const
    {
        QFile file(Folder().FilePath());
        return file.open(QIODevice::ReadOnly) ? GbkDecode(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    SelectionRecorder m_view;
};

TEST_F(Selection, UbbFromTheMenuWritesFirstThenMovesTheMarkAndTheButton)
{
    Select(LinkFormat::Ubb, SelectionSource::MenuItem, m_view, Folder());
    // All three marks change before any radio button, and every member of the group is set, the
    // chosen one on and the others off.
    EXPECT_EQ(m_view.calls,
        QStringList({ "mark 纯链接 off", "mark HTML off", "mark UBB on", "radio 纯链接 off", "radio HTML off",
            "radio UBB on" }));
    EXPECT_EQ(Folder().ReadSetting(kFormatSection, QStringLiteral("纯链接")), kOff);
    EXPECT_EQ(Folder().ReadSetting(kFormatSection, QStringLiteral("HTML")), kOff);
    EXPECT_EQ(Folder().ReadSetting(kFormatSection, QStringLiteral("UBB")), kOn);
    // A format choice writes only the format section; the host key reads as empty.
    EXPECT_EQ(Folder().ReadSetting(kHostSection, HostKey(HostKind::Sinaimg)), QString()); // other group untouched
}

TEST_F(Selection, BothPlacesEndInTheSameStateAndRewriteTheSameChoice)
{
    Select(HostKind::SM, SelectionSource::RadioButton, m_view, Folder());
    const QString once = FileText();
    // Choosing the same host again from the menu leaves the file byte for byte as the radio button
    // wrote it.
    Select(HostKind::SM, SelectionSource::MenuItem, m_view, Folder());
    EXPECT_EQ(FileText(), once);
    // The keys sit in their fixed order, one section, the member on and the others off.
    EXPECT_EQ(once,
        QStringLiteral("[图床选择]\r\n偷揉图床=关闭\r\n") + HostKey(HostKind::SM) + QStringLiteral("=开启\r\n")
            + HostKey(HostKind::Upload) + QStringLiteral("=关闭\r\n"));
    // Both sources make the same six view calls in the same order.
    EXPECT_EQ(m_view.calls.mid(0, 6), m_view.calls.mid(6, 6));
}

// A choice made where the settings cannot be written still shows.
TEST_F(Selection, AFailedWriteStillMovesTheControls)
{
    QFile blocker(m_dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder cannot be made beneath a regular file, so the write fails.
    const SettingsFolder unwritable(blocker.fileName()); // a file where the folder should be
    Select(HostKind::Upload, SelectionSource::RadioButton, m_view, unwritable);
    EXPECT_TRUE(m_view.calls.contains(QStringLiteral("radio ") + HostKey(HostKind::Upload) + QStringLiteral(" on")));
    // The controls moved, but nothing was stored.
    EXPECT_EQ(unwritable.ReadSetting(kHostSection, HostKey(HostKind::Upload)), QString());
}

} // namespace
} // namespace skysail
