#include "ui/feedback_window.h"

#include "services/picture_reader.h"
#include "ui/feedback_client.h"
#include "ui/feedback_cookies.h"

#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

#include <mutex>

namespace skysail {
namespace {

// A captcha is a few thousand pixels; a megapixel is room for any real one and costs 4 MB at
// most. Its bytes are capped by the request already (a text reply's mebibyte).
constexpr PictureBudget kCaptchaBudget { 1'000'000, kMaxTextReplyBytes };

QString CaptchaProblem(PictureRefusal refusal)
{
    switch (refusal) {
    case PictureRefusal::None:
        return {};
    case PictureRefusal::TooLarge:
        return kCaptchaTooLarge;
    case PictureRefusal::Unreadable:
    case PictureRefusal::NotAPicture:
        break;
    }
    return kCaptchaBroken;
}

} // namespace

// What a worker needs to reach the window: the pointer, cleared under the mutex when the
// window goes, so that a result is either posted while the window still exists (and then
// dropped by Qt with the window) or not posted at all.
struct FeedbackWindow::Guard
{
    std::mutex mutex;
    FeedbackWindow* window = nullptr;
};

FeedbackWindow::FeedbackWindow(const QString& feedbackServerRoot, FeedbackCookies& cookies, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_root(feedbackServerRoot)
    , m_cookies(cookies)
    , m_guard(std::make_shared<Guard>())
{
    m_guard->window = this;
    BuildControls();
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    LoadCaptcha();
    m_hint->setText(kFeedbackHintStart);
}

FeedbackWindow::~FeedbackWindow()
{
    {
        std::lock_guard lock(m_guard->mutex);
        m_guard->window = nullptr;
    }
    // Cancelled transfers end within a moment, so this never waits on the network.
    for (Job& job : m_jobs)
        job.cancel->Cancel();
    for (Job& job : m_jobs) {
        if (job.thread.joinable())
            job.thread.join();
    }
}

void FeedbackWindow::BuildControls()
{
    setFixedSize(378, 248);

    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("图片框1"));
    m_background->setGeometry(0, 0, 378, 248);
    // Without a frame of its own the window needs an edge to stand out from what is behind.
    m_background->setStyleSheet(QStringLiteral("#图片框1 { background: white; border: 1px solid #9a9a9a; }"));
    m_background->installEventFilter(this);

    auto* heading = new QLabel(QStringLiteral("反馈"), m_background);
    heading->setObjectName(QStringLiteral("标签1"));
    heading->setGeometry(0, 0, 60, 32);
    heading->setAlignment(Qt::AlignCenter);
    QFont headingFont = heading->font();
    headingFont.setPointSize(12);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* rule = new QLabel(m_background);
    rule->setObjectName(QStringLiteral("图片框2"));
    rule->setGeometry(0, 31, 340, 1);
    rule->setStyleSheet(QStringLiteral("background: #c8c8c8;"));

    m_closeButton = new QToolButton(m_background);
    m_closeButton->setObjectName(QStringLiteral("关闭"));
    m_closeButton->setGeometry(347, 6, 24, 24);
    m_closeButton->setText(QStringLiteral("×"));
    m_closeButton->setAutoRaise(true);
    QFont closeFont = m_closeButton->font();
    closeFont.setPointSize(14);
    m_closeButton->setFont(closeFont);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    connect(m_closeButton, &QToolButton::clicked, this, &QDialog::close);

    m_textBox = new QPlainTextEdit(m_background);
    m_textBox->setObjectName(QStringLiteral("编辑框_反馈内容"));
    m_textBox->setGeometry(10, 38, 360, 160);
    m_textBox->setPlainText(kFeedbackPlaceholder);
    m_textBox->installEventFilter(this);

    m_hint = new QLabel(QStringLiteral("请输入验证码。"), m_background);
    m_hint->setObjectName(QStringLiteral("透明标签1"));
    m_hint->setGeometry(12, 217, 132, 24);
    m_hint->setAttribute(Qt::WA_TranslucentBackground);

    m_captcha = new QLabel(m_background);
    m_captcha->setObjectName(QStringLiteral("图片框_验证码"));
    m_captcha->setGeometry(152, 212, 67, 28);
    m_captcha->setAlignment(Qt::AlignCenter);
    m_captcha->setCursor(Qt::PointingHandCursor);
    m_captcha->installEventFilter(this);

    m_answerBox = new QLineEdit(m_background);
    m_answerBox->setObjectName(QStringLiteral("编辑框_验证码框"));
    m_answerBox->setGeometry(225, 213, 75, 28);

    m_submitButton = new QPushButton(QStringLiteral("提交"), m_background);
    m_submitButton->setObjectName(QStringLiteral("图形按钮2"));
    m_submitButton->setGeometry(310, 215, 60, 24);
    connect(m_submitButton, &QPushButton::clicked, this, &FeedbackWindow::Submit);
}

bool FeedbackWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textBox) {
        if (event->type() == QEvent::FocusIn && m_textBox->toPlainText() == kFeedbackPlaceholder)
            m_textBox->clear();
        else if (event->type() == QEvent::FocusOut && m_textBox->toPlainText().isEmpty())
            m_textBox->setPlainText(kFeedbackPlaceholder);
    } else if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_captcha) {
            LoadCaptcha();
            return true;
        }
        // The window has no title bar; it is moved by its background instead.
        if (watched == m_background && windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FeedbackWindow::done(int result)
{
    // The main window may have been set aside while this one was open: give it back.
    if (QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr) {
        main->setEnabled(true);
        if (main->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            const bool shown = main->isVisible();
            main->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            if (shown)
                main->show(); // changing the flags hides a window
        }
    }
    QDialog::done(result);
}

void FeedbackWindow::LoadCaptcha()
{
    if (m_captchaCancel)
        m_captchaCancel->Cancel();
    auto cancel = std::make_shared<CancelToken>();
    m_captchaCancel = cancel;
    const quint64 generation = ++m_captchaGeneration;
    const QSize box = m_captcha->size();
    StartJob(cancel, [this, root = m_root, timeout = m_timeoutSeconds, cancel, generation, box] {
        const CaptchaReply reply = FetchCaptcha(root, timeout, cancel);
        QString problem = FeedbackFailureText(reply.outcome);
        QImage picture;
        if (problem.isEmpty()) {
            ReadPicture read = ReadPictureBytes(reply.picture, kCaptchaBudget, box);
            picture = std::move(read.image);
            problem = CaptchaProblem(read.refusal);
        }
        return std::function<void()>([this, generation, picture, cookies = reply.cookies, problem] {
            ApplyCaptcha(generation, picture, cookies, problem);
        });
    });
}

void FeedbackWindow::ApplyCaptcha(
    quint64 generation, const QImage& picture, const QString& cookies, const QString& problem)
{
    if (generation != m_captchaGeneration)
        return; // a newer captcha is on its way; this one's cookies would not match it
    if (picture.isNull())
        m_captcha->clear();
    else
        m_captcha->setPixmap(QPixmap::fromImage(picture));
    if (!problem.isEmpty()) {
        m_hint->setText(problem);
        m_hintShowsCaptchaProblem = true;
    } else if (m_hintShowsCaptchaProblem) {
        m_hint->setText(kFeedbackHintStart);
        m_hintShowsCaptchaProblem = false;
    }
    m_cookies.Replace(cookies);
    emit CaptchaApplied();
}

void FeedbackWindow::Submit()
{
    if (m_submitting)
        return;
    m_submitting = true;
    m_submitButton->setEnabled(false);
    const QString body = FeedbackFormBody(m_textBox->toPlainText(), m_answerBox->text());
    auto cancel = std::make_shared<CancelToken>();
    StartJob(cancel, [this, root = m_root, body, cookies = m_cookies.Text(), timeout = m_timeoutSeconds, cancel] {
        const SubmissionReply reply = SubmitFeedback(root, body, cookies, timeout, cancel);
        // A server that could not be reached says so instead of leaving the hint empty.
        const QString answer = reply.answer.isEmpty() ? FeedbackFailureText(reply.outcome) : reply.answer;
        return std::function<void()>([this, answer, cookies = reply.cookies] { FinishSubmission(answer, cookies); });
    });
}

void FeedbackWindow::FinishSubmission(const QString& answer, const QString& cookies)
{
    m_cookies.Replace(cookies);
    m_hint->setText(answer);
    m_hint->setToolTip(answer); // a long answer does not fit the label
    m_hintShowsCaptchaProblem = false;
    m_submitting = false;
    m_submitButton->setEnabled(true);
    // Every submission is followed by a fresh captcha and its cookies.
    LoadCaptcha();
    m_answerBox->clear();
    emit SubmissionFinished(answer);
}

void FeedbackWindow::StartJob(std::shared_ptr<CancelToken> cancel, std::function<std::function<void()>()> work)
{
    ReapFinishedJobs();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([guard = m_guard, work = std::move(work), finished] {
        std::function<void()> apply = work();
        {
            std::lock_guard lock(guard->mutex);
            if (guard->window != nullptr)
                QMetaObject::invokeMethod(guard->window, std::move(apply), Qt::QueuedConnection);
        }
        finished->store(true);
    });
    m_jobs.push_back({ std::move(thread), std::move(cancel), std::move(finished) });
}

void FeedbackWindow::ReapFinishedJobs()
{
    std::erase_if(m_jobs, [](Job& job) {
        if (!job.finished->load())
            return false;
        job.thread.join();
        return true;
    });
}

} // namespace skysail
