#pragma once

#include <QString>
#include <QStringList>

namespace skysail {

// The words of a search: split at white space, empty ones dropped, at most a few dozen
// (a pasted page of text must not become a query of thousands of terms).
QStringList SearchWords(const QString& search);

// The full-text query that finds every record holding all words that are at least three
// characters long (the index is of character triples), as an AND of quoted triples: a
// superset of the matches, which MatchesWords then checks. Empty when no word is long
// enough; such a search checks every record instead.
QString TrigramQuery(const QStringList& words);

// Whether name or link holds every word, in any case.
bool MatchesWords(const QStringList& words, const QString& name, const QString& link);

} // namespace skysail
