#include "upload/entry_upload.h"

#include "platform/regular_file_qt.h"
#include "services/image_services.h"
#include "services/picture_reader.h"
#include "upload/failure_text.h"
#include "web/http_object_request.h"

#include <optional>

namespace skysail {
namespace {

// The caller's context, with every request's outcome noted on the way: the first failed
// one explains an empty result best (a relay that refused says more than the upload to
// nowhere that followed it).
class NotingContext final : public ServiceContext
{
public:
    explicit NotingContext(ServiceContext& inner)
        : m_inner(inner)
    { }

    bool HttpsChecked() override { return m_inner.HttpsChecked(); }
    WatermarkSnapshot Watermark() override { return m_inner.Watermark(); }
    void ShowFailedBadge() override { m_inner.ShowFailedBadge(); }
    InetRequestControl RequestControl() override
    {
        InetRequestControl control = m_inner.RequestControl();
        control.onOutcome = [this, next = control.onOutcome](const RequestOutcome& outcome) {
            m_last = outcome;
            if (outcome.Failed() && !m_firstFailure)
                m_firstFailure = outcome;
            if (next)
                next(outcome);
        };
        return control;
    }

    RequestOutcome Explanation() const { return m_firstFailure.value_or(m_last.value_or(RequestOutcome {})); }

private:
    ServiceContext& m_inner;
    std::optional<RequestOutcome> m_firstFailure;
    std::optional<RequestOutcome> m_last;
};

QString Upload(HostKind host, QByteArray& image, ServiceContext& context, const Endpoints& endpoints)
{
    switch (host) {
    case HostKind::Sinaimg:
        return UploadToSinaimg(image, context, endpoints);
    case HostKind::SM:
        return UploadToSm(image, context, endpoints);
    case HostKind::Upload:
        return UploadToUpload(image, context, endpoints);
    }
    return {};
}

} // namespace

QString UploadEntry(HostKind host, const QString& entry, bool network, ServiceContext& context,
    const Endpoints& endpoints, QByteArray* uploaded)
{
    // Nothing is fetched or sent for a service whose address the services file got wrong.
    if (const QString& invalid = endpoints.InvalidKey(host); !invalid.isEmpty())
        return InvalidAddressText(invalid);
    QByteArray image;
    const std::shared_ptr<const CancelToken> cancel = context.RequestControl().cancel;
    if (network) {
        // Anything but a 2xx reply has no image in it: its body (an error or redirect page)
        // must not end up on a public image service.
        std::optional<RequestOutcome> outcome;
        image = HttpObjectRequest(entry,
            { .noRedirect = true,
                .cancel = cancel,
                .onOutcome = [&outcome](const RequestOutcome& o) { outcome = o; },
                .maxBodyBytes = kMaxPictureReplyBytes });
        if (!outcome || outcome->Failed()) {
            RequestOutcome failed;
            failed.failure = HttpFailure::Setup;
            failed = outcome.value_or(failed);
            if (failed.failure == HttpFailure::None)
                return kDownloadFailedPrefix + QStringLiteral("HTTP ") + QString::number(failed.status);
            return kDownloadFailedPrefix + FailureReason(failed);
        }
        // An address dragged from a page may name a router's page or a local service: only
        // a picture is posted to a public host.
        if (PictureFormat(image).isEmpty())
            return kDownloadFailedPrefix + kNotAPictureReason;
    } else {
        // A FIFO, a device or a folder reads as unreadable, at once; a stopped pass stops
        // reading within a mebibyte.
        FileReadStatus status = FileReadStatus::Ok;
        qint64 size = 0;
        image = ReadRegularFile(
            entry, kMaxUploadFileBytes, &status, &size, [&cancel] { return cancel && cancel->IsCancelled(); });
        if (status == FileReadStatus::TooLarge)
            return kUploadFailedPrefix + FileTooLargeReason(size);
        if (status == FileReadStatus::Cancelled) {
            RequestOutcome stopped;
            stopped.failure = HttpFailure::Cancelled;
            return kUploadFailedPrefix + FailureReason(stopped);
        }
    }

    NotingContext noting(context);
    const QString text = Upload(host, image, noting, endpoints);
    if (uploaded != nullptr)
        *uploaded = image;
    if (!text.isEmpty())
        return text;
    // The client got nothing it could show: say why, rather than leave an empty row that
    // would pass for a success.
    return kUploadFailedPrefix + FailureReason(noting.Explanation());
}

} // namespace skysail
