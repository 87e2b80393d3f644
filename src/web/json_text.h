#pragma once

// JSON text as the document reads and writes it: reading strict JSON the way the script engine
// does (with the few differences it makes readable), compact JSON text and number texts.

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace skysail::json {

using Json = nlohmann::ordered_json;

// Nothing deeper is ever stored: the serializer recurses once per level and must stay far from
// the end of a worker thread's stack. Service replies are a handful of levels deep.
inline constexpr std::size_t kMaxDepth = 512;

// UTF-8 to text, keeping a leading U+FEFF: in a member it is text, not a byte order mark.
QString TextOf(std::string_view utf8);

// printf's "%.13g", but independent of the C locale (Qt sets it from the environment).
std::string FormatG13(double number);
// The script engine's number-to-text: shortest digits that read back to the same double, plain
// form from 1e-6 up to below 1e21, exponent form outside.
std::string JsNumberText(double number);

// No whitespace, members in the object's order, numbers as the script engine writes them and
// non-finite ones as null.
QString CompactText(const Json& value);

struct ParsedValue
{
    Json value;
    std::size_t depth = 0; // levels of nesting: 0 for a scalar, 1 for [] or {}
};

// One strict JSON value (null included); nothing for anything else or for one nested deeper
// than kMaxDepth.
std::optional<ParsedValue> ReadJson(const QString& text);
// A value handed in by a caller: a JSON string, or with asJson the value of the JSON text.
std::optional<ParsedValue> ReadValue(const QString& value, bool asJson);

} // namespace skysail::json
