#pragma once

#include "web/http_core.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace skysail {

// The feedback server's protocol: a captcha picture whose reply sets the visit's cookies,
// then the feedback form posted with those cookies. Both requests block their thread; the
// feedback window runs them off the UI thread.

// The feedback box shows this while nothing was typed; it is sent like any other text.
inline const QString kFeedbackPlaceholder = QStringLiteral("请输入反馈内容");

// The form body, field by field: the fixed token and sender fields, the title (product name,
// "v1.1/" and the text) and the content, percent-encoded UTF-8, and the captcha answer as
// typed. Line breaks of the text go out as CR LF, as a Windows edit box gives them.
QString FeedbackFormBody(const QString& text, const QString& captchaAnswer);

// The server's one-line answer: what a page says between "alert('" and "')" (the marker in
// any case), empty when it says nothing of the kind; clipped to kMaxAnswerLength characters
// and "…", since the window shows it in a one-line label. The page is UTF-8 unless it declares a
// character set of its own: `pageText` is the page as the client read it (in the declared
// set, or as GBK), `body` its raw bytes.
QString FeedbackAnswer(const QString& pageText, const QByteArray& body);
inline constexpr qsizetype kMaxAnswerLength = 200;

struct CaptchaReply
{
    QByteArray picture; // the reply body; empty when the request failed
    QString cookies; // what the reply set; empty when nothing, or when it failed
    RequestOutcome outcome;
};

// timeoutSeconds 0 leaves each client its own default.
CaptchaReply FetchCaptcha(
    const QString& feedbackRoot, int timeoutSeconds = 0, std::shared_ptr<const CancelToken> cancel = {});

struct SubmissionReply
{
    QString answer; // FeedbackAnswer of the reply; empty when the request failed
    QString cookies; // the cookies sent, merged with those the reply set
    RequestOutcome outcome;
};

// What the window says when a request to the feedback server brought no reply it can use;
// empty for a reply that came (its answer, or the lack of one, speaks for itself) and for a
// request the window itself cancelled.
QString FeedbackFailureText(const RequestOutcome& outcome);
inline const QString kFeedbackServerUnreachable = QStringLiteral("无法连接反馈服务器");
inline const QString kFeedbackReplyBroken = QStringLiteral("反馈服务器回复有误");

SubmissionReply SubmitFeedback(const QString& feedbackRoot, const QString& formBody, const QString& cookies,
    int timeoutSeconds = 0, std::shared_ptr<const CancelToken> cancel = {});

} // namespace skysail
