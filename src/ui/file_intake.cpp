#include "ui/file_intake.h"

#include "ui/network_box.h"
#include "ui/prompts.h"
#include "upload/upload_passes.h"

#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>

namespace skysail {

QString OpenImagesDialog(Prompts& prompts, const QString& filter)
{
    QStringList paths = prompts.OpenFiles(QString(), filter);
    for (QString& path : paths)
        path = QDir::toNativeSeparators(path);
    return paths.join(QStringLiteral("\r\n"));
}

FileIntake::FileIntake(IntakeTargets targets, IntakeState& state, Prompts& prompts, QObject* parent)
    : QObject(parent)
    , m_targets(std::move(targets))
    , m_state(state)
    , m_prompts(prompts)
{
    // A photo decodes in tens of milliseconds even scaled down: off the UI thread, on every
    // core, so a big drop neither freezes the window nor takes longer than it must.
    m_thumbnailPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    connect(
        m_targets.fileList->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++m_listGeneration; });
}

FileIntake::~FileIntake()
{
    m_thumbnailPool.clear();
    m_thumbnailPool.waitForDone();
}

QImage FileIntake::Thumbnail(const QString& path)
{
    QImage thumbnail(kThumbnailSize, kThumbnailSize, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    QImageReader reader(path);
    const QSize size = reader.size();
    const QSize box(kThumbnailSize, kThumbnailSize);
    // Lets the JPEG decoder skip most of the work, and keeps a huge picture from ever
    // being decoded whole.
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull())
        return thumbnail;
    const QImage fitted = image.width() > box.width() || image.height() > box.height()
        ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    QPainter painter(&thumbnail);
    painter.drawImage((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2, fitted);
    return thumbnail;
}

void FileIntake::ResetForLocalFiles()
{
    m_targets.fileList->clear();
    m_targets.networkMode->setChecked(false);
    m_targets.networkBox->hide();
    m_targets.networkBox->SetText(kNetworkPlaceholder); // PendingImages empties with it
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
    ++m_pendingThumbnails;
    m_thumbnailPool.start([this, generation, index, path] {
        // A list emptied meanwhile has no row for it: skip the decode, only report back.
        const QImage thumbnail = generation == m_listGeneration ? Thumbnail(path) : QImage();
        QMetaObject::invokeMethod(
            this, [=, this] { ApplyThumbnail(generation, index, thumbnail); }, Qt::QueuedConnection);
    });
}

void FileIntake::ApplyThumbnail(quint64 generation, int row, const QImage& thumbnail)
{
    if (generation == m_listGeneration) {
        if (QTreeWidgetItem* item = m_targets.fileList->topLevelItem(row)) {
            const QPixmap picture = QPixmap::fromImage(thumbnail);
            m_targets.shot->setPixmap(picture);
            item->setIcon(0, QIcon(picture));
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

void FileIntake::TakeDrop(const QString& dropped)
{
    if (m_busy)
        return;
    m_busy = true;
    const quint64 generation = ++m_dropGeneration;
    ResetForLocalFiles();
    for (QWidget* control : m_targets.lockedDuringDrop)
        control->setEnabled(false);
    m_targets.counter->show();
    m_state.pendingImages = SplitLines(dropped);

    const QStringList entries = m_state.pendingImages;
    const auto unlock = [this] {
        for (QWidget* control : m_targets.lockedDuringDrop)
            control->setEnabled(true);
    };
    for (int i = 1; i <= entries.size(); ++i) {
        const QString& path = entries[i - 1];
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
    const QString chosen = OpenImagesDialog(m_prompts, kImagesFilter);
    if (chosen.isEmpty())
        return;
    ResetForLocalFiles();
    m_state.pendingImages = SplitLines(chosen);
    const QStringList entries = m_state.pendingImages;
    for (const QString& path : entries) {
        AddRowWithThumbnail(path, titleHolder != nullptr ? titleHolder : m_targets.titleHolder);
        m_targets.fileList->setFocus();
        m_prompts.HandleEvents();
    }
}

bool FileIntake::TakeFloatDrop(const QString& dropped)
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
    m_state.pendingImages = SplitLines(dropped);
    const QStringList entries = m_state.pendingImages;
    for (const QString& path : entries) {
        // Ending in ".jpg" and so on is the same as the drop's rule on the text after the
        // last dot.
        if (!IsAcceptedExtension(ExtensionOf(path))) {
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
