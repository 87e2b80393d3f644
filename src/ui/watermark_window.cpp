#include "ui/watermark_window.h"

#include "platform/regular_file_qt.h"
#include "services/image_prep.h"
#include "services/picture_reader.h"
#include "settings/settings_keys.h"
#include "settings/watermark_state.h"
#include "ui/background.h"
#include "ui/prompts.h"
#include "upload/intake_rules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QSaveFile>

namespace skysail {
namespace {

// A watermark of kMaxSide by kMaxSide decodes to 64 MB; its file, as a 32-bit BMP, is a little
// over 64 MiB. Nothing larger is read.
constexpr PictureBudget kWatermarkBudget { qint64(WatermarkWindow::kMaxSide) * WatermarkWindow::kMaxSide,
    72LL * 1024 * 1024 };

QByteArray ReadWhole(const QString& path)
{
    return ReadRegularFile(path, kWatermarkBudget.maxFileBytes);
}

bool WithinSides(QSize size)
{
    return size.width() <= WatermarkWindow::kMaxSide && size.height() <= WatermarkWindow::kMaxSide;
}

// Written beside the old file and renamed over it: a crash mid-write leaves the old picture.
bool ReplaceWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

WatermarkWindow::WatermarkWindow(
    const SettingsFolder& folder, Prompts& prompts, const IntakeState& intake, QWidget* parent)
    : QDialog(parent)
    , m_folder(folder)
    , m_prompts(prompts)
    , m_intake(intake)
{
    setWindowTitle(QStringLiteral("单击图片更换水印"));
    BuildControls();

    m_picture = ReadWhole(m_folder.WatermarkPath());
    if (m_picture.isEmpty()) {
        // Shown, and stamped, as start-up made it; the file is left for the next start to
        // recreate. An empty WatermarkPicture would have every watermarked upload go out empty.
        m_picture = BuiltInWatermark();
        CheckImage(m_picture);
    }
    SetWatermarkPicture(m_picture);
    ShowPicture();
    m_switchBox->setChecked(IsOn(WatermarkSwitch()));
}

void WatermarkWindow::BuildControls()
{
    setFixedSize(380, 250);
    // The picture box leaves a strip below it; one colour for both keeps the face whole.
    QPalette face = palette();
    face.setColor(QPalette::Window, Qt::white);
    setPalette(face);
    setAutoFillBackground(true);

    m_pictureBox = new QLabel(this);
    m_pictureBox->setObjectName(QStringLiteral("图片框1"));
    m_pictureBox->setGeometry(-1, 0, 376, 221);
    m_pictureBox->setAlignment(Qt::AlignCenter);
    m_pictureBox->setCursor(Qt::PointingHandCursor);
    m_pictureBox->installEventFilter(this);

    m_switchFrame = new QGroupBox(m_pictureBox);
    m_switchFrame->setObjectName(QStringLiteral("分组框1"));
    m_switchFrame->setGeometry(283, 187, 92, 32);
    m_switchFrame->setCursor(Qt::ArrowCursor);

    m_switchBox = new QCheckBox(QStringLiteral("启用水印"), m_switchFrame);
    m_switchBox->setObjectName(QStringLiteral("选择框1"));
    m_switchBox->setGeometry(9, 9, 76, 18);
    connect(m_switchBox, &QCheckBox::clicked, this, &WatermarkWindow::Switch);
}

void WatermarkWindow::ShowPicture()
{
    // A picture larger than the box is shown whole, scaled down; a smaller one as it is.
    const ReadPicture shown = ReadPictureBytes(m_picture, kWatermarkBudget, m_pictureBox->size());
    if (shown.image.isNull())
        m_pictureBox->clear();
    else
        m_pictureBox->setPixmap(QPixmap::fromImage(shown.image));
}

bool WatermarkWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pictureBox && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // Presses on the switch's frame are not presses on the picture.
        if (press->button() == Qt::LeftButton && m_pictureBox->childAt(press->position().toPoint()) == nullptr) {
            ChoosePicture();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A chosen file as the watermark: its 24-bit BMP, or the message that refuses it.
struct WatermarkWindow::Choice
{
    QByteArray bmp;
    QString refusal;
};

void WatermarkWindow::ChoosePicture()
{
    if (m_choosing)
        return;
    const QString path = m_prompts.OpenFile(QString(), kWatermarkFilter);
    if (path.isEmpty())
        return;
    m_choosing = true;
    // Reading, checking and converting a picture of up to 4096 by 4096 takes a moment: off the
    // UI thread. The window keeps its picture until the result is in.
    RunInBackground<Choice>(
        this, std::make_shared<CancelToken>(),
        [path](std::shared_ptr<const CancelToken>) {
            Choice choice;
            FileReadStatus status = FileReadStatus::Unreadable;
            QByteArray bytes = ReadRegularFile(path, kWatermarkBudget.maxFileBytes, &status);
            // The header's size first: nothing over the bound is decoded. A BMP whose rows are
            // not all in the file is no picture here, though CheckImage would keep it as it is.
            const ReadPicture read = status == FileReadStatus::Ok ? ReadPictureBytes(bytes, kWatermarkBudget)
                                                                  : ReadPicture { {}, PictureRefusal::Unreadable, {} };
            if (status == FileReadStatus::TooLarge || read.refusal == PictureRefusal::TooLarge
                || (read.fullSize.isValid() && !WithinSides(read.fullSize))) {
                choice.refusal = kOversizedPicture;
                return choice;
            }
            if (read.image.isNull()) {
                choice.refusal = kUnusablePicture;
                return choice;
            }
            CheckImage(bytes);
            if (bytes.isEmpty())
                choice.refusal = kUnusablePicture;
            choice.bmp = std::move(bytes);
            return choice;
        },
        [this](Choice choice) {
            m_choosing = false;
            TakeChoice(choice);
            emit ChoiceEnded();
        });
}

void WatermarkWindow::TakeChoice(const Choice& choice)
{
    if (!choice.refusal.isEmpty()) {
        m_prompts.Message(choice.refusal, PromptIcon::Error);
        return;
    }
    if (!ReplaceWhole(m_folder.WatermarkPath(), choice.bmp)) {
        m_prompts.Message(kUnsavedPicture, PromptIcon::Error);
        return;
    }
    m_picture = choice.bmp;
    SetWatermarkPicture(m_picture);
    ShowPicture();
}

void WatermarkWindow::Switch(bool ticked)
{
    if (ticked && m_intake.lastDroppedExtension == QLatin1String("gif")) {
        // Stamping would keep only the first frame of an animation.
        m_switchBox->setChecked(false);
        m_folder.WriteSetting(kWatermarkSection, kWatermarkKey, kOff);
        m_prompts.Message(kGifRefusal, PromptIcon::Information);
        return;
    }
    m_folder.WriteSetting(kWatermarkSection, kWatermarkKey, ticked ? kOn : kOff);
    SetWatermarkSwitch(ticked ? kOn : kOff);
    if (ticked)
        SetWatermarkPicture(m_picture);
    emit SwitchChanged(ticked);
}

} // namespace skysail
