/*
 * Builds the frameless main window from fixed geometry and wires its controls to the upload
 * machinery. The constructor lays out the frame and controls first and hands them to FileIntake.
 * It then creates the pass view, history writer and upload passes, and only after that wires
 * signals and loads startup settings, so each collaborator exists before a click can reach it.
 * Drops, pastes and Ctrl+V feed FileIntake or the network box, and the upload button starts or
 * stops a pass. Work such as writing the default watermark is queued on StartupSteps;
 * FinishStartup runs the queue when the passes ask for preparation.
 */
#include "ui/main_window.h"

#include "history/history_store.h"
#include "history/history_writer.h"
#include "services/image_prep.h"
#include "settings/settings_keys.h"
#include "settings/startup_settings.h"
#include "ui/badges.h"
#include "ui/completion_sound.h"
#include "ui/file_intake.h"
#include "ui/file_list.h"
#include "ui/link_list.h"
#include "ui/mime_intake.h"
#include "ui/network_box.h"
#include "ui/pasted_pictures.h"
#include "ui/prompts.h"
#include "ui/screen_pass_view.h"
#include "ui/startup_steps.h"
#include "upload/recorded_upload.h"
#include "upload/upload_passes.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

namespace skysail {
namespace {

constexpr int kWidth = 798;
constexpr int kHeight = 471;

// These arrays are indexed by static_cast<size_t> of HostKind or LinkFormat, so they must stay in
// the order of the kinds they are indexed by.
const char* const kHostButtonNames[] = { "单选框_偷揉图床", "单选框_SM", "单选框_Upload" };
const char* const kFormatButtonNames[] = { "单选框_纯链接", "单选框_HTML", "单选框_UBB" };
// Places inside the group boxes, not the window. The format row at 118 holds HTML and UBB side by
// side, at lefts 8 and 54, in narrower boxes.
const QRect kHostButtonPlaces[] = { { 8, 17, 80, 24 }, { 8, 44, 80, 24 }, { 8, 72, 80, 24 } };
const QRect kFormatButtonPlaces[] = { { 8, 89, 76, 24 }, { 8, 118, 44, 19 }, { 54, 118, 38, 19 } };

const QString kButtonStyle = QStringLiteral(
    // One font weight throughout: a bold CJK face costs megabytes of memory once loaded.
    "QPushButton { color: white; font-size: 13px; border: 1px solid #1B4F8A; border-radius: 4px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3C8FE0, stop:1 #2366B4); }"
    "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4FA0EE, stop:1 #2E78C8); }"
    "QPushButton:pressed { background: #1F5A9E; }"
    "QPushButton:disabled { color: #DDE6F0; background: #9DB3CB; border-color: #8AA0B8; }");

// The translucent attribute lets the frame's tiled heading picture show through behind the text.
QLabel* TransparentLabel(const QString& name, const QString& text, const QRect& place, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// With no picture the box stays blank, for boxes filled later, such as the preview and the shot.
QLabel* PictureBox(const QString& name, const QRect& place, QWidget* parent, const QString& picture = {})
{
    auto* box = new QLabel(parent);
    box->setObjectName(name);
    box->setGeometry(place);
    if (!picture.isEmpty())
        box->setPixmap(StoredPicture(picture));
    return box;
}

} // namespace

// floatFace may be null. Every use of m_float below checks for that first.
MainWindow::MainWindow(SettingsFolder folder, Prompts& prompts, IntakeState& intake, FloatFace* floatFace,
    Endpoints endpoints, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint)
    , m_folder(std::move(folder))
    , m_prompts(prompts)
    , m_state(intake)
    , m_float(floatFace)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(kProgramName);
    setFixedSize(kWidth, kHeight);
    move(50, 50);
    // Created before the controls, so that LoadStartupSettings and AfterFirstPaint can queue steps
    // on it.
    m_startup = new StartupSteps(this);
    BuildFrame();
    BuildControls();

