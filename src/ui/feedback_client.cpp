#include "ui/feedback_client.h"

#include "services/endpoints.h"
#include "web/http_api_request.h"
#include "web/http_object_request.h"
#include "web/regex_matcher.h"
#include "web/text_utils.h"

namespace skysail {
namespace {

// The fixed fields. The sender fields must be filled in for the server to take the form;
// they hold values that name nobody: a documentation address, an example.com mailbox.
const QString kToken = QStringLiteral("3f7d0c52b8a6e19f04d7c2b5a8e6f130");
const QString kSenderIp = QStringLiteral("192.0.2.1");
const QString kSenderName = QStringLiteral("%E7%A4%BA%E4%BE%8B%E7%94%A8%E6%88%B7"); // 示例用户
const QString kSenderTel = QStringLiteral("13000000000");
const QString kSenderMail = QStringLiteral("feedback%40example.com");
const QString kSenderQq = QStringLiteral("100000000");
const QString kTitlePrefix = QStringLiteral("%E4%BA%91%E5%B8%86%E5%BF%AB%E8%B4%B4v1.1%2F"); // 云帆快贴v1.1/

// The character set a page names in a meta tag within its first 1024 bytes, as the client
// looks for it.
QString DeclaredCharset(const QByteArray& body)
{
    const qsizetype zero = body.indexOf('\0');
    const QByteArray head = (zero < 0 ? body : body.left(zero)).left(1024);
    RegexMatcher matcher;
    if (!matcher.RunPattern(QStringLiteral("<meta.+?charset=[^\\w]?([-\\w]+)"), QString::fromLatin1(head)))
        return {};
    return matcher.GetSubMatch(1, 1);
}

} // namespace

QString FeedbackFormBody(const QString& text, const QString& captchaAnswer)
{
    QString windowsText = text;
    windowsText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    const QString encoded = PercentEncode(windowsText);
    return QStringLiteral("b_yzcode=") + kToken + QStringLiteral("&b_ip=") + kSenderIp
        + QStringLiteral("&type_id=1&b_title=") + kTitlePrefix + encoded + QStringLiteral("&b_content=") + encoded
        + QStringLiteral("&b_name=") + kSenderName + QStringLiteral("&b_tel=") + kSenderTel + QStringLiteral("&b_mail=")
        + kSenderMail + QStringLiteral("&b_qq=") + kSenderQq + QStringLiteral("&checkcode=") + captchaAnswer;
}

QString FeedbackAnswer(const QString& pageText, const QByteArray& body)
{
    // A page that names its character set was read in it already (GBK ones included); one
    // that names none comes from the server as UTF-8. Reading either a second time would
    // garble the answer.
    QString page = pageText;
    if (DeclaredCharset(body).isEmpty()) {
        const qsizetype zero = body.indexOf('\0');
        page = QString::fromUtf8(zero < 0 ? body : body.left(zero));
    }
    const QString answer = TextBetween(page, QStringLiteral("alert('"), QStringLiteral("')"));
    return answer.size() <= kMaxAnswerLength ? answer : answer.left(kMaxAnswerLength) + QStringLiteral("…");
}

QString FeedbackFailureText(const RequestOutcome& outcome)
{
    switch (outcome.failure) {
    case HttpFailure::None:
    case HttpFailure::Cancelled:
        return {};
    case HttpFailure::TooLarge:
    case HttpFailure::BadReply:
        return kFeedbackReplyBroken;
    case HttpFailure::Receive:
        // Cut off in the middle of a reply that did arrive: the server is there.
        return outcome.status != 0 ? kFeedbackReplyBroken : kFeedbackServerUnreachable;
    case HttpFailure::BadUrl:
    case HttpFailure::Setup:
    case HttpFailure::Connect:
    case HttpFailure::Send:
    case HttpFailure::Timeout:
        break;
    }
    return kFeedbackServerUnreachable;
}

CaptchaReply FetchCaptcha(const QString& feedbackRoot, int timeoutSeconds, std::shared_ptr<const CancelToken> cancel)
{
    CaptchaReply reply;
    // No outcome at all: not even a request object could be had.
    reply.outcome.failure = HttpFailure::Setup;
    reply.picture = HttpObjectRequest(FeedbackCaptchaUrl(feedbackRoot),
        { .returnedCookies = &reply.cookies,
            .timeoutSeconds = timeoutSeconds,
            .cancel = std::move(cancel),
            .onOutcome = [&reply](const RequestOutcome& outcome) { reply.outcome = outcome; } });
    return reply;
}

SubmissionReply SubmitFeedback(const QString& feedbackRoot, const QString& formBody, const QString& cookies,
    int timeoutSeconds, std::shared_ptr<const CancelToken> cancel)
{
    SubmissionReply reply;
    reply.cookies = cookies;
    reply.outcome.failure = HttpFailure::Setup; // replaced once a request is made
    QByteArray body;
    const QString page = HttpApiRequest(FeedbackSubmitUrl(feedbackRoot),
        { .method = 1,
            .postText = formBody,
            .cookies = &reply.cookies,
            .timeoutSeconds = timeoutSeconds,
            .body = &body,
            .cancel = std::move(cancel),
            .onOutcome = [&reply](const RequestOutcome& outcome) { reply.outcome = outcome; } });
    // A failed request leaves the page empty, and with it the answer.
    reply.answer = page.isEmpty() ? QString() : FeedbackAnswer(page, body);
    return reply;
}

} // namespace skysail
