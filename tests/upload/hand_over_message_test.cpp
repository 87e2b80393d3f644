/*
 * Tests the hand-over wire format, in which EncodeHandOver builds a message and DecodeHandOver
 * returns a status (Done, NeedMore or Malformed) with an optional request. The helpers rebuild the
 * format by hand: an eight-byte tag whose last byte is the version, a big-endian 32-bit payload
 * length, then a payload. The payload holds a kind byte, a path count and length-prefixed UTF-8
 * paths. The tests check round trips, that every truncated message is still awaited, that bad
 * input is refused, that the encoder refuses requests past the bounds, and which filesystem
 * entries IsHandOverPathSound accepts.
 */
#include "upload/hand_over_message.h"

#include "support/qt_printers.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace skysail {
namespace {

using Status = HandOverDecoding::Status;

// Writes the value most significant byte first, so 1 becomes 00 00 00 01.
QByteArray U32(quint32 value)
{
    char big[4];
    qToBigEndian(value, big);
    return QByteArray(big, 4);
}

// A message with its length worked out from the payload.
QByteArray Message(const QByteArray& payload)
{
    // The tag ends in version 1, and the length counts only the payload bytes.
    return QByteArray("SKYSAIL\x01", 8) + U32(static_cast<quint32>(payload.size())) + payload;
}

// The prefix counts UTF-8 bytes, not characters, so a path with Chinese text has a longer prefix
// than its character count.
QByteArray Path(const QByteArray& utf8)
{
    return U32(static_cast<quint32>(utf8.size())) + utf8;
}

TEST(HandOverMessage, RequestsGoAcrossAsTheyWere)
{
    const HandOverRequest requests[] = {
        { HandOverRequest::Kind::OpenFiles, { "/home/林/图片/a.png" } },
        { HandOverRequest::Kind::OpenFiles, { "/a b.jpg", "/c/d.gif", "/e.webp" } },
        { HandOverRequest::Kind::UploadClipboard, {} },
    };
    for (const HandOverRequest& request : requests) {
        const QByteArray message = EncodeHandOver(request);
        ASSERT_FALSE(message.isEmpty());
        const HandOverDecoding decoded = DecodeHandOver(message);
        ASSERT_EQ(decoded.status, Status::Done);
        EXPECT_EQ(*decoded.request, request);
        // Every shorter start is a good start, waiting for more.
        for (qsizetype length = 0; length < message.size(); ++length)
            ASSERT_EQ(DecodeHandOver(message.first(length)).status, Status::NeedMore) << length;
    }
    // Fixes the exact layout: kind byte 1 for OpenFiles, a count of 1, then the path.
    EXPECT_EQ(EncodeHandOver({ HandOverRequest::Kind::OpenFiles, { "/a.png" } }),
        Message(QByteArray("\x01", 1) + U32(1) + Path("/a.png")));
}

TEST(HandOverMessage, MalformedMessagesAreRefused)
{
    // A valid one-path payload, reused so that some cases below are wrong only in what surrounds
    // it.
    const QByteArray one = QByteArray("\x01", 1) + U32(1) + Path("/a.png");
    // Unlike a true prefix, a byte that cannot begin the tag is refused at once. A header whose
    // length is past kHandOverMaxPayload is refused with no payload sent, rather than left
    // waiting. The path cases show that paths must be absolute, free of parent steps and control
    // characters, and strictly valid UTF-8.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        { "another protocol", "GET / HTTP/1.1\r\n" },
        { "a wrong first byte", "X" },
        { "another version", QByteArray("SKYSAIL\x02", 8) + U32(0) },
        { "a length past the bound", QByteArray("SKYSAIL\x01", 8) + U32(kHandOverMaxPayload + 1) },
        { "a length of four gigabytes", QByteArray("SKYSAIL\x01", 8) + U32(0xFFFFFFFF) },
        { "bytes after the message", Message(one) + "x" },
        { "an empty payload", Message({}) },
        { "an unknown kind", Message(QByteArray("\x03", 1) + U32(0)) },
        { "no files", Message(QByteArray("\x01", 1) + U32(0)) },
        { "too many files", Message(QByteArray("\x01", 1) + U32(kHandOverMaxPaths + 1)) },
        { "fewer files than counted", Message(QByteArray("\x01", 1) + U32(2) + Path("/a.png")) },
        { "more files than counted", Message(one + Path("/b.png")) },
        { "a clipboard with files", Message(QByteArray("\x02", 1) + U32(1) + Path("/a.png")) },
        { "an empty path", Message(QByteArray("\x01", 1) + U32(1) + U32(0)) },
        { "a path past the bound", Message(QByteArray("\x01", 1) + U32(1) + U32(kHandOverMaxPathBytes + 1)) },
        { "a path longer than the rest", Message(QByteArray("\x01", 1) + U32(1) + U32(100) + "/a.png") },
        { "a relative path", Message(QByteArray("\x01", 1) + U32(1) + Path("a.png")) },
        { "a parent path", Message(QByteArray("\x01", 1) + U32(1) + Path("../a.png")) },
        { "a line break", Message(QByteArray("\x01", 1) + U32(1) + Path("/a\n/b.png")) },
        { "a NUL", Message(QByteArray("\x01", 1) + U32(1) + Path(QByteArray("/a\0.png", 7))) },
        { "an escape", Message(QByteArray("\x01", 1) + U32(1) + Path("/a\x1b[2J.png")) },
        { "a C1 control", Message(QByteArray("\x01", 1) + U32(1) + Path("/a\xc2\x85.png")) },
        { "broken UTF-8", Message(QByteArray("\x01", 1) + U32(1) + Path("/a\xff.png")) },
        { "an overlong slash",
            Message(QByteArray("\x01", 1) + U32(1)
                + Path("\xc0\xaf"
                       "a.png")) },
        { "a lone surrogate", Message(QByteArray("\x01", 1) + U32(1) + Path("/a\xed\xa0\x80.png")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HandOverDecoding decoded = DecodeHandOver(c.bytes);
        EXPECT_EQ(decoded.status, Status::Malformed);
        EXPECT_FALSE(decoded.request.has_value());
    }
}

TEST(HandOverMessage, RequestsPastTheBoundsAreNotWritten)
{
    // With ASCII text, characters equal bytes: tooLong is one byte over kHandOverMaxPathBytes and
    // longest is exactly at it.
    const QString tooLong = u'/' + QString(kHandOverMaxPathBytes, u'a');
    const QString longest = u'/' + QString(kHandOverMaxPathBytes - 1, u'a');
    QStringList many;
    // The loop runs from 0 to kHandOverMaxPaths inclusive, giving one path too many.
    for (qsizetype i = 0; i <= kHandOverMaxPaths; ++i)
        many.append(QStringLiteral("/%1.png").arg(i));
    // The encoder returns an empty array rather than a message it could not send whole, and does
    // the same for no paths or a null path.
    EXPECT_TRUE(EncodeHandOver({ HandOverRequest::Kind::OpenFiles, { tooLong } }).isEmpty());
    EXPECT_TRUE(EncodeHandOver({ HandOverRequest::Kind::OpenFiles, many }).isEmpty());
    EXPECT_TRUE(EncodeHandOver({ HandOverRequest::Kind::OpenFiles, {} }).isEmpty());
    EXPECT_TRUE(EncodeHandOver({ HandOverRequest::Kind::OpenFiles, { QString() } }).isEmpty());
    // Dropping one path leaves exactly kHandOverMaxPaths, which still encodes and decodes in full.
    many.removeLast();
    const QByteArray most = EncodeHandOver({ HandOverRequest::Kind::OpenFiles, many });
    ASSERT_FALSE(most.isEmpty());
    EXPECT_EQ(DecodeHandOver(most).request->paths.size(), kHandOverMaxPaths);
    EXPECT_EQ(DecodeHandOver(EncodeHandOver({ HandOverRequest::Kind::OpenFiles, { longest } })).status, Status::Done);
}

TEST(HandOverMessage, OnlyRegularFilesAreSound)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.png"));
    // Opening for writing creates an empty file, which still counts as sound since only the kind
    // of entry matters.
    QFile(file).open(QIODevice::WriteOnly);
    const QString fifo = test::MakeNonRegularEntry(dir.path(), QStringLiteral("fifo.png"));
    ASSERT_FALSE(fifo.isEmpty());
    const QString link = dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(file, link));
    // A relative path is refused even though it names the same existing file that is sound in
    // absolute form.
    const struct
    {
        QString path;
        bool sound;
    } cases[] = {
        { file, true },
        { link, true }, // a link to a picture is the picture
        { dir.path(), false },
        { fifo, false },
        { dir.filePath(QStringLiteral("missing.png")), false },
        { QStringLiteral("/dev/zero"), false },
        { QDir(dir.path()).relativeFilePath(file), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHandOverPathSound(c.path), c.sound) << c.path.toStdString();
}

} // namespace
} // namespace skysail
