/*
 * PassUploads turns an ApiJob into a PassOrder for UploadPasses, swapping in the clipboard's
 * picture when asked. OutcomeOfPass maps the pass's rows back to one link per entry, or to the
 * first failure's text.
 */
#include "api/pass_uploads.h"

#include "upload/recorded_upload.h"

namespace skysail {

PassUploads::PassUploads(UploadPasses& passes, std::function<QString()> clipboardPicture)
    : m_passes(passes)
    , m_clipboardPicture(std::move(clipboardPicture))
{ }

void PassUploads::Upload(const ApiJob& job, std::function<void(const ApiOutcome&)> done)
{
    QStringList entries = job.entries;
    if (job.clipboard) {
        const QString picture = m_clipboardPicture();
        // No picture means an answer at once, with `done` called before returning and no pass
        // started.
        if (picture.isEmpty()) {
            done({ false, {}, kNoClipboardPicture });
            return;
        }
        entries = { picture };
    }
    // Counted before the entries are moved into the order.
    const int count = static_cast<int>(entries.size());
    PassOrder order;
    order.entries = std::move(entries);
    order.dropped = job.abandoned;
    order.ended = [done = std::move(done), count](const PassOutcome& outcome) { done(OutcomeOfPass(outcome, count)); };
    m_passes.StartPass(std::move(order));
}

ApiOutcome OutcomeOfPass(const PassOutcome& pass, int entries)
{
    if (pass.stopped)
        return { false, {}, kPassStoppedHint };
    QStringList links(entries);
    QList<bool> linked(entries, false);
    for (const PassRow& row : pass.rows) {
        // Rows are read in order; the first one that is not a link fails the whole outcome with
        // its text.
        if (!IsLinkRow(row.text))
            return { false, {}, row.text };
        // Rows naming no valid entry are ignored, and only an entry's first link is kept. With two
        // entries and links only for entry 0, the outcome is kNoServiceTicked.
        if (row.entry >= 0 && row.entry < entries && !linked[row.entry]) {
            links[row.entry] = row.text;
            linked[row.entry] = true;
        }
    }
    if (linked.contains(false))
        return { false, {}, kNoServiceTicked };
    return { true, links, {} };
}

} // namespace skysail
