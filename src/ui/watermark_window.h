#pragma once

#include "settings/settings_folder.h"

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;

namespace skysail {

class Prompts;
struct IntakeState;

// The watermark window: shows the watermark picture, replaces it when the picture is clicked,
// and switches watermarking on and off. Open it modally (exec()); each opening reads the
// watermark file again.
//
// A new picture is read and normalised to a 24-bit BMP off the UI thread, then replaces the
// watermark file atomically and becomes WatermarkPicture. A file that is no regular file,
// cannot be read, is no whole picture (a BMP whose rows are not all there), is larger than a
// watermark can sensibly be (over 4096 pixels on a side: a 48 MB BMP stamped on every
// upload), or cannot be saved changes nothing: picture, file and switch stay, and an error
// message says why.
class WatermarkWindow : public QDialog
{
    Q_OBJECT

public:
    WatermarkWindow(
        const SettingsFolder& folder, Prompts& prompts, const IntakeState& intake, QWidget* parent = nullptr);

    // The largest watermark taken, on either side.
    static constexpr int kMaxSide = 4096;

signals:
    // The switch went on or off: the main window's button reads "水印[√]" or "水印[×]".
    void SwitchChanged(bool on);
    // A chosen file has been dealt with: taken, or refused with its message.
    void ChoiceEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ShowPicture();
    void ChoosePicture();
    struct Choice;
    void TakeChoice(const Choice& choice);
    void Switch(bool ticked);

    const SettingsFolder m_folder;
    Prompts& m_prompts;
    const IntakeState& m_intake;
    // What the picture box stands for: the watermark file's bytes, or the built-in picture
    // (as a 24-bit BMP) when that file is missing or empty.
    QByteArray m_picture;

    bool m_choosing = false; // a chosen file is being read; presses wait for it
    QLabel* m_pictureBox = nullptr;
    QGroupBox* m_switchFrame = nullptr;
    QCheckBox* m_switchBox = nullptr;
};

inline const QString kWatermarkFilter = QStringLiteral("图片格式(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png");
inline const QString kGifRefusal = QStringLiteral("gif动态图不能添加水印");
inline const QString kUnusablePicture = QStringLiteral("无法使用该图片作为水印");
inline const QString kUnsavedPicture = QStringLiteral("无法保存水印图片");
inline const QString kOversizedPicture = QStringLiteral("水印图片过大");

} // namespace skysail
