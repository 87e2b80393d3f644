/*
 * Sends a small generated PNG to one service through UploadEntry, the same call a pass makes, and
 * returns the row it produces. The picture is first written to a temporary file. A CheckContext
 * then gives the client plain http, an empty watermark and no failed badge, along with the
 * caller's cancel token and shorter timeouts.
 */
#include "upload/service_check.h"

#include "services/service_context.h"
#include "upload/entry_upload.h"
#include "upload/failure_text.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryFile>

namespace skysail {
namespace {

class CheckContext final : public ServiceContext
{
public:
    explicit CheckContext(std::shared_ptr<const CancelToken> cancel)
        : m_cancel(std::move(cancel))
    { }

    bool HttpsChecked() override { return false; }
    WatermarkSnapshot Watermark() override { return {}; }
    void ShowFailedBadge() override { }
    InetRequestControl RequestControl() override
    {
        // Someone waits at the window for the answer: a dead server is reported sooner than
        // in a pass.
        InetRequestControl control;
        control.cancel = m_cancel;
        control.connectTimeout = std::chrono::milliseconds(15000);
        control.stallTimeout = std::chrono::seconds(30);
        return control;
    }

private:
    std::shared_ptr<const CancelToken> m_cancel;
};

} // namespace

QByteArray TestPicture()
{
    // A 16 by 16 gradient: red rises 12 per column (40 to 220), green rises 8 per row (110 to 230)
    // and blue stays 200, so every channel stays within 255.
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + x * 12, 110 + y * 8, 200));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QString SendTestPicture(HostKind host, const Endpoints& endpoints, std::shared_ptr<const CancelToken> cancel)
{
    // The pass uploads files; so does this, to go the whole way a pass goes.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/skysail-check-XXXXXX.png"));
    const QByteArray picture = TestPicture();
    // A failed open, a short write or a failed flush returns a failure row without uploading; the
    // flush puts the bytes in the file before UploadEntry reads it by name.
    if (!file.open() || file.write(picture) != picture.size() || !file.flush())
        return kUploadFailedPrefix + QStringLiteral("无法写出测试图片");
    CheckContext context(std::move(cancel));
    return UploadEntry(host, file.fileName(), false, context, endpoints);
}

} // namespace skysail
