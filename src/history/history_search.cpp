/*
 * Turns a typed search into words, then into an FTS5 trigram query that narrows candidates, then
 * into the check of each candidate. SearchWords runs first; TrigramQuery and MatchesWords take its
 * list, since the triples only find a superset of the matches.
 */
#include "history/history_search.h"

#include <QRegularExpression>

namespace skysail {
namespace {

constexpr qsizetype kMaxWords = 32;
constexpr qsizetype kMaxWordLength = 256;
// Enough triples to narrow a search down; the check of each candidate does the rest.
constexpr qsizetype kMaxTriples = 24;

} // namespace

QStringList SearchWords(const QString& search)
{
    // Splitting at runs of white space with empty parts skipped keeps leading or trailing blanks
    // from making empty words; an all-blank search gives an empty list.
    QStringList words = search.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.size() > kMaxWords)
        words.resize(kMaxWords);
    for (QString& word : words)
        word.truncate(kMaxWordLength);
    return words;
}

QString TrigramQuery(const QStringList& words)
{
    QStringList triples;
    for (const QString& word : words) {
        // Triples of characters, not of UTF-16 units: the index counts characters.
        const QList<uint> characters = word.toUcs4();
        // A word of n characters gives n-2 triples, e.g. "cats" gives "cat" and "ats"; a shorter
        // word gives none.
        for (qsizetype i = 0; i + 3 <= characters.size(); ++i) {
            QString triple = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData() + i), 3);
            // FTS5 escapes a quote inside a quoted string by doubling it, so a word holding one
            // still forms a valid phrase.
            triple.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            const QString quoted = QLatin1Char('"') + triple + QLatin1Char('"');
            if (!triples.contains(quoted))
                triples.append(quoted);
            if (triples.size() == kMaxTriples)
                return triples.join(QStringLiteral(" AND "));
        }
    }
    return triples.join(QStringLiteral(" AND "));
}

bool MatchesWords(const QStringList& words, const QString& name, const QString& link)
{
    for (const QString& word : words) {
        if (!name.contains(word, Qt::CaseInsensitive) && !link.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace skysail
