#include "web/json_text.h"

#include "web/text_utils.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

namespace skysail::json {

// UTF-8 to text, keeping a leading U+FEFF: in a member it is text, not a byte order mark.
QString TextOf(std::string_view utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// ---- numbers as text -------------------------------------------------------------------------

// printf's "%.13g", but independent of the C locale (Qt sets it from the environment).
std::string FormatG13(double number)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

// The script engine's number-to-text: shortest digits that read back to the same double, plain
// form from 1e-6 up to below 1e21, exponent form outside.
std::string JsNumberText(double number)
{
    if (std::isnan(number))
        return "NaN";
    if (std::isinf(number))
        return number < 0 ? "-Infinity" : "Infinity";
    if (number == 0)
        return "0"; // minus zero too
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t ePos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c != '.')
            digits += c;
    std::string_view exponentText = text.substr(ePos + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // the value is 0.digits × 10^n
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out += '.';
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += n - 1 < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

namespace {

// ---- compact JSON text -----------------------------------------------------------------------

void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// No whitespace, members in the object's order, numbers as the script engine writes them and
// non-finite ones as null. Recursion is bounded by kMaxDepth.
void AppendCompact(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        out += std::isfinite(number) ? JsNumberText(number) : std::string("null");
        break;
    }
    case Json::value_t::string:
        AppendQuoted(out, value.get_ref<const Json::string_t&>());
        break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            if (!first)
                out += ',';
            first = false;
            AppendCompact(out, element);
        }
        out += ']';
        break;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
            if (!first)
                out += ',';
            first = false;
            AppendQuoted(out, name);
            out += ':';
            AppendCompact(out, member);
        }
        out += '}';
        break;
    }
    default: // null, and kinds a parsed text never holds
        out += "null";
    }
}

} // namespace

QString CompactText(const Json& value)
{
    std::string out;
    AppendCompact(out, value);
    return TextOf(out);
}

