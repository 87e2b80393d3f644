/*
 * Writes and reads the message that a later copy of the program sends the running one.
 * EncodeHandOver builds the payload first, so its size can be checked, then puts the magic and the
 * big-endian payload length before it. DecodeHandOver judges the bytes received so far: it refuses
 * a wrong start at once, waits while a good start is incomplete, and passes a complete payload to
 * ReadPayload. ReadPayload walks it with a Reader, every read of which is checked against what is
 * left. IsHandOverPathWellFormed guards each decoded path and is also the first half of
 * IsHandOverPathSound, which adds a disk check.
 */
#include "upload/hand_over_message.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace skysail {

namespace {

// The last byte is the format version, so a message of any other version fails the magic
// comparison and is Malformed.
constexpr char kMagic[8] = { 'S', 'K', 'Y', 'S', 'A', 'I', 'L', 0x01 };

void AppendU32(QByteArray& bytes, quint32 value)
{
    char big[4];
    qToBigEndian(value, big);
    bytes.append(big, 4);
}

// Reads forward through the payload; every read is checked against what is left.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    { }

    std::optional<quint32> U32()
    {
        // Comparing against what is left, rather than adding 4 to m_at, keeps the test itself from
        // overflowing.
        if (m_bytes.size() - m_at < 4)
            return std::nullopt;
        const quint32 value = qFromBigEndian<quint32>(m_bytes.data() + m_at);
        m_at += 4;
        return value;
    }
    std::optional<quint8> U8()
    {
        if (m_at >= m_bytes.size())
            return std::nullopt;
        return static_cast<quint8>(m_bytes[m_at++]);
    }
    std::optional<QByteArrayView> Bytes(qsizetype count)
    {
        if (count < 0 || m_bytes.size() - m_at < count)
            return std::nullopt;
        const QByteArrayView piece = m_bytes.sliced(m_at, count);
        m_at += count;
        return piece;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// With hasError checked, any invalid sequence refuses the whole path instead of keeping it with
// replacement characters.
std::optional<QString> StrictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<HandOverRequest> ReadPayload(QByteArrayView payload)
{
    Reader reader(payload);
    // Both header fields are read before either is checked, so a payload shorter than five bytes
    // is refused here.
    const std::optional<quint8> kind = reader.U8();
    const std::optional<quint32> count = reader.U32();
    if (!kind || !count)
        return std::nullopt;
    HandOverRequest request;
    switch (*kind) {
    case static_cast<quint8>(HandOverRequest::Kind::OpenFiles):
        // The count is bounded before the loop, so a forged count near four billion never drives
        // it. Files need 1 to 1000 paths; the clipboard needs exactly 0.
        if (*count < 1 || *count > kHandOverMaxPaths)
            return std::nullopt;
        request.kind = HandOverRequest::Kind::OpenFiles;
        break;
    case static_cast<quint8>(HandOverRequest::Kind::UploadClipboard):
        if (*count != 0)
            return std::nullopt;
        request.kind = HandOverRequest::Kind::UploadClipboard;
        break;
    default:
        return std::nullopt;
    }
    for (quint32 i = 0; i < *count; ++i) {
        const std::optional<quint32> length = reader.U32();
        // Each length is bounded before any bytes are taken, and a zero length is refused just as
        // the encoder refuses an empty path.
        if (!length || *length < 1 || *length > kHandOverMaxPathBytes)
            return std::nullopt;
        const std::optional<QByteArrayView> bytes = reader.Bytes(static_cast<qsizetype>(*length));
        if (!bytes)
            return std::nullopt;
        std::optional<QString> path = StrictUtf8(*bytes);
        if (!path || !IsHandOverPathWellFormed(*path))
            return std::nullopt;
        request.paths.append(std::move(*path));
    }
    // The payload must be used up exactly; bytes after the last path make the whole message
    // Malformed.
    if (!reader.AtEnd())
        return std::nullopt;
    return request;
}

} // namespace

QByteArray EncodeHandOver(const HandOverRequest& request)
{
    QByteArray payload;
    payload.append(static_cast<char>(request.kind));
    const bool files = request.kind == HandOverRequest::Kind::OpenFiles;
    const QStringList none;
    // A clipboard request's paths are ignored and a count of 0 is written, so the decoder's rule
    // holds whatever the caller left in paths.
    const QStringList& paths = files ? request.paths : none;
    if (files && (paths.isEmpty() || paths.size() > kHandOverMaxPaths))
        return {};
    AppendU32(payload, static_cast<quint32>(paths.size()));
    for (const QString& path : paths) {
        const QByteArray bytes = path.toUtf8();
        if (bytes.isEmpty() || bytes.size() > kHandOverMaxPathBytes)
            return {};
        AppendU32(payload, static_cast<quint32>(bytes.size()));
        payload.append(bytes);
    }
    // The per-path bounds alone allow 5 + 1000 × (4 + 4096) = 4,100,005 bytes, more than the 1 MiB
    // limit, so the total is checked as well.
    if (payload.size() > kHandOverMaxPayload)
        return {};
    // The 8 bytes of magic plus the 4-byte length make up the 12 bytes of kHandOverHeaderBytes.
    QByteArray message(kMagic, sizeof kMagic);
    AppendU32(message, static_cast<quint32>(payload.size()));
    message.append(payload);
    return message;
}

HandOverDecoding DecodeHandOver(const QByteArray& received)
{
    using Status = HandOverDecoding::Status;
    // A wrong start is refused at its first byte, not after the sender's deadline.
    const qsizetype magicSeen = std::min<qsizetype>(received.size(), sizeof kMagic);
    // Only as many bytes as have arrived are compared: "SKY" passes and waits for more, while
    // "SKX" is Malformed at once. Empty input compares zero bytes and goes on to NeedMore.
    if (std::memcmp(received.constData(), kMagic, static_cast<size_t>(magicSeen)) != 0)
        return { Status::Malformed, std::nullopt };
    if (received.size() < kHandOverHeaderBytes)
        return { Status::NeedMore, std::nullopt };
    const quint32 length = qFromBigEndian<quint32>(received.constData() + sizeof kMagic);
    // The length is bounded before the expected size is worked out, so a huge length is refused at
    // once rather than waited for.
    if (length > kHandOverMaxPayload)
        return { Status::Malformed, std::nullopt };
    const qsizetype whole = kHandOverHeaderBytes + static_cast<qsizetype>(length);
    if (received.size() < whole)
        return { Status::NeedMore, std::nullopt };
    // Anything after the one message makes the input Malformed: a connection carries a single
    // request.
    if (received.size() > whole)
        return { Status::Malformed, std::nullopt };
    std::optional<HandOverRequest> request = ReadPayload(QByteArrayView(received).sliced(kHandOverHeaderBytes));
    if (!request)
        return { Status::Malformed, std::nullopt };
    return { Status::Done, std::move(request) };
}

bool IsHandOverPathWellFormed(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    for (const QChar c : path) {
        const char16_t code = c.unicode();
        // C0, DEL and C1: no file the user picked has them, and they would reach the window
        // title and the file list.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return false;
    }
    return true;
}

bool IsHandOverPathSound(const QString& path)
{
    return IsHandOverPathWellFormed(path) && QFileInfo(path).isFile();
}

} // namespace skysail
