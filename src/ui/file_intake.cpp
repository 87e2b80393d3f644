#include "ui/file_intake.h"

#include "services/thumbnail_maker.h"
#include "ui/network_box.h"
#include "ui/prompts.h"
#include "ui/thumbnail_icon.h"
#include "upload/upload_passes.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QRandomGenerator>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>

namespace skysail {

namespace {

// Decodes at once, each up to the budget: enough to keep up with a drop of photos, few enough
// that a drop of big PNGs stays within a few hundred megabytes.
constexpr int kMaxThumbnailThreads = 4;

QString RefusalText(PictureRefusal refusal)
{
    switch (refusal) {
    case PictureRefusal::None:
        return {};
    case PictureRefusal::Unreadable:
        return QStringLiteral("无法读取该文件");
    case PictureRefusal::NotAPicture:
        return QStringLiteral("不是可识别的图片");
    case PictureRefusal::TooLarge:
        return QStringLiteral("图片过大，不显示缩略图");
    }
    return {};
}

} // namespace

QStringList OpenImagesDialogPaths(Prompts& prompts, const QString& filter)
{
    QStringList paths = prompts.OpenFiles(QString(), filter);
    for (QString& path : paths)
        path = QDir::toNativeSeparators(path);
    return paths;
}

QString OpenImagesDialog(Prompts& prompts, const QString& filter)
{
    return OpenImagesDialogPaths(prompts, filter).join(QStringLiteral("\r\n"));
}

FileIntake::FileIntake(IntakeTargets targets, IntakeState& state, Prompts& prompts, QObject* parent)
    : QObject(parent)
    , m_targets(std::move(targets))
    , m_state(state)
    , m_prompts(prompts)
{
    // A photo decodes in tens of milliseconds even scaled down: off the UI thread, on several
    // cores, so a big drop neither freezes the window nor takes longer than it must.
    m_thumbnailPool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, kMaxThumbnailThreads));
    connect(
        m_targets.fileList->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++m_listGeneration; });
}

FileIntake::~FileIntake()
{
    m_thumbnailPool.clear();
    m_thumbnailPool.waitForDone();
}

QImage FileIntake::Thumbnail(const QString& path, qreal devicePixelRatio, PictureRefusal* refusal)
{
    // Made in device pixels, so a scaled screen shows it sharp.
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1);
    const int side = qRound(kThumbnailSize * ratio);
    const ReadPicture picture = MakeThumbnail(path, side);
    if (refusal != nullptr)
        *refusal = picture.refusal;
    QImage thumbnail = PaddedThumbnail(picture.image, side);
    thumbnail.setDevicePixelRatio(ratio);
    return thumbnail;
}

void FileIntake::ResetForLocalFiles()
{
    m_targets.fileList->clear();
    m_targets.networkMode->setChecked(false);
    m_targets.networkBox->hide();
    m_targets.networkBox->SetText(kNetworkPlaceholder); // PendingImages empties with it
}

QStringList FileIntake::SafePaths(const QStringList& paths)
{
    QStringList safe;
    for (const QString& path : paths)
        if (UnsafePathReason(path).isEmpty())
            safe.append(path);
    return safe;
}

void FileIntake::AddRefusedRow(const QString& path, const QString& reason)
{
    auto* row = new QTreeWidgetItem(
        QStringList { VisibleText(FileNameOf(path)) + QStringLiteral("（未收入：") + reason + u'）' });
    row->setToolTip(0, VisibleText(path) + u'\n' + reason);
    row->setForeground(0, m_targets.fileList->palette().brush(QPalette::Disabled, QPalette::Text));
    m_targets.fileList->addTopLevelItem(row);
}

void FileIntake::AddRowWithThumbnail(const QString& path, QWidget* titleHolder)
{
    const QString name = FileNameOf(path);
    titleHolder->setWindowTitle(name);
    static const QIcon blank = [] {
        QPixmap empty(kThumbnailSize, kThumbnailSize);
        empty.fill(Qt::transparent);
        return QIcon(empty);
    }();
    auto* row = new QTreeWidgetItem(QStringList { titleHolder->windowTitle() });
    row->setToolTip(0, path); // the name may be cut off at the list's edge
    row->setIcon(0, blank);
    m_targets.fileList->addTopLevelItem(row);

    const quint64 generation = m_listGeneration;
    const int index = m_targets.fileList->topLevelItemCount() - 1;
    const qreal ratio = std::max<qreal>(m_targets.fileList->devicePixelRatioF(), 1);
    ++m_pendingThumbnails;
    m_thumbnailPool.start([this, generation, index, path, ratio] {
        // A list emptied meanwhile has no row for it: skip the work, only report back.
        Made made;
        if (generation == m_listGeneration) {
            const ReadPicture picture = MakeThumbnail(path, qRound(kThumbnailSize * ratio));
            made.picture = picture.image;
            made.refusal = picture.refusal;
            // Packed here, off the UI thread: the row keeps it so.
            made.packed = PackThumbnail(picture.image);
        }
        QMetaObject::invokeMethod(
            this, [this, generation, index, ratio, made] { ApplyThumbnail(generation, index, made, ratio); },
            Qt::QueuedConnection);
    });
}

