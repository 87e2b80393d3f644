#include "ui/watermark_window.h"

#include "services/image_prep.h"
#include "settings/settings_keys.h"
#include "settings/watermark_state.h"
#include "ui/prompts.h"
#include "upload/intake_rules.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QSaveFile>

namespace skysail {
namespace {

QByteArray ReadWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    QPixmap pixmap;
    if (!pixmap.loadFromData(m_picture)) {
        m_pictureBox->clear();
        return;
    }
    // A picture larger than the box is shown whole, scaled down; a smaller one as it is.
    if (pixmap.width() > m_pictureBox->width() || pixmap.height() > m_pictureBox->height())
        pixmap = pixmap.scaled(m_pictureBox->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_pictureBox->setPixmap(pixmap);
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

void WatermarkWindow::ChoosePicture()
{
    const QString path = m_prompts.OpenFile(QString(), kWatermarkFilter);
    if (path.isEmpty())
        return;
    QByteArray picture = ReadWhole(path);
    CheckImage(picture);
    if (picture.isEmpty()) {
        m_prompts.Message(kUnusablePicture, PromptIcon::Error);
        return;
    }
    if (!ReplaceWhole(m_folder.WatermarkPath(), picture)) {
        m_prompts.Message(kUnsavedPicture, PromptIcon::Error);
        return;
    }
    m_picture = picture;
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
