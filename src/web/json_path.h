#pragma once

// Member paths in script accessor form ("data.url", "['success_image'][0].url"): reading them
// into steps and walking or assigning those steps in a JSON value as the script engine would.

#include "web/json_text.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace skysail::json {

// One accessor step. `name` is the property name the script engine would look up on an object
// (an element number becomes its decimal text); `element` is set when that name is an array index.
struct Step
{
    std::string name;
    std::optional<std::size_t> element;
};

// The step of element `index` (a negative one names a member that is never an array index).
Step IndexStep(long long index);

// Steps of a member path; nothing when the path (joined to the root as stated) does not parse.
// An empty path gives no steps: the root itself. Only GetText, GetObject and Count join a path
// that begins with "[" straight to the root (bracketJoinsDirectly); for the rest a "." comes
// first, and ".[" does not parse.
std::optional<std::vector<Step>> ParsePath(const QString& path, bool bracketJoinsDirectly);

enum class Found
{
    Value,
    Absent,
    Unevaluable
};

struct Lookup
{
    Found found;
    Json* value = nullptr;
};

// The member or element that the step names in an object or array; null when there is none.
Json* Child(Json& parent, const Step& step);
// Walks the steps from the root. A step whose parent is missing, null or not an object or
// array cannot be evaluated (the script engine raises an error there); a missing last value is
// merely absent.
Lookup Resolve(Json& root, std::span<const Step> steps);
// Stores value at the last step as an assignment in the script engine does: a new member goes
// last, an existing one keeps its place, an array index past the end pads with nulls. False (and
// no change) when the parent cannot take it or the result would nest deeper than kMaxDepth.
bool Assign(Json& root, std::span<const Step> steps, ParsedValue&& item);

} // namespace skysail::json