namespace {

// Objects longer than this get a name index while they are parsed (repeated names are looked up).
constexpr std::size_t kIndexMembersFrom = 32;

// ---- reading JSON text -----------------------------------------------------------------------

bool IsJsonNumber(std::string_view token)
{
    std::size_t i = 0;
    const auto digitsFrom = [&](std::size_t at) {
        std::size_t end = at;
        while (end < token.size() && token[end] >= '0' && token[end] <= '9')
            ++end;
        return end;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    std::size_t end = digitsFrom(i);
    if (end == i || (token[i] == '0' && end - i > 1))
        return false;
    i = end;
    if (i < token.size() && token[i] == '.') {
        end = digitsFrom(i + 1);
        if (end == i + 1)
            return false;
        i = end;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        end = digitsFrom(i);
        if (end == i)
            return false;
        i = end;
    }
    return i == token.size();
}

// True for a valid JSON number whose magnitude is beyond double range (not for underflow).
bool OverflowsDouble(std::string_view token)
{
    double value = 0;
    if (std::from_chars(token.data(), token.data() + token.size(), value).ec != std::errc::result_out_of_range)
        return false;
    // Out of range either way: the power of ten of the leading digit tells overflow from underflow.
    std::size_t i = token.front() == '-' ? 1 : 0;
    const std::size_t ePos = std::min(token.find_first_of("eE"), token.size());
    const std::size_t dot = std::min(token.find('.'), ePos);
    long long power = 0;
    bool found = false;
    for (; i < ePos && !found; ++i) {
        if (token[i] == '.' || token[i] == '0')
            continue;
        found = true;
        power = i < dot ? static_cast<long long>(dot - i) - 1 : -static_cast<long long>(i - dot);
    }
    long long exponent = 0;
    if (ePos < token.size()) {
        std::size_t j = ePos + 1;
        const bool negative = token[j] == '-';
        if (token[j] == '+' || token[j] == '-')
            ++j;
        for (; j < token.size(); ++j)
            exponent = std::min(exponent * 10 + (token[j] - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return found && power + exponent > 0;
}

// The code unit of a "\uXXXX" escape at `at` (the backslash), or -1 when there is none.
int EscapedUnit(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexDigitValue(static_cast<unsigned char>(text[i]));
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool IsHighSurrogate(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(int unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Rewrites what the script engine reads but the library refuses or reads otherwise, so that one
// odd token does not cost the whole reply:
// - a number beyond double range: the engine reads Infinity, which it writes as null; here it
//   is null straight away;
// - "-0": the library reads the integer 0, the engine minus zero, which "%.13g" prints as "-0";
// - a lone surrogate escape: the engine keeps the code unit, which UTF-8 cannot hold; it reads
//   as U+FFFD, as the unit would once converted to any text.
std::string Prepared(std::string text)
{
    struct Edit
    {
        std::size_t at;
        std::size_t length;
        std::string_view replacement;
    };
    std::vector<Edit> edits;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\') {
                const int unit = EscapedUnit(text, i);
                if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(text, i + 6))) {
                    i += 11;
                } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
                    edits.push_back({ i, 6, "\\ufffd" });
                    i += 5;
                } else {
                    ++i;
                }
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos)
                ++end;
            const std::string_view token(text.data() + i, end - i);
            if (token == "-0")
                edits.push_back({ i, 2, "-0.0" });
            else if (IsJsonNumber(token) && OverflowsDouble(token))
                edits.push_back({ i, end - i, "null" });
            i = end - 1;
        }
    }
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        text.replace(it->at, it->length, it->replacement);
    return text;
}

// ordered_map hides the vector's own operator[] behind its by-name one.
Json::object_t::value_type& Entry(Json::object_t& members, std::size_t i)
{
    return *(members.begin() + static_cast<std::ptrdiff_t>(i));
}

// Builds the value from the parser's events. Unlike the library's own builder it refuses
// documents nested deeper than kMaxDepth (at once, before building further) and looks repeated
// member names up through an index, so a long hostile object cannot make parsing quadratic.
class DomBuilder
{
public:
    explicit DomBuilder(Json& root)
        : m_root(root)
    { }

    std::size_t MaxDepth() const { return m_maxDepth; }

    bool null() { return Place(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return Place(Json(value)) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return Place(Json(value)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return Place(Json(value)) != nullptr; }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return Place(Json(value)) != nullptr; }
    bool string(Json::string_t& value) { return Place(Json(std::move(value))) != nullptr; }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool key(Json::string_t& name)
    {
        Level& level = m_levels.back();
        auto& members = level.container->get_ref<Json::object_t&>();
        std::optional<std::size_t> at;
        if (members.size() < kIndexMembersFrom) {
            for (std::size_t i = 0; i < members.size() && !at; ++i)
                if (Entry(members, i).first == name)
                    at = i;
        } else {
            if (level.names.empty())
                for (std::size_t i = 0; i < members.size(); ++i)
                    level.names.emplace(Entry(members, i).first, i);
            if (const auto found = level.names.find(name); found != level.names.end())
                at = found->second;
        }
        // A repeated name keeps its first place and takes the later value, as JSON.parse does.
        if (!at) {
            members.emplace_back(std::move(name), Json());
            at = members.size() - 1;
            if (!level.names.empty())
                level.names.emplace(members.back().first, *at);
        }
        m_member = &Entry(members, *at).second;
        return true;
    }

private:
    struct Level
    {
        Json* container;
        std::unordered_map<std::string, std::size_t> names;
    };

    Json* Place(Json&& value)
    {
        if (m_levels.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& top = *m_levels.back().container;
        if (top.is_array()) {
            auto& elements = top.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *m_member = std::move(value);
        return m_member;
    }

    bool Open(Json&& container)
    {
        if (m_levels.size() >= kMaxDepth)
            return false;
        m_levels.push_back(Level { Place(std::move(container)), {} });
        m_maxDepth = std::max(m_maxDepth, m_levels.size());
        return true;
    }

    bool Close()
    {
        m_levels.pop_back();
        return true;
    }

    Json& m_root;
    std::vector<Level> m_levels;
    Json* m_member = nullptr;
    std::size_t m_maxDepth = 0;
};

} // namespace

// One strict JSON value (null included); nothing for anything else.
std::optional<ParsedValue> ReadJson(const QString& text)
{
    const std::string utf8 = Prepared(text.toStdString());
    ParsedValue parsed;
    DomBuilder builder(parsed.value);
    if (!Json::sax_parse(utf8, &builder, Json::input_format_t::json, true, false))
        return std::nullopt;
    parsed.depth = builder.MaxDepth();
    return parsed;
}

// A value handed in by a caller: a JSON string, or with asJson the value of the JSON text.
std::optional<ParsedValue> ReadValue(const QString& value, bool asJson)
{
    if (!asJson)
        return ParsedValue { Json(value.toStdString()), 0 };
    return ReadJson(value);
}

} // namespace skysail::json
