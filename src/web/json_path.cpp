/*
 * Turns accessor paths into Steps and applies them to a Json tree. ParsePath reads dotted names,
 * bracketed numbers and bracketed quoted names into steps. Each step keeps its property name and,
 * when that name is a valid array index, its element number. Resolve walks the steps through
 * Child, and Assign stores at the last one. Objects are looked up by name and arrays only by
 * element number, so a step "0" can find either. Limits on index size, padding and the nesting
 * depth checked in Assign keep one path from growing the tree without bound.
 */
#include "web/json_path.h"

#include "web/text_utils.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

namespace skysail::json {
namespace {

// Assigning past an array's end pads it with nulls, as the script engine does, but not without bound.
constexpr std::size_t kMaxArrayPadding = 1 << 16;
// Array indexes as the script engine knows them are below 2^32 - 1.
constexpr std::uint64_t kArrayIndexLimit = 4294967295ULL;

// Reads the name as an index only if it is all digits with no leading zero, such as "4294967294".
// "4294967295", "01" and "1a" stay plain names. The ten-digit cap keeps the 64-bit accumulator
// from overflowing.
std::optional<std::size_t> ArrayIndex(std::string_view name)
{
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value >= kArrayIndexLimit)
        return std::nullopt;
    return static_cast<std::size_t>(value);
}

Step NameStep(std::string name)
{
    auto element = ArrayIndex(name);
    // The name is kept even for an index, because an object looks steps up by name.
    return Step { std::move(name), element };
}

// An element number written in a bracket: digits without a leading zero. Long ones name what
// the script engine would turn the number into (1e+21, say), which is never an array index.
Step NumberStep(const std::string& digits)
{
    // Up to 15 digits are exact in a double, so the text already matches the engine's.
    if (digits.size() <= 15)
        return NameStep(digits);
    double value = 0;
    // For example, "10000000000000001" reads as 1e16, so the step names "10000000000000000". With
    // 16 or more digits the value is above the index limit, so no element is set.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return Step { JsNumberText(value), std::nullopt };
}

bool IsNameStart(QChar c)
{
    // QChar::isLetter accepts any Unicode letter. Digits may only follow the first character.
    return c.isLetter() || c == u'_' || c == u'$';
}

bool IsNamePart(QChar c)
{
    return IsNameStart(c) || c.isDigit();
}

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// The quoted name of a bracket step, from the opening quote at `i`; moves `i` past the closing
// quote. Escapes read as in a script string literal; a line break or no closing quote fails.
std::optional<QString> ReadQuotedName(const QString& path, qsizetype& i)
{
    // Either quote kind opens the name. The other kind is an ordinary character inside it.
    const QChar quote = path[i++];
    QString name;
    while (i < path.size()) {
        const QChar c = path[i++];
        if (c == quote)
            return name;
        if (IsLineBreak(c))
            return std::nullopt;
        if (c != u'\\') {
            name += c;
            continue;
        }
        if (i >= path.size())
            return std::nullopt;
        const QChar e = path[i++];
        const auto hex = [&](int count) -> std::optional<QChar> {
            if (path.size() - i < count)
                return std::nullopt;
            char16_t code = 0;
            for (int d = 0; d < count; ++d) {
                const int digit = HexDigitValue(path[i + d].unicode());
                if (digit < 0)
                    return std::nullopt;
                code = static_cast<char16_t>(code * 16 + digit);
            }
            i += count;
            return QChar(code);
        };
        std::optional<QChar> decoded;
        switch (e.unicode()) {
        case u'n':
            decoded = QChar(u'\n');
            break;
        case u't':
            decoded = QChar(u'\t');
            break;
        case u'r':
            decoded = QChar(u'\r');
            break;
        case u'b':
            decoded = QChar(u'\b');
            break;
        case u'f':
            decoded = QChar(u'\f');
            break;
        case u'v':
            decoded = QChar(u'\v');
            break;
        case u'x':
            decoded = hex(2);
            break;
        case u'u':
            decoded = hex(4);
            break;
        case u'0':
            // "\0" followed by a digit would be an octal escape and is refused.
            if (i < path.size() && path[i].isDigit())
                return std::nullopt;
            decoded = QChar(u'\0');
            break;
        default:
            if (e.isDigit() || IsLineBreak(e))
                return std::nullopt; // octal escapes and line continuations are not taken
            // Any other escaped character stands for itself: "\q" gives q and "\'" gives '.
            decoded = e;
        }
        if (!decoded)
            return std::nullopt;
        name += *decoded;
    }
    // The text ended before the closing quote.
    return std::nullopt;
}

} // namespace

