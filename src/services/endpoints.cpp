/*
 * Supplies the build-time service addresses as an Endpoints table and derives the feedback
 * server's two addresses from its host setting. FeedbackRoot normalises the host once, and the
 * captcha and submit builders only append their paths to that root.
 */
#include "services/endpoints.h"

#include "skysail/build_config.h"

namespace skysail {

QString SmDomain()
{
    return QStringLiteral(SKYSAIL_SM_DOMAIN);
}

QString UploadDomain()
{
    return QStringLiteral(SKYSAIL_UPLOAD_DOMAIN);
}

QString FeedbackRoot(const Endpoints& endpoints)
{
    if (endpoints.feedbackHost.isEmpty())
        return {}; // no server: every feedback request fails as one to nowhere
    QString root = endpoints.feedbackHost.contains(QLatin1String("://"))
        ? endpoints.feedbackHost
        : QStringLiteral("http://") + endpoints.feedbackHost;
    // Every trailing slash is removed, so the appended paths, which start with "/", never double
    // it.
    while (root.endsWith(u'/'))
        root.chop(1);
    return root;
}

QString FeedbackCaptchaUrl(const QString& feedbackRoot)
{
    return feedbackRoot + QStringLiteral("/code.php?act=yes");
}

QString FeedbackSubmitUrl(const QString& feedbackRoot)
{
    return feedbackRoot + QStringLiteral("/add_do.php");
}

Endpoints DefaultEndpoints()
{
    Endpoints endpoints;
    endpoints.sinaimgHostListUrl = QStringLiteral(SKYSAIL_SINAIMG_HOST_LIST_URL);
    endpoints.sinaimgUploadPort = SKYSAIL_SINAIMG_UPLOAD_PORT;
    endpoints.sinaimgImageHost = QStringLiteral(SKYSAIL_SINAIMG_IMAGE_HOST);
    endpoints.sinaimgSiteRoot = QStringLiteral(SKYSAIL_SINAIMG_SITE_ROOT);
    endpoints.smUploadUrl = QStringLiteral(SKYSAIL_SM_UPLOAD_URL);
    endpoints.smSiteRoot = QStringLiteral(SKYSAIL_SM_SITE_ROOT);
    endpoints.uploadUrl = QStringLiteral(SKYSAIL_UPLOAD_URL);
    endpoints.uploadSiteHost = QStringLiteral(SKYSAIL_UPLOAD_SITE_HOST);
    endpoints.uploadSiteRoot = QStringLiteral(SKYSAIL_UPLOAD_SITE_ROOT);
    // The whole base address, scheme included: an https server stays https.
    endpoints.feedbackHost = QStringLiteral(SKYSAIL_FEEDBACK_URL);
    // The display names come from the same build values as the settings keys.
    endpoints.smDomain = SmDomain();
    endpoints.uploadDomain = UploadDomain();
    return endpoints;
}

} // namespace skysail
