/*
 * Tests RunPattern, which compiles a pattern, runs it over a subject and keeps its matches, and
 * the accessors that read those matches back by 1-based match and group index. With only a pattern
 * and a subject, the tests show it finds every match, ignores case and lets ^ and $ hold at each
 * line. The trailing flags, in order, make it case-sensitive, single-line, stop after the first
 * match, and let the quote marker stand for a double quote. Positions come back as 0-based counts
 * of GBK bytes, and results follow ECMAScript matching.
 */
#include "web/regex_matcher.h"

#include <gtest/gtest.h>

namespace skysail {
namespace {

// The lazy .+? stops at the first "charset=", [^\w]? skips one quote or other non-word character,
// and group 1 takes the run of word characters and "-" that follows.
const QString kCharsetPattern = QStringLiteral("<meta.+?charset=[^\\w]?([-\\w]+)");

TEST(RegexMatcherTest, FindsTheDeclaredCharset)
{
    struct Case
    {
        QString page;
        QString charset;
    };
    // The last two pages put a line break between "<meta" and "charset"; "." crosses neither CR LF
    // nor LF, so neither page matches and the expected charset is empty.
    const Case cases[] = {
        { "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gbk\">", "gbk" },
        { "<HEAD><META charset=\"UTF-8\"></HEAD>", "UTF-8" },
        { "<html><body>no declaration</body></html>", "" },
        { "<meta name=x\r\ncontent=\"text/html; charset=big5\">", "" },
        { "<meta name=x\ncontent=\"text/html; charset=big5\">", "" },
    };
    for (const Case& c : cases) {
        RegexMatcher matcher;
        // RunPattern gives true for any pattern that compiles, matched or not; only a bad pattern
        // gives false.
        EXPECT_TRUE(matcher.RunPattern(kCharsetPattern, c.page)) << c.page.toStdString();
        EXPECT_EQ(matcher.GetSubMatch(1, 1), c.charset) << c.page.toStdString();
    }
}

TEST(RegexMatcherTest, CountsMatchesAndGroups)
{
    RegexMatcher matcher;
    EXPECT_EQ(matcher.GetPattern(), "");
    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("a"), QStringLiteral("aaa")));
    EXPECT_EQ(matcher.MatchCount(), 3);
    // Fifth argument false: the run stops after the first match, so "aaa" yields one match where
    // the default yields three.
    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("a"), QStringLiteral("aaa"), false, true, false));
    EXPECT_EQ(matcher.MatchCount(), 1);

    // "é=3;" does not match because "é" is not \w, and "=3;" alone lacks the \w+ before "=".
    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("(\\w+)=(\\d+)?;"), QStringLiteral("x=1; Y=; é=3;")));
    EXPECT_EQ(matcher.MatchCount(), 2); // \w is ASCII only
    EXPECT_EQ(matcher.SubMatchCount(), 2);
    qsizetype position = -1;
    // With the last argument true, the match offset is written to position: 5, because "x=1; "
    // comes before "Y=;".
    EXPECT_EQ(matcher.GetMatch(2, position, true), "Y=;");
    EXPECT_EQ(position, 5);
    // (\d+)? skipped in "Y=;", so group 2 took no part.
    EXPECT_EQ(matcher.GetSubMatch(2, 2, position, true), ""); // took no part
    EXPECT_EQ(matcher.GetSubMatch(1, 2), "1");
    // An index past MatchCount gives empty text rather than an error.
    EXPECT_EQ(matcher.GetMatch(3), "");
    EXPECT_EQ(matcher.GetSubMatch(1, 3), "");
    // $1 and $2 are groups, $& is the whole match and $$ is one "$"; a group that took no part
    // becomes empty, and text outside the matches, here " é=3;", passes through unchanged.
    EXPECT_EQ(matcher.ReplaceMatches(QStringLiteral("[$1|$2|$&|$$]")), "[x|1|x=1;|$] [Y||Y=;|$] é=3;");

    // The copy carries the pattern and every match, so it answers without running again.
    RegexMatcher copy = matcher;
    EXPECT_EQ(copy.GetSubMatch(1, 1), "x");
    EXPECT_EQ(copy.GetPattern(), "(\\w+)=(\\d+)?;");
}