Step IndexStep(long long index)
{
    return NameStep(std::to_string(index));
}

std::optional<std::vector<Step>> ParsePath(const QString& path, bool bracketJoinsDirectly)
{
    std::vector<Step> steps;
    // For example, "[0].a" parses only when brackets may join the root directly.
    if (path.startsWith(u'[') && !bracketJoinsDirectly)
        return std::nullopt;
    qsizetype i = 0;
    while (i < path.size()) {
        if (path[i] == u'[') {
            ++i;
            if (i >= path.size())
                return std::nullopt;
            if (path[i] == u'\'' || path[i] == u'"') {
                const auto name = ReadQuotedName(path, i);
                if (!name)
                    return std::nullopt;
                steps.push_back(NameStep(name->toStdString()));
            } else {
                const qsizetype start = i;
                while (i < path.size() && path[i] >= u'0' && path[i] <= u'9')
                    ++i;
                const std::string digits = path.mid(start, i - start).toStdString();
                // This refuses "[]", "[01]" and "[-1]", since a minus sign is not a digit.
                if (digits.empty() || (digits.size() > 1 && digits.front() == '0'))
                    return std::nullopt;
                steps.push_back(NumberStep(digits));
            }
            // The number or quoted name must be followed at once by "]", so "[0" and "[0 ]" fail.
            if (i >= path.size() || path[i] != u']')
                return std::nullopt;
            ++i;
            continue;
        }
        // Bracket steps need no dot: "a[0].b" parses. After a dot a name must start, so "a.[0]"
        // and a trailing "." fail at the check below. For example, "['success_image'][0].url"
        // gives success_image, 0 with element 0, then url.
        if (!steps.empty()) {
            if (path[i] != u'.')
                return std::nullopt;
            ++i;
        }
        const qsizetype start = i;
        if (i >= path.size() || !IsNameStart(path[i]))
            return std::nullopt;
        while (i < path.size() && IsNamePart(path[i]))
            ++i;
        steps.push_back(NameStep(path.mid(start, i - start).toStdString()));
    }
    return steps;
}

Json* Child(Json& parent, const Step& step)
{
    // Callers pass only objects or arrays; the array branch takes the array without checking its
    // kind.
    if (parent.is_object()) {
        auto& members = parent.get_ref<Json::object_t&>();
        const auto it = members.find(step.name);
        return it == members.end() ? nullptr : &it->second;
    }
    auto& elements = parent.get_ref<Json::array_t&>();
    // A step with no element, such as "x" or "-1", finds nothing in an array.
    return step.element && *step.element < elements.size() ? &elements[*step.element] : nullptr;
}

Lookup Resolve(Json& root, std::span<const Step> steps)
{
    // With no steps the root itself is found as a Value.
    Json* current = &root;
    for (const Step& step : steps) {
        // Stepping from a missing or scalar value cannot be evaluated, unlike a missing last
        // value.
        if (!current || !(current->is_object() || current->is_array()))
            return { Found::Unevaluable };
        current = Child(*current, step);
    }
    return current ? Lookup { Found::Value, current } : Lookup { Found::Absent };
}

bool Assign(Json& root, std::span<const Step> steps, ParsedValue&& item)
{
    // The root is never replaced here. The depth counts path steps plus the value's nesting: two
    // steps and a value one object deep make 3.
    if (steps.empty() || steps.size() + item.depth > kMaxDepth)
        return false;
    const Lookup parent = Resolve(root, steps.first(steps.size() - 1));
    if (parent.found != Found::Value)
        return false;
    const Step& last = steps.back();
    if (parent.value->is_object()) {
        parent.value->get_ref<Json::object_t&>()[last.name] = std::move(item.value);
        return true;
    }
    // A name that is not an index cannot be stored in an array.
    if (!parent.value->is_array() || !last.element)
        return false;
    auto& elements = parent.value->get_ref<Json::array_t&>();
    const std::size_t index = *last.element;
    if (index < elements.size()) {
        elements[index] = std::move(item.value);
        return true;
    }
    // Since index is at least the size, the gap cannot underflow. For example, size 2 and index 5
    // give a gap of 3: nulls fill positions 2 to 4 and the value goes at 5. A gap of exactly
    // kMaxArrayPadding is still allowed.
    if (index - elements.size() > kMaxArrayPadding)
        return false;
    elements.resize(index);
    elements.push_back(std::move(item.value));
    return true;
}

} // namespace skysail::json
