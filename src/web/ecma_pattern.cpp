#include "web/ecma_pattern.h"

#include "web/text_utils.h"

#include <QHash>

#include <algorithm>

namespace skysail {
namespace {

// ECMAScript line terminators, for ".", "^" and "$".
const QString kLineBreaks = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");
// ECMAScript's "\s" beyond the ASCII spaces that PCRE's "\s" holds.
const QString kMoreSpaces = QStringLiteral("\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}"
                                           "\\x{3000}\\x{feff}");

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString CodePoint(char32_t code)
{
    return QStringLiteral("\\x{%1}").arg(static_cast<uint>(code), 0, 16);
}

QString GroupName(int number)
{
    return QStringLiteral("g%1").arg(number);
}

// Turns an ECMAScript pattern into one for the engine (PCRE2), with ECMAScript's meaning:
// - "." and multiline "^"/"$" know the four line terminators each on its own (CR LF is two),
//   "^"/"$" without multiline only the ends of the subject;
// - "\uXXXX" (pairs of surrogates joined), "\xHH", "\v", "\cX", "\0", legacy octal escapes
//   and identity escapes ("\a" is "a"); "\s" includes the Unicode spaces;
// - "[]" matches nothing, "[^]" anything, "[" inside a class is a plain character;
// - a "{" that is no quantifier is a plain character, as are "}" and "]";
// - a back reference to a group that took no part matches the empty text, as does "\N" ahead
//   of its group; "\N" beyond the group count is an octal escape or the digit itself;
// - groups are named g1, g2 …; a repeated group holding groups gets a capture of its last
//   iteration (q1, q2 …) so that captures of earlier iterations can be told apart.
// Fails (nothing) on what ECMAScript refuses and PCRE would read otherwise: PCRE's own syntax
// ("(?i)", "(*VERB)", possessive and doubled quantifiers) and quantifiers on nothing.
class Translator
{
public:
    Translator(const QString& pattern, bool multiline)
        : m_in(pattern)
        , m_multiline(multiline)
    { }

    std::optional<EcmaPattern> Run()
    {
        CountGroups();
        m_result.groups.resize(static_cast<std::size_t>(m_totalGroups));
        struct Open
        {
            qsizetype at; // where the opening text starts in the output
            qsizetype prefix; // length of the opening text
            int number; // the group's number, 0 when it captures nothing
            int firstInside; // number of the first group inside it
            bool lookaround;
        };
        std::vector<Open> open;
        bool canRepeat = false;
        while (m_i < m_in.size()) {
            const QChar c = m_in[m_i];
            if (IsQuantifierAt(m_i)) {
                if (!canRepeat)
                    return std::nullopt;
                const qsizetype start = m_i;
                const bool many = ReadQuantifier();
                if (m_i < m_in.size() && m_in[m_i] == u'?')
                    ++m_i;
                if (IsQuantifierAt(m_i))
                    return std::nullopt;
                if (many && m_lastGroup)
                    MarkRepeated(*m_lastGroup);
                m_out += m_in.mid(start, m_i - start);
                m_lastGroup.reset();
                canRepeat = false;
                continue;
            }
            m_lastGroup.reset();
            canRepeat = true;
            ++m_i;
            switch (c.unicode()) {
            case u'\\':
                if (!Escape())
                    return std::nullopt;
                canRepeat = m_escapeCanRepeat;
                break;
            case u'[':
                Class();
                break;
            case u'(': {
                Open group { m_out.size(), 0, 0, m_groupCount + 1, false };
                if (m_in.mid(m_i, 1) != u"?") {
                    group.number = ++m_groupCount;
                    group.firstInside = m_groupCount + 1;
                    m_out += QStringLiteral("(?<%1>").arg(GroupName(group.number));
                } else if (m_in.mid(m_i, 2) == u"?:") {
                    m_i += 2;
                    m_out += u"(?:";
                } else if (m_in.mid(m_i, 2) == u"?=" || m_in.mid(m_i, 2) == u"?!") {
                    m_out += m_in.mid(m_i - 1, 3);
                    m_i += 2;
                    group.lookaround = true;
                } else if (m_in.mid(m_i, 3) == u"?<=" || m_in.mid(m_i, 3) == u"?<!") {
                    m_out += m_in.mid(m_i - 1, 4);
                    m_i += 3;
                    group.lookaround = true;
                } else if (const auto name = NamedGroupAt(m_i)) {
                    m_i += name->size() + 3;
                    group.number = ++m_groupCount;
                    group.firstInside = m_groupCount + 1;
                    m_out += QStringLiteral("(?<%1>").arg(GroupName(group.number));
                } else {
                    return std::nullopt;
                }
                group.prefix = m_out.size() - group.at;
                open.push_back(group);
                canRepeat = false;
                break;
            }
            case u')': {
                if (open.empty())
                    return std::nullopt;
                const Open group = open.back();
                open.pop_back();
                m_out += u')';
                m_lastGroup = Closed { group.at, group.prefix, group.number, group.firstInside, group.lookaround };
                break;
            }
            case u'|':
                m_out += u'|';
                canRepeat = false;
                break;
            case u'.':
                m_out += QStringLiteral("[^%1]").arg(kLineBreaks);
                break;
            case u'^':
                m_out += m_multiline ? QStringLiteral("(?<![^%1])").arg(kLineBreaks) : QStringLiteral("(?<![\\s\\S])");
                canRepeat = false;
                break;
            case u'$':
                m_out += m_multiline ? QStringLiteral("(?![^%1])").arg(kLineBreaks) : QStringLiteral("(?![\\s\\S])");
                canRepeat = false;
                break;
            case u'{':
            case u'}':
            case u']':
                m_out += u'\\';
                m_out += c;
                break;
            default:
                m_out += c;
            }
        }
        if (!open.empty())
            return std::nullopt;
        m_result.pattern = m_out;
        return m_result;
    }

private:
    struct Closed
    {
        qsizetype at;
        qsizetype prefix;
        int number;
        int firstInside;
        bool lookaround;
    };

