// Feeds arbitrary patterns and subjects to RegexMatcher, through the ECMAScript translation and
// the match loop. Input layout: the pattern up to the first zero byte, the subject after it;
// the first byte chooses case, multiline and global.
#include "web/regex_matcher.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = input.indexOf('\0');
    const QString pattern = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString subject = QString::fromUtf8(split < 0 ? QByteArray() : input.mid(split + 1));

    skysail::RegexMatcher matcher;
    if (!matcher.RunPattern(pattern, subject, flags & 1, flags & 2, flags & 4))
        return 0;
    qsizetype position = 0;
    for (int i = 1; i <= matcher.MatchCount(); ++i) {
        (void)matcher.GetMatch(i, position, true);
        for (int group = 1; group <= matcher.SubMatchCount(); ++group)
            (void)matcher.GetSubMatch(i, group, position, true);
    }
    (void)matcher.ReplaceMatches(QStringLiteral("[$&|$`|$'|$1|$$]"));
    return 0;
}