    m_sound = std::make_unique<CompletionSound>();
    // The intake gets pointers to controls made by BuildControls, so it must be created after that
    // call. lockedDuringDrop lists the buttons it is given to lock while a drop is taken in.
    IntakeTargets targets;
    targets.fileList = m_fileList;
    targets.networkBox = m_networkBox;
    targets.networkMode = m_networkMode;
    targets.counter = m_counter;
    targets.shot = m_shot;
    targets.status = m_status;
    targets.titleHolder = this;
    targets.lockedDuringDrop = { m_uploadButton, m_clearButton, HostButton(HostKind::Sinaimg), HostButton(HostKind::SM),
        HostButton(HostKind::Upload), m_watermarkButton };
    // Without a float window, badges are simply dropped.
    targets.showBadge = [this](Badge badge) {
        if (m_float != nullptr)
            m_float->ShowBadge(badge);
    };
    m_intake = std::make_unique<FileIntake>(std::move(targets), m_state, m_prompts);
    m_passView = std::make_unique<ScreenPassView>(*this, *m_sound);
    m_history = std::make_unique<HistoryWriter>(HistoryFilePath(m_folder.FolderPath()));
    m_passes = std::make_unique<UploadPasses>(*m_passView, m_state);
    // The passes hand finished uploads to this writer. That is why the destructor resets the
    // passes before the writer.
    m_passes->SetHistory(m_history.get());
    // The passes call this as their preparation, so queued startup steps, such as the default
    // watermark, have run before a pass reads what they write.
    m_passes->SetPreparation([this] { FinishStartup(); });
    // Needs m_passes, so it must come after the passes are created.
    SetEndpoints(endpoints);

    // Wire connects to m_history's Noticed signal, so it follows the writer's creation. setChecked
    // emits no clicked signal, so loading settings after wiring does not run Select.
    Wire();
    LoadStartupSettings();
}

// The passes go first: their workers may still be waiting for this window's controls, and
// may still hand the history a record.
MainWindow::~MainWindow()
{
    m_passes.reset();
    m_history.reset();
}

void MainWindow::BuildFrame()
{
    // The frame covers the whole window and parents the heading, footer and picture buttons.
    // Presses on its bare areas drag the window.
    m_frame = PictureBox(QStringLiteral("图片框2"), { 0, 0, 800, 470 }, this);
    // The background is alike across, so the stored picture is one column of it, laid side by
    // side: no 800 x 470 picture to decode at start and keep.
    QPalette background = m_frame->palette();
    background.setBrush(QPalette::Window, QBrush(StoredPicture(QStringLiteral(":/heading.png"))));
    m_frame->setPalette(background);
    m_frame->setAutoFillBackground(true);
    // Sends the frame's mouse events to eventFilter, which moves the window.
    m_frame->installEventFilter(this);
    // The work area's picture is part of the heading picture; one big pixmap, not two.
    PictureBox(QStringLiteral("图片框3"), { 0, 50, 798, 393 }, m_frame);
    // A one-pixel-wide divider between the menu button and the minimize button.
    PictureBox(QStringLiteral("图片框4"), { 724, 18, 1, 14 }, m_frame, QStringLiteral(":/divider.png"));

    QLabel* heading
        = TransparentLabel(QStringLiteral("透明标签2"), QStringLiteral("云帆快贴 v1.2"), { 14, 14, 144, 24 }, m_frame);
    heading->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    QLabel* version = TransparentLabel(
        QStringLiteral("透明标签1"), QStringLiteral("版本：1.2   |   "), { 8, 449, 104, 16 }, m_frame);
    // Also used by the history writer's notice and ShowStatus; Clear resets it to kStatusWaiting.
    m_status = TransparentLabel(QStringLiteral("透明标签_状态"), kStatusWaiting, { 680, 449, 111, 16 }, m_frame);
    for (QLabel* footer : { version, m_status })
        footer->setStyleSheet(QStringLiteral("color: #E8F0F8; font-size: 11px;"));

    // m_pictureButtons takes this array's positions. Wire connects index 1 to feedback, 2 to
    // showing the network box, 3 to minimize and 4 to hiding into the float window; index 0 gets
    // no connection here.
    const struct
    {
        const char* name;
        int left;
        const char* picture;
        const char* tip;
    } buttons[] = {
        { "个性化", 633, ":/button_personalize.png", "个性化" },
        { "反馈", 663, ":/button_feedback.png", "反馈" },
        { "菜单", 693, ":/button_menu.png", "网络图片" },
        { "最小化", 733, ":/button_minimize.png", "最小化" },
        { "关闭", 763, ":/button_close.png", "关闭" },
    };
    for (size_t i = 0; i < std::size(buttons); ++i) {
        auto* button = new QToolButton(m_frame);
        button->setObjectName(QString::fromUtf8(buttons[i].name));
        button->setGeometry(buttons[i].left, 13, 24, 24);
        button->setIcon(QIcon(StoredPicture(QString::fromLatin1(buttons[i].picture))));
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus); // the frame's buttons, like a title bar's
        button->setToolTip(QString::fromUtf8(buttons[i].tip));
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; }"
                           "QToolButton:hover { background: rgba(255, 255, 255, 40); border-radius: 3px; }"));
        m_pictureButtons[i] = button;
    }
}