TEST(RegexMatcherTest, CaseMultilineQuotesAndBadPatterns)
{
    RegexMatcher matcher;
    // Third argument true makes case count, so only the last "B" matches; by default "b" matches
    // too, with ^ and $ holding at both CR LF and LF.
    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("^B$"), QStringLiteral("a\r\nb\nB"), true));
    EXPECT_EQ(matcher.MatchCount(), 1);
    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("^B$"), QStringLiteral("a\r\nb\nB")));
    EXPECT_EQ(matcher.MatchCount(), 2);
    // Fourth argument false: ^ and $ hold only at the subject's ends, so "^b$" cannot match
    // "a\nb".
    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("^b$"), QStringLiteral("a\nb"), false, false));
    EXPECT_EQ(matcher.MatchCount(), 0);
    // With the sixth argument true, "#引号" in the pattern matches a double quote, as the expected
    // group "x" shows.
    ASSERT_TRUE(matcher.RunPattern(
        QStringLiteral("id=#引号(.+?)#引号"), QStringLiteral("<p id=\"x\">"), false, true, true, true));
    EXPECT_EQ(matcher.GetSubMatch(1, 1), "x");
    // A pattern that does not compile also clears the previous results.
    EXPECT_FALSE(matcher.RunPattern(QStringLiteral("(unclosed"), QStringLiteral("text")));
    EXPECT_EQ(matcher.MatchCount(), 0);
}

TEST(RegexMatcherTest, LongSubjectsDoNotOverflow)
{
    // 1 << 20, that is 1048576, letters come before the tag, and the lazy .+? still has to reach
    // it.
    const QString subject = QString(1 << 20, u'a') + QStringLiteral("<meta charset=utf-8>");
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.RunPattern(kCharsetPattern, subject));
    EXPECT_EQ(matcher.GetSubMatch(1, 1), "utf-8");
    // Backtracking over every character: the engine may give up, but never crashes.
    EXPECT_TRUE(matcher.RunPattern(QStringLiteral("(a|b)*<meta.+?charset=([-\\w]+)"), subject));
    // Either outcome passes: no match if the engine stops backtracking, or the one match ending at
    // the tag.
    EXPECT_LE(matcher.MatchCount(), 1);
}

// An empty match adds an empty string, so in the joined text it shows as nothing between two
// separators.
QStringList AllMatches(const RegexMatcher& matcher)
{
    QStringList matches;
    for (int i = 1; i <= matcher.MatchCount(); ++i)
        matches.append(matcher.GetMatch(i));
    return matches;
}

