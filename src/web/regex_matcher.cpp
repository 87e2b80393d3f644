#include "web/regex_matcher.h"

#include "platform/gbk_codec.h"
#include "web/ecma_pattern.h"

namespace skysail {

bool RegexMatcher::RunPattern(const QString& pattern, const QString& subject, bool caseSensitive, bool multiline,
    bool global, bool quotePlaceholder)
{
    m_matches.clear();
    m_expression = QRegularExpression();
    m_pattern = pattern;
    if (quotePlaceholder)
        m_pattern.replace(QStringLiteral("#引号"), QStringLiteral("\""));
    m_subject = subject;
    m_global = global;

    const auto translation = TranslateEcmaPattern(m_pattern, multiline);
    if (!translation)
        return false;
    // "(*LF)": no CR LF pair is one line break to the engine, so a match may start at its LF.
    // Differences from a script engine that are accepted: "\S" inside a class keeps the
    // engine's ASCII meaning; case folding is Unicode's (the Kelvin sign matches "k"); a back
    // reference to a group of an earlier iteration still sees that iteration's text; lookbehinds
    // must have a bounded length; lone surrogates never match; after an empty match on a
    // surrogate pair the search moves on by the whole pair.
    m_expression = QRegularExpression(QStringLiteral("(*LF)") + translation->pattern,
        caseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption);
    if (!m_expression.isValid())
        return false;

    // The engine refuses subjects with lone surrogates, which no pattern here can match anyway;
    // with them replaced (same length) it checks the subject once instead of at every match.
    QString checked = m_subject;
    for (QChar& c : checked) {
        if (c.isSurrogate())
            c = QChar::ReplacementCharacter;
    }
    for (qsizetype i = 0; i + 1 < m_subject.size(); ++i) {
        if (m_subject[i].isHighSurrogate() && m_subject[i + 1].isLowSurrogate()) {
            checked[i] = m_subject[i];
            checked[i + 1] = m_subject[i + 1];
            ++i;
        }
    }

    qsizetype offset = 0;
    QRegularExpression::MatchOptions options = QRegularExpression::NoMatchOption;
    while (offset <= checked.size()) {
        const QRegularExpressionMatch found
            = m_expression.match(checked, offset, QRegularExpression::NormalMatch, options);
        options = QRegularExpression::DontCheckSubjectStringMatchOption;
        if (!found.hasMatch())
            break;
        Match match;
        match.start = found.capturedStart(0);
        match.text = m_subject.mid(match.start, found.capturedLength(0));
        for (std::size_t group = 0; group < translation->groups.size(); ++group) {
            const QString name = QStringLiteral("g%1").arg(group + 1);
            qsizetype start = found.capturedStart(name);
            const qsizetype end = found.capturedEnd(name);
            for (const QString& repeat : translation->groups[group].repeats) {
                const qsizetype repeatStart = found.capturedStart(repeat);
                if (repeatStart < 0 || start < repeatStart || end > found.capturedEnd(repeat))
                    start = -1;
            }
            match.groups.append(start < 0 ? QString() : m_subject.mid(start, end - start));
            match.groupStarts.append(start);
        }
        m_matches.append(match);
        if (!global)
            break;
        // As in ECMAScript the next search starts where this match ended, one further after an
        // empty match, and is never retried at the same place.
        offset = found.capturedEnd(0);
        if (found.capturedLength(0) == 0) {
            const bool pair = offset + 1 < checked.size() && checked[offset].isHighSurrogate()
                && checked[offset + 1].isLowSurrogate();
            offset += pair ? 2 : 1;
        }
    }
    return true;
}

QString RegexMatcher::ReplaceMatches(const QString& replacement) const
{
    QString out;
    qsizetype from = 0;
    for (const Match& match : m_matches) {
        out += QStringView(m_subject).mid(from, match.start - from);
        for (qsizetype i = 0; i < replacement.size(); ++i) {
            const QChar c = replacement[i];
            const QChar next = i + 1 < replacement.size() ? replacement[i + 1] : QChar();
            if (c != u'$' || next.isNull()) {
                out += c;
            } else if (next == u'$') {
                out += u'$';
                ++i;
            } else if (next == u'&') {
                out += match.text;
                ++i;
            } else if (next == u'`') {
                out += QStringView(m_subject).left(match.start);
                ++i;
            } else if (next == u'\'') {
                out += QStringView(m_subject).mid(match.start + match.text.size());
                ++i;
            } else if (next.isDigit() && next.unicode() < 128) {
                int group = next.digitValue();
                qsizetype used = 1;
                const QChar second = i + 2 < replacement.size() ? replacement[i + 2] : QChar();
                if (second.isDigit() && second.unicode() < 128
                    && group * 10 + second.digitValue() <= match.groups.size()) {
                    group = group * 10 + second.digitValue();
                    used = 2;
                }
                if (group >= 1 && group <= match.groups.size()) {
                    out += match.groups[group - 1];
                    i += used;
                } else {
                    out += c;
                }
            } else {
                out += c;
            }
        }
        from = match.start + match.text.size();
    }
    out += QStringView(m_subject).mid(from);
    return out;
}

qsizetype RegexMatcher::GbkPosition(qsizetype index) const
{
    return GbkEncode(QStringView(m_subject).left(index)).size();
}

QString RegexMatcher::GetMatch(int matchIndex, qsizetype& position, bool wantPosition) const
{
    if (matchIndex < 1 || matchIndex > m_matches.size())
        return {};
    const Match& match = m_matches[matchIndex - 1];
    if (wantPosition)
        position = GbkPosition(match.start);
    return match.text;
}

QString RegexMatcher::GetMatch(int matchIndex) const
{
    qsizetype unused = 0;
    return GetMatch(matchIndex, unused, false);
}

QString RegexMatcher::GetSubMatch(int matchIndex, int subIndex, qsizetype& position, bool wantPosition) const
{
    if (matchIndex < 1 || matchIndex > m_matches.size())
        return {};
    const Match& match = m_matches[matchIndex - 1];
    if (subIndex < 1 || subIndex > match.groups.size() || match.groupStarts[subIndex - 1] < 0)
        return {};
    if (wantPosition)
        position = GbkPosition(match.groupStarts[subIndex - 1]);
    return match.groups[subIndex - 1];
}

QString RegexMatcher::GetSubMatch(int matchIndex, int subIndex) const
{
    qsizetype unused = 0;
    return GetSubMatch(matchIndex, subIndex, unused, false);
}

int RegexMatcher::SubMatchCount() const
{
    return m_matches.isEmpty() ? 0 : static_cast<int>(m_matches.front().groups.size());
}

} // namespace skysail