void FileIntake::ApplyThumbnail(quint64 generation, int row, const Made& made, qreal ratio)
{
    if (generation == m_listGeneration) {
        if (QTreeWidgetItem* item = m_targets.fileList->topLevelItem(row)) {
            if (made.refusal == PictureRefusal::None) {
                const int side = qRound(kThumbnailSize * ratio);
                const QIcon icon = ThumbnailIcon(made.picture, made.packed, side, ratio);
                m_targets.shot->setPixmap(icon.pixmap(QSize(kThumbnailSize, kThumbnailSize), ratio));
                item->setIcon(0, icon);
            } else {
                // The row stays, without a picture; its entry goes to the pass, which says
                // what it makes of the file.
                item->setToolTip(0, item->toolTip(0) + u'\n' + RefusalText(made.refusal));
            }
        }
    }
    if (--m_pendingThumbnails == 0)
        emit ThumbnailsReady();
}

void FileIntake::FlashCounter(int count)
{
    QLabel* counter = m_targets.counter;
    auto* random = QRandomGenerator::global();
    counter->move(random->bounded(0, 799), random->bounded(0, 472));
    QFont font = counter->font();
    font.setPixelSize(random->bounded(18, 65));
    counter->setFont(font);
    QPalette palette = counter->palette();
    palette.setColor(
        QPalette::WindowText, QColor(random->bounded(0, 256), random->bounded(0, 256), random->bounded(0, 256)));
    counter->setPalette(palette);
    counter->setText(QString::number(count));
    counter->adjustSize();
    counter->raise();
}

void FileIntake::TakeDrop(const QStringList& paths)
{
    if (m_busy)
        return;
    m_busy = true;
    const quint64 generation = ++m_dropGeneration;
    ResetForLocalFiles();
    for (QWidget* control : m_targets.lockedDuringDrop)
        control->setEnabled(false);
    m_targets.counter->show();
    m_state.pendingImages = SafePaths(paths);

    const auto unlock = [this] {
        for (QWidget* control : m_targets.lockedDuringDrop)
            control->setEnabled(true);
    };
    for (int i = 1; i <= paths.size(); ++i) {
        const QString& path = paths[i - 1];
        FlashCounter(i);
        const QString extension = ExtensionOf(path);
        m_state.lastDroppedExtension = extension;
        if (!IsAcceptedExtension(extension)) {
            m_prompts.Message(kNotAPictureMessage, PromptIcon::Error);
            m_state.pendingImages.clear();
            unlock();
            m_targets.counter->hide();
            m_busy = false;
            return;
        }
        m_targets.status->setText(kStatusWaiting);
        m_targets.showBadge(Badge::Drop);
        if (const QString reason = UnsafePathReason(path); !reason.isEmpty())
            AddRefusedRow(path, reason);
        else
            AddRowWithThumbnail(path, m_targets.titleHolder);
        m_targets.fileList->setFocus();
        m_prompts.HandleEvents();
    }
    unlock();
    m_busy = false;
    m_prompts.Wait(2000);
    if (generation == m_dropGeneration) // a later drop owns the counter now
        m_targets.counter->hide();
}

void FileIntake::TakeFromDialog(QWidget* titleHolder)
{
    if (m_busy)
        return;
    const QStringList chosen = OpenImagesDialogPaths(m_prompts, kImagesFilter);
    if (chosen.isEmpty())
        return;
    ResetForLocalFiles();
    m_state.pendingImages = SafePaths(chosen);
    for (const QString& path : chosen) {
        if (const QString reason = UnsafePathReason(path); !reason.isEmpty())
            AddRefusedRow(path, reason);
        else
            AddRowWithThumbnail(path, titleHolder != nullptr ? titleHolder : m_targets.titleHolder);
        m_targets.fileList->setFocus();
        m_prompts.HandleEvents();
    }
}

bool FileIntake::TakeFloatDrop(const QStringList& paths)
{
    if (m_busy)
        return false;
    m_busy = true;
    const auto done = [this](bool accepted) {
        m_busy = false;
        return accepted;
    };
    // Dropped files are files: with the network box ticked the pass would take them for
    // addresses, so the box goes off as it does for a drop on the main window.
    if (m_targets.networkMode->isChecked())
        ResetForLocalFiles();
    m_targets.fileList->clear();
    m_state.pendingImages = paths;
    for (const QString& path : paths) {
        // Ending in ".jpg" and so on is the same as the drop's rule on the text after the
        // last dot. A name that may not be taken in ends the drop as another file would, and
        // its row says why.
        const QString reason = UnsafePathReason(path);
        if (!IsAcceptedExtension(ExtensionOf(path)) || !reason.isEmpty()) {
            if (!reason.isEmpty())
                AddRefusedRow(path, reason);
            m_state.pendingImages.clear();
            return done(false);
        }
        m_targets.status->setText(kStatusWaiting);
        m_targets.showBadge(Badge::Drop);
        auto* row = new QTreeWidgetItem(QStringList { FileNameOf(path), path });
        row->setToolTip(0, path);
        m_targets.fileList->addTopLevelItem(row);
        m_targets.fileList->setFocus();
        m_prompts.HandleEvents();
    }
    return done(true);
}

} // namespace skysail