    // ECMAScript counts every capturing group, later ones included, before reading "\N".
    void CountGroups()
    {
        bool inClass = false;
        for (qsizetype i = 0; i < m_in.size(); ++i) {
            const QChar c = m_in[i];
            if (c == u'\\') {
                ++i;
            } else if (inClass) {
                inClass = c != u']';
            } else if (c == u'[') {
                inClass = true;
            } else if (c == u'(') {
                if (m_in.mid(i + 1, 1) != u"?") {
                    ++m_totalGroups;
                } else if (const auto name = NamedGroupAt(i + 1)) {
                    m_names.insert(*name, ++m_totalGroups);
                }
            }
        }
    }

    // The name of "?<name>" at `at`, when that is what stands there.
    std::optional<QString> NamedGroupAt(qsizetype at) const
    {
        if (m_in.mid(at, 2) != u"?<")
            return std::nullopt;
        qsizetype end = at + 2;
        while (end < m_in.size() && (m_in[end].isLetterOrNumber() || m_in[end] == u'_' || m_in[end] == u'$'))
            ++end;
        if (end == at + 2 || end >= m_in.size() || m_in[end] != u'>' || IsAsciiDigit(m_in[at + 2]))
            return std::nullopt;
        return m_in.mid(at + 2, end - at - 2);
    }