void MainWindow::BuildControls()
{
    // The network box shares the file list's place and stays hidden until network mode or the menu
    // button shows it.
    m_fileList = new FileList(FileIntake::kThumbnailSize, this);
    m_fileList->setGeometry(7, 56, 204, 387);

    m_networkBox = new NetworkBox(this);
    m_networkBox->setGeometry(7, 56, NetworkBox::kNarrowWidth, 387);
    m_networkBox->hide();

    // Made before the link list, which needs it, and raised afterwards so it sits over the list's
    // lower right corner.
    m_preview = PictureBox(QStringLiteral("图片框_预览图"), { 527, 314, 160, 128 }, this);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: white; border: 1px solid #B8C6D6;"));
    m_linkList = new LinkList(
        m_prompts, [this] { return FormatsChecked(); }, m_preview, this);
    m_linkList->setGeometry(216, 56, 472, 387);
    m_preview->raise();

    // Its left edge, 808, lies beyond the window's 798-pixel width.
    m_shot = PictureBox(QStringLiteral("图片框_截图"), { 808, 184, 100, 100 }, this);
    m_shot->setAlignment(Qt::AlignCenter);

    // All three action buttons share the right column, 45 pixels apart.
    const auto button = [this](const char* name, const QString& text, int top) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(695, top, 97, 38);
        b->setStyleSheet(kButtonStyle);
        return b;
    };
    // The caption doubles as the pass state: Upload compares it with kUploadCaption to choose
    // between start and stop.
    m_uploadButton = button("超级按钮_上传", kUploadCaption, 58);
    m_watermarkButton = button("超级按钮_水印", kWatermarkOffCaption, 103);
    m_clearButton = button("超级按钮_清空", QStringLiteral("清  空"), 148);

    // The drop target has no face: it only stands for whether the window takes drops.
    m_dropTarget = new QWidget(this);
    m_dropTarget->setObjectName(QStringLiteral("拖放对象1"));
    m_dropTarget->setGeometry(448, 312, 40, 40);
    // Lowered and transparent to the mouse, so it covers nothing. Paste and drops check its
    // enabled state.
    m_dropTarget->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropTarget->lower();

    m_hostBox = new QGroupBox(QStringLiteral("图床选择"), this);
    m_hostBox->setObjectName(QStringLiteral("分组框2"));
    m_hostBox->setGeometry(694, 192, 99, 101);
    // Lets eventFilter catch a right press on the group, which opens the service settings.
    m_hostBox->installEventFilter(this);
    // Not exclusive: the settings file may mark two services, and then both show checked and
    // both are uploaded to. A click selects one through Select, which sets all three.
    for (HostKind host : kAllHosts) {
        const auto i = static_cast<size_t>(host);
        auto* radio = new QRadioButton(ServiceLabel(ServiceId(host)), m_hostBox);
        radio->setObjectName(QString::fromUtf8(kHostButtonNames[i]));
        radio->setGeometry(kHostButtonPlaces[i]);
        // Turning off auto-exclusivity is what lets two services show checked at once.
        radio->setAutoExclusive(false);
        m_hostButtons[i] = radio;
    }

    m_optionsBox = new QGroupBox(this);
    m_optionsBox->setObjectName(QStringLiteral("分组框1"));
    m_optionsBox->setGeometry(694, 294, 99, 146);
    const auto check = [this](const char* name, const QString& text, const QRect& place) {
        auto* box = new QCheckBox(text, m_optionsBox);
        box->setObjectName(QString::fromUtf8(name));
        box->setGeometry(place);
        return box;
    };
    m_https = check("选择框_HTTPS", QStringLiteral("HTTPS"), { 8, 8, 56, 24 });
    m_networkMode = check("选择框_网络图片", QStringLiteral("网络图片"), { 8, 35, 80, 24 });
    m_previewBox = check("选择框1", QStringLiteral("预览图片"), { 8, 62, 77, 24 });
    for (LinkFormat format : kAllFormats) {
        const auto i = static_cast<size_t>(format);
        auto* radio = new QRadioButton(FormatKey(format), m_optionsBox);
        radio->setObjectName(QString::fromUtf8(kFormatButtonNames[i]));
        radio->setGeometry(kFormatButtonPlaces[i]);
        // Format buttons are non-exclusive for the same reason: more than one format may be
        // ticked, and each is copied.
        radio->setAutoExclusive(false);
        m_formatButtons[i] = radio;
    }
    for (QGroupBox* box : { m_hostBox, m_optionsBox })
        box->setStyleSheet(
            QStringLiteral("QGroupBox { background: transparent; border: 1px solid #B8C6D6;"
                           " border-radius: 4px; margin-top: 6px; }"
                           "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"
                           // The buttons' places are narrow: HTML and UBB sit side by side.
                           "QRadioButton, QCheckBox { font-size: 11px; spacing: 2px; }"
                           "QRadioButton::indicator, QCheckBox::indicator { width: 11px; height: 11px; }"));

    // Transparent to the mouse, so the label never blocks clicks on the file list beneath it.
    m_counter = TransparentLabel(QStringLiteral("透明标签_加1"), QStringLiteral("+1"), { 48, 96, 104, 56 }, this);
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_counter->hide();
    m_hint = TransparentLabel(QStringLiteral("透明标签_上传提示"),
        QStringLiteral("请稍等，共？张图片，正在上传第？张图片"), { 16, 216, 776, 56 }, this);
    m_hint->setAlignment(Qt::AlignCenter);
    // The hint stretches across the lists, so it too lets every click through while shown.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setStyleSheet(QStringLiteral("color: #1F5A9E; font-size: 20px;"));
    m_hint->hide();

    // Tab walks the controls as they are laid out: the lists left to right, then the right
    // column top to bottom.
    QWidget* const order[] = { m_fileList, m_networkBox, m_linkList, m_uploadButton, m_watermarkButton, m_clearButton,
        m_hostButtons[0], m_hostButtons[1], m_hostButtons[2], m_https, m_networkMode, m_previewBox, m_formatButtons[0],
        m_formatButtons[1], m_formatButtons[2] };
    // Chains neighbouring pairs: 15 widgets give 14 setTabOrder calls.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Popped up at the press point when the file list asks for a context menu; see Wire.
    m_fileMenu = new QMenu(QStringLiteral("菜单2"), this);
    m_fileMenu->setObjectName(QStringLiteral("菜单2"));
    m_addImages = m_fileMenu->addAction(QStringLiteral("添加图片"));
    m_addImages->setObjectName(QStringLiteral("添加图片"));
}

