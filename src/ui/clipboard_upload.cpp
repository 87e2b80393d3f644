/*
 * Decides what a paste uploads, in order: copied local files, else a clipboard image saved as a
 * file, else web addresses from the mime data, else address lines from its text. Files take the
 * float window's drop path; addresses go to UploadAddresses.
 */
#include "ui/clipboard_upload.h"

#include "ui/file_intake.h"
#include "ui/main_window.h"
#include "ui/mime_intake.h"
#include "ui/pasted_pictures.h"
#include "upload/upload_passes.h"

#include <QImage>
#include <QMimeData>

namespace skysail {

ClipboardTake UploadClipboard(MainWindow& window, const QMimeData* data)
{
    UploadPasses& passes = window.Passes();
    // Checked before the data, so a paste during a pass reports Busy even when the clipboard is
    // empty.
    if (passes.LockHeld() || passes.WaitingPasses() > 0 || window.Intake().Busy())
        return ClipboardTake::Busy;
    if (data == nullptr)
        return ClipboardTake::Nothing;

    QStringList files = LocalPathsOf(data);
    if (files.isEmpty() && data->hasImage()) {
        const QString saved = SavePastedPicture(qvariant_cast<QImage>(data->imageData()));
        if (saved.isEmpty())
            return ClipboardTake::NotSaved;
        files = { saved };
    }
    if (!files.isEmpty()) {
        // Refused (a file that is no picture) as a float drop refuses it: no pass starts.
        window.TakeFloatDrop(files);
        // The lock is held afterwards only if the drop started a pass; a refused drop reports
        // Nothing.
        return passes.LockHeld() ? ClipboardTake::Started : ClipboardTake::Nothing;
    }

    QString addresses = WebAddressesOf(data);
    if (addresses.isEmpty())
        addresses = AddressLinesOf(data->text());
    if (addresses.isEmpty())
        return ClipboardTake::Nothing;
    window.UploadAddresses(addresses);
    return ClipboardTake::Started;
}

} // namespace skysail