    // Digits from `at`; their value and end, capped so that long runs cannot overflow.
    qsizetype Digits(qsizetype at, long long& value) const
    {
        value = 0;
        while (at < m_in.size() && IsAsciiDigit(m_in[at])) {
            value = std::min(value * 10 + m_in[at].digitValue(), 1'000'000'000LL);
            ++at;
        }
        return at;
    }

    // "*", "+", "?" or a complete "{n}", "{n,}", "{n,m}" at `at`.
    bool IsQuantifierAt(qsizetype at) const
    {
        if (at >= m_in.size())
            return false;
        const QChar c = m_in[at];
        if (c == u'*' || c == u'+' || c == u'?')
            return true;
        if (c != u'{')
            return false;
        long long value = 0;
        qsizetype end = Digits(at + 1, value);
        if (end == at + 1)
            return false;
        if (end < m_in.size() && m_in[end] == u',')
            end = Digits(end + 1, value);
        return end < m_in.size() && m_in[end] == u'}';
    }

    // Reads the quantifier at m_i; true when it allows more than one iteration.
    bool ReadQuantifier()
    {
        const QChar c = m_in[m_i++];
        if (c != u'{')
            return c != u'?';
        long long low = 0;
        long long high = 0;
        m_i = Digits(m_i, low);
        high = low;
        bool unbounded = false;
        if (m_in[m_i] == u',') {
            const qsizetype end = Digits(m_i + 1, high);
            unbounded = end == m_i + 1;
            m_i = end;
        }
        ++m_i; // the closing brace
        return unbounded || high > 1;
    }

    // A repeated group: its groups count only inside its last iteration.
    void MarkRepeated(const Closed& group)
    {
        if (group.lookaround || group.firstInside > m_groupCount)
            return;
        QString name;
        if (group.number > 0) {
            name = GroupName(group.number);
        } else {
            name = QStringLiteral("q%1").arg(++m_hiddenCount);
            // The closing parenthesis is the output's last character.
            m_out.insert(m_out.size() - 1, u')');
            m_out.insert(group.at + group.prefix, QStringLiteral("(?<%1>").arg(name));
        }
        for (int inner = group.firstInside; inner <= m_groupCount; ++inner)
            m_result.groups[static_cast<std::size_t>(inner - 1)].repeats.append(name);
    }

    // A reference to group `number`; one to a group that took no part matches the empty text.
    QString BackReference(int number) const { return QStringLiteral("(?(<%1>)\\k<%1>)").arg(GroupName(number)); }

    // "\uXXXX" at m_i (after the "u"), a following low surrogate escape joined to a high one.
    std::optional<char32_t> UnicodeEscape()
    {
        const auto unit = [&](qsizetype at) -> int {
            if (at + 4 > m_in.size())
                return -1;
            int value = 0;
            for (qsizetype i = at; i < at + 4; ++i) {
                const int digit = HexDigitValue(m_in[i].unicode());
                if (digit < 0)
                    return -1;
                value = value * 16 + digit;
            }
            return value;
        };
        const int first = unit(m_i);
        if (first < 0)
            return std::nullopt;
        m_i += 4;
        if (QChar::isHighSurrogate(static_cast<char32_t>(first)) && m_in.mid(m_i, 2) == u"\\u") {
            const int second = unit(m_i + 2);
            if (second >= 0 && QChar::isLowSurrogate(static_cast<char32_t>(second))) {
                m_i += 6;
                return QChar::surrogateToUcs4(static_cast<char16_t>(first), static_cast<char16_t>(second));
            }
        }
        return static_cast<char32_t>(first);
    }

    // A character escape shared by both contexts; nothing when `e` is none of them.
    std::optional<QString> CharacterEscape(QChar e, bool inClass)
    {
        switch (e.unicode()) {
        case u'f':
        case u'n':
        case u'r':
        case u't':
            return QString(u'\\') + e;
        case u'v':
            return CodePoint(0x0B);
        case u'c':
            if (m_i < m_in.size() && IsAsciiLetter(m_in[m_i]))
                return CodePoint(m_in[m_i++].unicode() % 32);
            return QStringLiteral("\\\\c");
        case u'x':
            if (m_i + 2 <= m_in.size() && HexDigitValue(m_in[m_i].unicode()) >= 0
                && HexDigitValue(m_in[m_i + 1].unicode()) >= 0) {
                const int value = HexDigitValue(m_in[m_i].unicode()) * 16 + HexDigitValue(m_in[m_i + 1].unicode());
                m_i += 2;
                return CodePoint(static_cast<char32_t>(value));
            }
            return QStringLiteral("x");
        case u'u': {
            const auto code = UnicodeEscape();
            if (!code)
                return QStringLiteral("u");
            if (QChar::isSurrogate(*code))
                return inClass ? QString() : QStringLiteral("(?!)"); // never in a subject
            return CodePoint(*code);
        }
        default:
            return std::nullopt;
        }
    }

    // Up to three octal digits from `at` (at most 0377), as ECMAScript's legacy escapes read them.
    QString Octal()
    {
        int value = 0;
        const qsizetype start = m_i;
        while (m_i < m_in.size() && m_i - start < 3 && m_in[m_i] >= u'0' && m_in[m_i] <= u'7'
            && value * 8 + m_in[m_i].digitValue() <= 0377) {
            value = value * 8 + m_in[m_i].digitValue();
            ++m_i;
        }
        return CodePoint(static_cast<char32_t>(value));
    }

    QString IdentityEscape(QChar e) const
    {
        if (e.unicode() < 128 && !e.isLetterOrNumber())
            return QString(u'\\') + e;
        return QString(e);
    }

    // The escape after a backslash outside a class (m_i is just past the backslash).
    bool Escape()
    {
        m_escapeCanRepeat = true;
        if (m_i >= m_in.size())
            return false;
        const QChar e = m_in[m_i++];
        if (const auto character = CharacterEscape(e, false)) {
            m_out += *character;
            return true;
        }
        switch (e.unicode()) {
        case u'b':
        case u'B':
            m_escapeCanRepeat = false;
            [[fallthrough]];
        case u'd':
        case u'D':
        case u'w':
        case u'W':
            m_out += QString(u'\\') + e;
            return true;
        case u's':
            m_out += QStringLiteral("[\\s%1]").arg(kMoreSpaces);
            return true;
        case u'S':
            m_out += QStringLiteral("[^\\s%1]").arg(kMoreSpaces);
            return true;
        case u'k':
            if (!m_names.isEmpty()) {
                const qsizetype close = m_in.indexOf(u'>', m_i);
                if (m_in.mid(m_i, 1) != u"<" || close < 0 || !m_names.contains(m_in.mid(m_i + 1, close - m_i - 1)))
                    return false;
                m_out += BackReference(m_names.value(m_in.mid(m_i + 1, close - m_i - 1)));
                m_i = close + 1;
                return true;
            }
            m_out += u'k';
            return true;
        default:
            break;
        }
        if (e == u'0' && !(m_i < m_in.size() && IsAsciiDigit(m_in[m_i]))) {
            m_out += CodePoint(0);
            return true;
        }
        if (IsAsciiDigit(e)) {
            long long number = 0;
            const qsizetype end = Digits(m_i - 1, number);
            if (e != u'0' && number <= m_totalGroups) {
                m_out += BackReference(static_cast<int>(number));
                m_i = end;
            } else {
                --m_i;
                m_out += e <= u'7' ? Octal() : (m_i++, QString(e));
            }
            return true;
        }
        m_out += IdentityEscape(e);
        return true;
    }

    // A class, from just past its "[" to just past its "]".
    void Class()
    {
        const bool negated = m_in.mid(m_i, 1) == u"^";
        if (negated)
            ++m_i;
        if (m_in.mid(m_i, 1) == u"]") {
            ++m_i;
            m_out += negated ? QStringLiteral("[\\s\\S]") : QStringLiteral("(?!)");
            return;
        }
        QString body;
        bool previousWasSet = false; // the last item was a class escape such as "\d"
        bool atStart = true;
        while (m_i < m_in.size() && m_in[m_i] != u']') {
            const QChar c = m_in[m_i++];
            bool isSet = false;
            if (c == u'\\' && m_i < m_in.size()) {
                const QChar e = m_in[m_i++];
                if (const auto character = CharacterEscape(e, true)) {
                    body += *character;
                } else if (e == u'd' || e == u'D' || e == u'w' || e == u'W' || e == u'S') {
                    body += QString(u'\\') + e;
                    isSet = true;
                } else if (e == u's') {
                    body += QStringLiteral("\\s") + kMoreSpaces;
                    isSet = true;
                } else if (e == u'b') {
                    body += CodePoint(0x08);
                } else if (e == u'-') {
                    body += QStringLiteral("\\-");
                } else if (IsAsciiDigit(e)) {
                    --m_i;
                    body += e <= u'7' ? Octal() : (m_i++, QString(e));
                } else {
                    body += IdentityEscape(e);
                }
            } else if (c == u'-' && !atStart && m_i < m_in.size() && m_in[m_i] != u']') {
                const bool nextIsSet = m_in.mid(m_i, 1) == u"\\" && m_i + 1 < m_in.size()
                    && QStringLiteral("dDwWsS").contains(m_in[m_i + 1]);
                body += previousWasSet || nextIsSet ? QStringLiteral("\\-") : QStringLiteral("-");
            } else if (c == u'[' || c == u'^' || c == u'\\') {
                body += QString(u'\\') + c;
            } else {
                body += c;
            }
            previousWasSet = isSet;
            atStart = false;
        }
        ++m_i; // the closing bracket (a class left open makes the engine fail below)
        m_out += negated ? QStringLiteral("[^") : QStringLiteral("[");
        m_out += body;
        if (m_i <= m_in.size())
            m_out += u']';
    }

    const QString& m_in;
    const bool m_multiline;
    qsizetype m_i = 0;
    QString m_out;
    EcmaPattern m_result;
    int m_totalGroups = 0;
    int m_groupCount = 0;
    int m_hiddenCount = 0;
    QHash<QString, int> m_names;
    std::optional<Closed> m_lastGroup;
    bool m_escapeCanRepeat = true;
};

} // namespace

std::optional<EcmaPattern> TranslateEcmaPattern(const QString& pattern, bool multiline)
{
    return Translator(pattern, multiline).Run();
}

} // namespace skysail