// What an ECMAScript engine finds, match by match ("|" between them).
TEST(RegexMatcherTest, MatchesAsECMAScriptDoes)
{
    struct Case
    {
        const char* pattern;
        const char* subject;
        bool multiline;
        const char* matches;
    };
    const Case cases[] = {
        { "[^a]b", "a\r\nb", true, "\nb" }, // a match may start at the LF of CR LF
        { "^\\n", "a\r\n", true, "\n" }, // "^" between CR and LF
        { "\\r$", "a\r\nb", true, "\r" }, // "$" between CR and LF
        { "a*?", "aa", true, "||" }, // no second try at the place of an empty match
        { "x*", "axb", true, "|x||" },
        { "\\u4e2d", "中文", true, "中" },
        { "[\\u4e00-\\u9fa5]+", "ab中文cd", true, "中文" },
        { "\\x41\\u0042", "xAB", true, "AB" },
        { "a$", "a\n", false, "" },
        { "^a", "b\na", false, "" },
        { ".", "\xE2\x80\xA8\r\n", true, "" }, // "." crosses no line break, U+2028 included
        { "[]", "a", true, "" },
        { "[^]", "\n", true, "\n" },
        { "[[:alpha:]]", "b:]", true, ":]" }, // no POSIX classes: a class, then "]"
        { "a{,2}", "a{,2}", true, "a{,2}" }, // not a quantifier
        { "\\s+",
            "a\xE3\x80\x80\xC2\xA0"
            "b",
            true, "\xE3\x80\x80\xC2\xA0" },
        { "(a)\\1", "aa", true, "aa" },
        { "\\1(a)", "a", true, "a" },
        { "(?<n>a)\\k<n>", "aaa", true, "aa" },
        { "\\12|\\8|\\a|\\cJ", "\n8a", true, "\n|8|a" }, // octal, identity and control escapes
        { "[\\d-z]+", "1-z", true, "1-z" },
        { "a{2}|(?=b)\\w", "aaab", true, "aa|b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.RunPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.subject), true, c.multiline));
        const QString expected = QString::fromUtf8(c.matches);
        EXPECT_EQ(AllMatches(matcher).join(u'|'), expected);
        // Joined text cannot tell one empty match from none, so a pattern with "*" must match at
        // least once. Example: "a*?" on "aa" matches empty at 0, 1 and 2, giving "||" and a count
        // of 3.
        if (!expected.isEmpty() || QString::fromUtf8(c.pattern).contains(u'*'))
            EXPECT_GT(matcher.MatchCount(), 0);
        else
            EXPECT_EQ(matcher.MatchCount(), 0);
    }
}

TEST(RegexMatcherTest, GroupsHoldTheirLastIteration)
{
    struct Case
    {
        const char* pattern;
        const char* subject;
        const char* groups; // "|" between groups; "-" for one that took no part
    };
    // Example: "(?:(a)|b)+" on "ab" takes "b" last and resets group 1, so it reads "-"; on "ba"
    // the last pass took "a".
    const Case cases[] = {
        { "(?:(a)|b)+", "ab", "-" },
        { "(?:(a)|(b))+", "ab", "-|b" },
        { "((a)|b)+", "ab", "b|-" },
        { "(?:(?:(a)|b)c)+", "acbc", "-" },
        { "(?:(a)|b)+", "ba", "a" },
        { "(z)?(?:(a)|b)*", "ab", "-|-" },
        { "(a)|b", "b", "-" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.RunPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.subject)));
        ASSERT_GE(matcher.MatchCount(), 1);
        QStringList groups;
        for (int i = 1; i <= matcher.SubMatchCount(); ++i) {
            qsizetype position = -1;
            const QString text = matcher.GetSubMatch(1, i, position, true);
            // A negative position marks a group that took no part, as distinct from one that
            // matched empty text.
            groups.append(position < 0 ? QStringLiteral("-") : text);
        }
        EXPECT_EQ(groups.join(u'|'), QString::fromUtf8(c.groups));
    }
}

TEST(RegexMatcherTest, EscapesPositionsAndReplacements)
{
    RegexMatcher matcher;
    // Possessive quantifiers and inline flag groups do not compile here.
    EXPECT_FALSE(matcher.RunPattern(QStringLiteral("a++"), QStringLiteral("a"))); // no possessive forms
    EXPECT_FALSE(matcher.RunPattern(QStringLiteral("(?i)a"), QStringLiteral("a")));

    // Positions count the GBK bytes before the match.
    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("b(c)"), QStringLiteral("中文bc")));
    qsizetype position = -1;
    EXPECT_EQ(matcher.GetMatch(1, position, true), "bc");
    // 中 and 文 take two GBK bytes each, so "bc" starts at byte 4 and group "c" at 5, though in
    // characters they sit at 2 and 3.
    EXPECT_EQ(position, 4);
    EXPECT_EQ(matcher.GetSubMatch(1, 1, position, true), "c");
    EXPECT_EQ(position, 5);

    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("b"), QStringLiteral("abcb!")));
    // $` is the subject before the match and $' the subject after it: "a" and "cb!" for the "b" at
    // 1, then "abc" and "!" for the one at 3.
    EXPECT_EQ(matcher.ReplaceMatches(QStringLiteral("[$`|$'|$&]")), "a[a|cb!|b]c[abc|!|b]!");
    ASSERT_TRUE(matcher.RunPattern(QStringLiteral("(a)|b"), QStringLiteral("b")));
    // $1 took no part and becomes empty; $2 names a group the pattern lacks and $0 is no group
    // reference, so both stay as written.
    EXPECT_EQ(matcher.ReplaceMatches(QStringLiteral("[$1$2$0]")), "[$2$0]");
}

} // namespace
} // namespace skysail
