#pragma once

#include "services/endpoints.h"
#include "settings/kinds.h"
#include "settings/settings_folder.h"
#include "ui/float_face.h"
#include "upload/intake_rules.h"
#include "upload/pass_view.h"
#include "upload/selection.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;

namespace skysail {

class CompletionSound;
class FileIntake;
class FileList;
class HistoryWriter;
class LinkList;
class NetworkBox;
class Prompts;
class ScreenPassView;
class StartupSteps;
class UploadPasses;

// The working window: file list and network box on the left, the link list in the
// middle, the upload, watermark and clear buttons and the two groups on the right, under
// a heading strip of its own (no system frame; it drags by the strip). Its controls carry
// their form names as object names. Closing only hides it. The jobs live in small classes:
// FileIntake, NetworkBox, LinkList, UploadPasses with a ScreenPassView, and Select.
class MainWindow final : public QWidget, private SelectionView
{
    Q_OBJECT

public:
    MainWindow(SettingsFolder folder, Prompts& prompts, IntakeState& intake, FloatFace* floatFace = nullptr,
        Endpoints endpoints = DefaultEndpoints(), QWidget* parent = nullptr);
    ~MainWindow() override;

    QRadioButton* HostButton(HostKind host) const { return m_hostButtons[static_cast<size_t>(host)]; }
    QRadioButton* FormatButton(LinkFormat format) const { return m_formatButtons[static_cast<size_t>(format)]; }

    UploadPasses& Passes() const { return *m_passes; }
    // Where the passes record every link.
    HistoryWriter& History() const { return *m_history; }
    FileIntake& Intake() const { return *m_intake; }
    LinkList* Links() const { return m_linkList; }

    // The float window's side of things: its menu's selections, its drop, add and copy.
    void Select(HostKind host, SelectionSource source);
    void Select(LinkFormat format, SelectionSource source);
    void TakeFloatDrop(const QStringList& paths);
    // The float window's 添加: this window comes back (restored when minimised) and the
    // file names pass through the title of titleHolder, the float window, not this one's.
    void AddFromFloat(QWidget* titleHolder);
    void CopyAllQuietly();
    // Network mode with these addresses (CR LF between them), uploaded at once.
    void UploadAddresses(const QString& addresses);
    // Shows the window, restored when minimised, in front.
    void Reveal();

    // What start-up left until after the first paint (the default watermark), done now if it
    // has not been yet; every pass and the watermark window ask for it first.
    void FinishStartup();
    // A step of the program's start that can wait until the window has been painted; at once
    // when start-up is through.
    void AfterFirstPaint(std::function<void()> step);

    // 超级按钮_水印 reads "水印[√]" when watermarking is on, else "水印[×]".
    void SetWatermarkCaption(bool on);
    // A text in the status label (透明标签_状态) until a pass or 清空 writes its own, and
    // what it stands for in the label's tooltip, which stays.
    void ShowStatus(const QString& text, const QString& detail);

    // The services' addresses for the passes that start from now on, and the SM button's
    // label (the SM service's name).
    void SetEndpoints(const Endpoints& endpoints);

signals:
    void WatermarkRequested();
    void FeedbackRequested();
    void HistoryRequested(); // Ctrl+H
    // A right press on the service group (分组框2): the 图床设置 window.
    void ServiceSettingsRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ScreenPassView;

    void BuildFrame();
    void BuildControls();
    void Wire();
    void LoadStartupSettings();

    void Upload();
    void Clear();
    void SwitchNetworkMode();
    // Network mode with these addresses in the box, as if typed there.
    void TakeAddresses(const QString& addresses);
    // What Ctrl+V brings: a picture, files, or lines of addresses; anything else is ignored.
    void Paste(const QMimeData* data);
    std::array<bool, 3> FormatsChecked() const;

    // SelectionView: the marks are the float window's, the buttons are ours.
    void SetHostMark(HostKind host, bool on) override;
    void SetHostButton(HostKind host, bool checked) override;
    void SetFormatMark(LinkFormat format, bool on) override;
    void SetFormatButton(LinkFormat format, bool checked) override;

    SettingsFolder m_folder;
    Prompts& m_prompts;
    IntakeState& m_state;
    FloatFace* m_float;

    NetworkBox* m_networkBox = nullptr;
    FileList* m_fileList = nullptr;
    LinkList* m_linkList = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_shot = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_uploadButton = nullptr;
    QPushButton* m_watermarkButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QWidget* m_dropTarget = nullptr;
    QGroupBox* m_hostBox = nullptr;
    QGroupBox* m_optionsBox = nullptr;
    QRadioButton* m_hostButtons[3] = {};
    QRadioButton* m_formatButtons[3] = {};
    QCheckBox* m_https = nullptr;
    QCheckBox* m_networkMode = nullptr;
    QCheckBox* m_previewBox = nullptr;
    QLabel* m_frame = nullptr; // 图片框2, the heading strip and background
    QLabel* m_status = nullptr;
    QToolButton* m_pictureButtons[5] = {};
    QMenu* m_fileMenu = nullptr;
    QAction* m_addImages = nullptr;
    StartupSteps* m_startup = nullptr;

    std::unique_ptr<CompletionSound> m_sound;
    std::unique_ptr<FileIntake> m_intake;
    std::unique_ptr<ScreenPassView> m_passView;
    std::unique_ptr<HistoryWriter> m_history;
    std::unique_ptr<UploadPasses> m_passes;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

inline const QString kWatermarkOnCaption = QStringLiteral("水印[√]");
inline const QString kWatermarkOffCaption = QStringLiteral("水印[×]");

} // namespace skysail
