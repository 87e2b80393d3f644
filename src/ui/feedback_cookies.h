#pragma once

#include <QString>

namespace skysail {

// The feedback server's cookie text (name=value pieces joined by "; "), kept from start to
// exit: it ties a submission to the visit its captcha belongs to. Main owns one and hands it
// to each feedback window. Read and written on the UI thread only; requests running
// elsewhere take a copy and hand their result back to that thread, where it replaces the
// text whole, so no one ever sees half of an update.
class FeedbackCookies
{
public:
    const QString& Text() const { return m_text; }
    void Replace(const QString& text) { m_text = text; }

private:
    QString m_text;
};

} // namespace skysail
