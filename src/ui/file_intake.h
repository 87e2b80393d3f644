#pragma once

#include "services/picture_reader.h"
#include "upload/intake_rules.h"
#include "upload/pass_view.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>

class QCheckBox;
class QLabel;
class QTreeWidget;
class QWidget;

namespace skysail {

class NetworkBox;
class Prompts;

// What intake works on: the file list and the network box with its check box, the
// counter label, the hidden box thumbnails are drawn in, the status label, the window
// whose title shows each file name, and the controls locked while a drop is taken in.
struct IntakeTargets
{
    QTreeWidget* fileList = nullptr;
    NetworkBox* networkBox = nullptr;
    QCheckBox* networkMode = nullptr;
    QLabel* counter = nullptr;
    QLabel* shot = nullptr;
    QLabel* status = nullptr;
    QWidget* titleHolder = nullptr;
    QList<QWidget*> lockedDuringDrop;
    std::function<void(Badge)> showBadge;
};

// Taking local files in: by a drop on the main window, through the open dialog, and by a
// drop on the float window. Each replaces PendingImages whole and fills the file list,
// one row per file with its name (and, from the main window, a thumbnail).
class FileIntake final : public QObject
{
    Q_OBJECT

public:
    FileIntake(IntakeTargets targets, IntakeState& state, Prompts& prompts, QObject* parent = nullptr);
    // Drops the thumbnails still to be made and waits for the ones being made.
    ~FileIntake() override;

    // The main window's drop (and a paste of files or a picture), the paths as the drop
    // carried them, one by one: never joined into one text, where a CR LF in a name would
    // split it. A relative path or a name with control characters is not taken in; its row
    // says why.
    void TakeDrop(const QStringList& paths);
    // The menu item 添加图片 (and the float window's 添加, whose own title then holds each
    // file name in turn instead of the main window's). Cancel changes nothing.
    void TakeFromDialog(QWidget* titleHolder = nullptr);
    // The float window's drop: no thumbnails, no counter, no message; true when every file
    // was accepted and the pass should start.
    bool TakeFloatDrop(const QStringList& paths);

    // A 100 by 100 thumbnail at the device pixel ratio (200 by 200 pixels at 2), upright, made
    // the cheapest way the file allows (MakeThumbnail: the desktop's cache, a photo's EXIF
    // thumbnail, else decoded no larger than it needs to be) and within its budget: a file that
    // is no regular file, no picture, or a picture too large for a thumbnail gives an empty
    // (clear) picture, and `refusal` says which. Safe on any thread.
    static QImage Thumbnail(const QString& path, qreal devicePixelRatio = 1, PictureRefusal* refusal = nullptr);

    // Thumbnails are made on worker threads while the rows go in, and each lands on its row
    // when ready (a row of a list that has been cleared or refilled since gets none).
    int PendingThumbnails() const { return m_pendingThumbnails; }

    static constexpr int kThumbnailSize = 100;

    // A drop is being taken in (its loop lets events run, so another could arrive).
    bool Busy() const { return m_busy; }

signals:
    void ThumbnailsReady(); // the last thumbnail asked for has landed

private:
    // A thumbnail as a worker made it: fitted (not yet padded) and packed.
    struct Made
    {
        QImage picture;
        QByteArray packed;
        PictureRefusal refusal = PictureRefusal::None;
    };

    void ResetForLocalFiles();
    void ApplyThumbnail(quint64 generation, int row, const Made& made, qreal ratio);
    void AddRowWithThumbnail(const QString& path, QWidget* titleHolder);
    void AddRefusedRow(const QString& path, const QString& reason);
    static QStringList SafePaths(const QStringList& paths);
    void FlashCounter(int count);

    IntakeTargets m_targets;
    IntakeState& m_state;
    Prompts& m_prompts;
    bool m_busy = false;
    QThreadPool m_thumbnailPool;
    std::atomic<quint64> m_listGeneration { 0 }; // moves on whenever the file list is emptied
    int m_pendingThumbnails = 0;
    quint64 m_dropGeneration = 0;
};

inline const QString kNotAPictureMessage = QStringLiteral("您拖入的不是图片！");
inline const QString kImagesFilter
    = QStringLiteral("(*.jpg;*.bmp;*.png;*.gif;*.webp;*.jpeg)|*.jpg;*.bmp;*.png;*.gif;*.webp;*.jpeg");

// The open dialog for images: the chosen paths, none when cancelled.
QStringList OpenImagesDialogPaths(Prompts& prompts, const QString& filter);
// The same joined by CR LF, "" when cancelled.
QString OpenImagesDialog(Prompts& prompts, const QString& filter);

} // namespace skysail
