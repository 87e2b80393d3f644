#pragma once

#include "web/http_core.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QImage;
class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace skysail {

class FeedbackCookies;

// The feedback window: a frameless dialog that fetches a captcha from the feedback server,
// takes a message and the captcha answer, posts the feedback form and shows the server's
// one-line answer. Open it with exec() (one window per opening: each loads a new captcha).
//
// Neither request blocks the UI thread: each runs on a thread of its own and its result is
// applied on the UI thread when it arrives. The latest captcha wins (an older one still on
// its way is cancelled and dropped); while a submission runs, the submit button ignores
// clicks. Closing the window cancels what is still running and never waits for the network;
// nothing arrives for a window that is gone. When the server cannot be reached, or its captcha
// is no picture or too large to decode (it comes over plain http: anyone on the way can
// send one), the hint says so.
class FeedbackWindow : public QDialog
{
    Q_OBJECT

public:
    FeedbackWindow(const QString& feedbackServerRoot, FeedbackCookies& cookies, QWidget* parent = nullptr);
    ~FeedbackWindow() override;

    // The time each request may take, in seconds (1 or more); 0, the default, leaves each
    // client its own. Applies to requests started afterwards.
    void SetTimeoutSeconds(int seconds) { m_timeoutSeconds = seconds; }
    bool SubmissionRunning() const { return m_submitting; }

    void done(int result) override;

signals:
    // A captcha reply (or its failure) was applied: picture and cookies replaced.
    void CaptchaApplied();
    // A submission ended and its answer is in the hint.
    void SubmissionFinished(const QString& answer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Guard;
    struct Job
    {
        std::thread thread;
        std::shared_ptr<CancelToken> cancel;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void BuildControls();
    void LoadCaptcha();
    void Submit();
    // `problem`: why there is no picture, said in the hint; empty when it came.
    void ApplyCaptcha(quint64 generation, const QImage& picture, const QString& cookies, const QString& problem);
    void FinishSubmission(const QString& answer, const QString& cookies);
    // Runs work on a thread of its own; the function it returns is then run on the UI thread,
    // unless the window is gone by then.
    void StartJob(std::shared_ptr<CancelToken> cancel, std::function<std::function<void()>()> work);
    void ReapFinishedJobs();

    const QString m_root;
    FeedbackCookies& m_cookies;
    int m_timeoutSeconds = 0;
    bool m_submitting = false;
    quint64 m_captchaGeneration = 0; // which captcha request is the latest
    bool m_hintShowsCaptchaProblem = false;
    std::shared_ptr<CancelToken> m_captchaCancel;
    std::shared_ptr<Guard> m_guard;
    std::vector<Job> m_jobs;

    QLabel* m_background = nullptr;
    QToolButton* m_closeButton = nullptr;
    QPlainTextEdit* m_textBox = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_captcha = nullptr;
    QLineEdit* m_answerBox = nullptr;
    QPushButton* m_submitButton = nullptr;
};

inline const QString kFeedbackHintStart = QStringLiteral("请输入验证码后再提交。");
// A captcha reply that is no picture, or one too large to show.
inline const QString kCaptchaBroken = QStringLiteral("验证码图片有误");
inline const QString kCaptchaTooLarge = QStringLiteral("验证码图片过大");

} // namespace skysail