void MainWindow::Wire()
{
    connect(m_uploadButton, &QPushButton::clicked, this, &MainWindow::Upload);
    connect(m_watermarkButton, &QPushButton::clicked, this, &MainWindow::WatermarkRequested);
    connect(m_clearButton, &QPushButton::clicked, this, &MainWindow::Clear);
    // LinkList fetches previews only while the box is visible, so this checkbox also turns
    // fetching on and off.
    connect(m_previewBox, &QCheckBox::clicked, this, [this] { m_preview->setVisible(m_previewBox->isChecked()); });
    connect(m_networkMode, &QCheckBox::clicked, this, &MainWindow::SwitchNetworkMode);
    // Connected to clicked, not toggled, so setChecked from settings or from SetHostButton never
    // re-enters Select.
    for (HostKind host : kAllHosts)
        connect(HostButton(host), &QRadioButton::clicked, this,
            [this, host] { Select(host, SelectionSource::RadioButton); });
    for (LinkFormat format : kAllFormats)
        connect(FormatButton(format), &QRadioButton::clicked, this,
            [this, format] { Select(format, SelectionSource::RadioButton); });

    connect(m_networkBox, &NetworkBox::TextEdited, this, [this](const QString& text) {
        // The placeholder text counts as no images. Any other text is split into lines that become
        // the pending images.
        m_state.pendingImages = text == kNetworkPlaceholder ? QStringList() : SplitLines(text);
    });
    connect(m_fileList, &QTreeWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { m_fileMenu->popup(m_fileList->viewport()->mapToGlobal(at)); });
    connect(m_addImages, &QAction::triggered, this, [this] { m_intake->TakeFromDialog(); });

    // Ctrl+H wherever the focus is in the window, the network box included.
    auto* history = new QAction(QStringLiteral("上传历史"), this);
    history->setObjectName(QStringLiteral("上传历史"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    history->setShortcutContext(Qt::WindowShortcut);
    addAction(history);
    connect(history, &QAction::triggered, this, &MainWindow::HistoryRequested);
    // A damaged history file never stops an upload; the status line says what became of it.
    connect(m_history.get(), &HistoryWriter::Noticed, this, [this](const QString& text) {
        m_status->setText(QStringLiteral("  |   状态：历史已重建"));
        m_status->setToolTip(text);
    });

    // Indices follow the buttons array in BuildFrame: feedback, network pictures, minimize, close.
    connect(m_pictureButtons[1], &QToolButton::clicked, this, &MainWindow::FeedbackRequested);
    connect(m_pictureButtons[2], &QToolButton::clicked, m_networkBox, &QWidget::show);
    connect(m_pictureButtons[3], &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(m_pictureButtons[4], &QToolButton::clicked, this, [this] {
        // The close button hides like closeEvent does, then opens the float window so the program
        // stays reachable.
        hide();
        if (m_float != nullptr)
            m_float->Open();
    });
}

void MainWindow::LoadStartupSettings()
{
    // Makes sure the settings folder exists before its settings are read.
    m_folder.EnsureSettingsFolder();
    // The checkbox starts unchecked, as a QCheckBox does, so the preview starts hidden to match
    // it.
    m_preview->hide();
    setAcceptDrops(true);
    if (m_float != nullptr)
        m_float->Open();

    const StartupSettings settings = ReadStartupSettings(m_folder);
    for (HostKind host : kAllHosts)
        HostButton(host)->setChecked(settings.HostOn(host));
    for (LinkFormat format : kAllFormats)
        FormatButton(format)->setChecked(settings.FormatOn(format));
    SetWatermarkCaption(IsOn(settings.watermarkSwitch));
    // Decoding the built-in picture costs more than the whole window: after the first paint,
    // and before any pass reads it.
    if (settings.watermarkPicture.isEmpty())
        m_startup->Add([this] { EnsureDefaultWatermark(m_folder); });

    // Takes a reference to a three-element array of button pointers, so it fits both m_hostButtons
    // and m_formatButtons.
    const auto anyChecked = [](QRadioButton* const(&buttons)[3]) {
        return std::any_of(std::begin(buttons), std::end(buttons), [](QRadioButton* b) { return b->isChecked(); });
    };
    // With no service or no format marked in the settings, one default of each is checked, so a
    // pass always has a target and a format.
    if (!anyChecked(m_hostButtons))
        HostButton(HostKind::Sinaimg)->setChecked(true);
    if (!anyChecked(m_formatButtons))
        FormatButton(LinkFormat::Plain)->setChecked(true);
}

void MainWindow::FinishStartup()
{
    // Runs the queued steps at once rather than waiting for the queue's own turn.
    m_startup->RunNow();
}

void MainWindow::AfterFirstPaint(std::function<void()> step)
{
    m_startup->Add(std::move(step));
}

void MainWindow::SetWatermarkCaption(bool on)
{
    m_watermarkButton->setText(on ? kWatermarkOnCaption : kWatermarkOffCaption);
}

void MainWindow::ShowStatus(const QString& text, const QString& detail)
{
    m_status->setText(text);
    m_status->setToolTip(detail);
}

// The SM button's caption becomes the endpoint's domain, replacing the label given in
// BuildControls.
void MainWindow::SetEndpoints(const Endpoints& endpoints)
{
    m_passes->SetEndpoints(endpoints);
    QRadioButton* sm = HostButton(HostKind::SM);
    sm->setText(endpoints.smDomain);
    // A long name does not fit the button's place; the tip shows it whole.
    sm->setToolTip(endpoints.smDomain);
}

void MainWindow::Upload()
{
    // Narrowed on both start and stop.
    m_networkBox->Narrow();
    if (m_uploadButton->text() == kUploadCaption)
        m_passes->StartPass();
    else
        m_passes->StopPass();
}

void MainWindow::Clear()
{
    m_fileList->clear();
    m_linkList->clear();
    m_networkBox->SetText(kNetworkPlaceholder);
    if (m_float != nullptr)
        m_float->ShowBadge(Badge::Drop);
    m_status->setText(kStatusWaiting);
}

// Either way both lists are emptied; leaving network mode also resets the box to its placeholder.
void MainWindow::SwitchNetworkMode()
{
    if (m_networkMode->isChecked()) {
        m_networkBox->Widen();
        m_networkBox->show();
    } else {
        m_networkBox->hide();
        m_networkBox->SetText(kNetworkPlaceholder);
    }
    m_fileList->clear();
    m_linkList->clear();
}

// The array must follow LinkFormat's order, because LinkList indexes it with
// static_cast<size_t>(format).
std::array<bool, 3> MainWindow::FormatsChecked() const
{
    return { FormatButton(LinkFormat::Plain)->isChecked(), FormatButton(LinkFormat::Html)->isChecked(),
        FormatButton(LinkFormat::Ubb)->isChecked() };
}

void MainWindow::Select(HostKind host, SelectionSource source)
{
    // Delegates to the free function, which gets the window and the settings folder.
    skysail::Select(host, source, *this, m_folder);
}

void MainWindow::Select(LinkFormat format, SelectionSource source)
{
    skysail::Select(format, source, *this, m_folder);
}

void MainWindow::SetHostMark(HostKind host, bool on)
{
    if (m_float != nullptr)
        m_float->SetHostMark(host, on);
}

void MainWindow::SetHostButton(HostKind host, bool checked)
{
    HostButton(host)->setChecked(checked);
}

void MainWindow::SetFormatMark(LinkFormat format, bool on)
{
    if (m_float != nullptr)
        m_float->SetFormatMark(format, on);
}

void MainWindow::SetFormatButton(LinkFormat format, bool checked)
{
    FormatButton(format)->setChecked(checked);
}

void MainWindow::TakeFloatDrop(const QStringList& paths)
{
    // A pass starts only when the intake reports it took the drop.
    if (m_intake->TakeFloatDrop(paths))
        m_passes->StartPass();
}

void MainWindow::AddFromFloat(QWidget* titleHolder)
{
    // Reveals the window first, so the dialog opens over a visible window.
    Reveal();
    m_intake->TakeFromDialog(titleHolder);
}

void MainWindow::Reveal()
{
    // show() alone leaves a minimized window minimized; showNormal restores it first.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::CopyAllQuietly()
{
    m_linkList->CopyAllQuietly();
}

void MainWindow::UploadAddresses(const QString& addresses)
{
    TakeAddresses(addresses);
    m_passes->StartPass();
}

void MainWindow::TakeAddresses(const QString& addresses)
{
    // Turns on network mode first, because SwitchNetworkMode clears the lists and resets the box
    // text; SetText afterwards keeps the addresses.
    if (!m_networkMode->isChecked()) {
        m_networkMode->setChecked(true);
        SwitchNetworkMode();
    }
    m_networkBox->show();
    m_networkBox->SetText(addresses);
}

void MainWindow::Paste(const QMimeData* data)
{
    // Paste is intake like a drop, which a running pass holds off: addresses too, since the
    // pass reads the network box's tick for every entry it has left.
    if (data == nullptr || m_intake->Busy() || !m_dropTarget->isEnabled())
        return;
    // Tried in order: local files, then a picture, then web addresses, then address lines in plain
    // text. The first kind found wins.
    if (const QStringList paths = LocalPathsOf(data); !paths.isEmpty()) {
        m_intake->TakeDrop(paths);
        return;
    }
    if (data->hasImage()) {
        const QString saved = SavePastedPicture(qvariant_cast<QImage>(data->imageData()));
        // An empty path from SavePastedPicture means the picture could not be saved.
        if (saved.isEmpty())
            m_prompts.Message(kPasteNotSavedMessage, PromptIcon::Error);
        else
            m_intake->TakeDrop({ saved });
        return;
    }
    if (const QString addresses = WebAddressesOf(data); !addresses.isEmpty()) {
        TakeAddresses(addresses);
        return;
    }
    if (const QString lines = AddressLinesOf(data->text()); !lines.isEmpty())
        TakeAddresses(lines);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // The network box pastes its own text; everywhere else Ctrl+V takes the clipboard in.
    if (event->matches(QKeySequence::Paste)) {
        Paste(QGuiApplication::clipboard()->mimeData());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying URLs are accepted; a busy intake or a disabled drop target refuses them.
    if (event->mimeData()->hasUrls() && m_dropTarget->isEnabled() && !m_intake->Busy())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Checked again, since the intake may have become busy between the drag entering and the drop.
    if (!m_dropTarget->isEnabled() || m_intake->Busy())
        return;
    if (const QStringList dropped = LocalPathsOf(event->mimeData()); !dropped.isEmpty()) {
        event->acceptProposedAction();
        m_intake->TakeDrop(dropped);
    } else if (const QString addresses = WebAddressesOf(event->mimeData()); !addresses.isEmpty()) {
        event->acceptProposedAction();
        TakeAddresses(addresses);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the program lives on in the float window.
    event->ignore();
    hide();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The radio buttons leave a right press to the group, so it comes here from them too.
    if (watched == m_hostBox && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        emit ServiceSettingsRequested();
        return true;
    }
    // Events from any other watched object go to the default handling.
    if (watched != m_frame)
        return QWidget::eventFilter(watched, event);
    // The heading strip moves the window: the window manager's own move where it offers
    // one, else by hand.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // startSystemMove returns false where the platform offers no move; then the window is
        // dragged by hand.
        if (windowHandle() != nullptr && windowHandle()->startSystemMove())
            return true;
        m_dragging = true;
        // For example, a press at 300,200 on a window at 50,50 gives an offset of 250,150. A move
        // to 400,260 then places the window at 150,110.
        m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Ends a hand drag. The event is not consumed, so default handling still sees it.
        m_dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace skysail
