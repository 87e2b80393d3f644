/*
 * Keeps one JSON value behind a shared root and lets callers read and write its parts by
 * script-style accessor paths. Most methods turn their path into steps with ParsePath, walk them
 * with Resolve and store through Assign, so the path syntax, array padding and nesting limit all
 * come from there. Every body runs inside Guarded, so a thrown exception shows up only as the
 * method's fallback: empty text, 0, false, Other or no change. A new or cleared document holds an
 * empty object. A failed Parse leaves null, and keyed writes then store nothing until the root is
 * replaced, for example by ResetAs or SetValue.
 */
#include "web/json_document.h"

#include "web/json_path.h"
#include "web/json_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace skysail {

// The JSON text and member path helpers are this file's own vocabulary.
using namespace json;

// The value starts as an empty object, so members can be set on a new document without calling
// Parse or ResetAs first.
struct JsonDocument::Root
{
    Json value = Json::object();
};

namespace {

// Booleans, like any kind without a JsonKind of its own, come back as Other.
JsonKind KindOf(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return JsonKind::Null;
    case Json::value_t::string:
        return JsonKind::String;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return JsonKind::Number;
    case Json::value_t::object:
        return JsonKind::Object;
    case Json::value_t::array:
        return JsonKind::Array;
    default:
        return JsonKind::Other;
    }
}

// A value read as plain text where no number format is asked for: strings unchanged, numbers as
// the script engine writes them, true and false as words; nothing for null, objects and arrays.
QString PlainText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return TextOf(value.get_ref<const Json::string_t&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // For example, 1e21 gives "1e+21" and 0.5 gives "0.5", with no 13-digit rounding.
        return TextOf(JsNumberText(value.get<double>()));
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// Failures are values here: whatever a library or the allocator throws stops at the class edge.
template <typename Result, typename Body> Result Guarded(Result fallback, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// Writers use this form, so a throw keeps whatever the body had already changed.
template <typename Body> void Guarded(Body&& body) noexcept
{
    try {
        body();
    } catch (...) { }
}

} // namespace

JsonDocument::JsonDocument()
    : m_root(std::make_shared<Root>())
{ }

JsonDocument::~JsonDocument() = default;

void JsonDocument::Init()
{
    Guarded([&] { m_root->value = Json::object(); });
}

bool JsonDocument::Parse(const QString& text)
{
    Init();
    // Setting null after the reset means text that fails to read leaves null, not the earlier
    // content. The result is also false for the text null itself, though the root then holds that
    // null.
    m_root->value = nullptr;
    return Guarded(false, [&] {
        auto parsed = ReadJson(text);
        if (!parsed)
            return false;
        m_root->value = std::move(parsed->value);
        return !m_root->value.is_null();
    });
}

QString JsonDocument::ToText() const
{
    // A null root, as after a failed Parse, gives the text null.
    return Guarded(QString(), [&] { return CompactText(m_root->value); });
}

void JsonDocument::SetMember(const QString& key, const QString& value, bool asJson)
{
    Guarded([&] {
        const auto steps = ParsePath(key, false);
        // An empty key parses to the root itself and is turned away, so this call never replaces
        // the root.
        if (key.isEmpty() || !steps)
            return;
        // With asJson, an empty value stands for an empty object, which counts as one nesting
        // level. Any other text that does not read as JSON stores nothing. Without asJson the
        // value is stored as a string.
        auto item = asJson && value.isEmpty() ? std::optional<ParsedValue>(ParsedValue { Json::object(), 1 })
                                              : ReadValue(value, asJson);
        if (item)
            Assign(m_root->value, *steps, std::move(*item));
    });
}

void JsonDocument::SetMemberJson(const QString& key, const QString& value)
{
    Guarded([&] {
        const auto steps = ParsePath(key, false);
        if (key.isEmpty() || !steps)
            return;
        // Unlike SetMember with asJson, an empty value is not JSON here and stores nothing.
        if (auto item = ReadJson(value))
            Assign(m_root->value, *steps, std::move(*item));
    });
}

void JsonDocument::SetMemberNumber(const QString& key, double number)
{
    Guarded([&] {
        const auto steps = ParsePath(key, false);
        // Non-finite numbers are refused because JSON text could only write them as null.
        if (key.isEmpty() || !steps || !std::isfinite(number))
            return;
        // Stored as the 13-digit text reads back, so what is stored is what ToText shows.
        const std::string text = FormatG13(number);
        double rounded = 0;
        // For example, 0.1 + 0.2 is 0.30000000000000004, which FormatG13 writes as "0.3", so 0.3
        // is stored.
        std::from_chars(text.data(), text.data() + text.size(), rounded);
        Assign(m_root->value, *steps, ParsedValue { Json(rounded), 0 });
    });
}

double JsonDocument::GetNumber(const QString& path) const
{
    return Guarded(0.0, [&] {
        const auto steps = ParsePath(path, false);
        if (path.isEmpty() || !steps)
            return 0.0;
        const Lookup target = Resolve(m_root->value, *steps);
        // Numeric strings are not converted: a member holding the text "5" reads as 0, the same as
        // a missing one.
        return target.found == Found::Value && target.value->is_number() ? target.value->get<double>() : 0.0;
    });
}

QString JsonDocument::MemberToText(const QString& key) const
{
    return Guarded(QString(), [&] {
        const auto steps = ParsePath(key, false);
        if (key.isEmpty() || !steps)
            return QString();
        const Lookup target = Resolve(m_root->value, *steps);
        // A string comes back quoted, as JSON text, unlike GetText without asJson.
        return target.found == Found::Value ? CompactText(*target.value) : QString();
    });
}

QString JsonDocument::GetText(const QString& path, bool asJson) const
{
    return Guarded(QString(), [&] {
        const auto steps = ParsePath(path, true);
        if (path.isEmpty() || !steps)
            return QString();
        const Lookup target = Resolve(m_root->value, *steps);
        if (target.found != Found::Value)
            return QString();
        if (asJson)
            return CompactText(*target.value);
        // A path joined with "." is read as a number when it holds one; one beginning with "["
        // is not, and gets the engine's own number text.
        if (target.value->is_number() && !path.startsWith(u'['))
            return TextOf(FormatG13(target.value->get<double>()));
        // Null, objects and arrays give empty text here, the same as a missing member.
        return PlainText(*target.value);
    });
}

JsonDocument JsonDocument::GetObject(const QString& path) const
{
    JsonDocument document;
    // A missing path leaves the returned document's root null, not an empty object. A scalar
    // member gives a document whose root is that scalar.
    document.Parse(GetText(path, true));
    return document;
}

int JsonDocument::Count(const QString& path) const
{
    return Guarded(0, [&] {
        // There is no empty-path check, so an empty path counts the root's members or elements.
        const auto steps = ParsePath(path, true);
        if (!steps)
            return 0;
        const Lookup target = Resolve(m_root->value, *steps);
        if (target.found != Found::Value || !(target.value->is_object() || target.value->is_array()))
            return 0;
        return static_cast<int>(std::min<std::size_t>(target.value->size(), INT_MAX));
    });
}

void JsonDocument::Push(const QString& value, const QString& path, bool asJson)
{
    Guarded([&] {
        const auto steps = ParsePath(path, false);
        if (!steps)
            return;
        auto item = ReadValue(value, asJson);
        // This check runs before any change. It counts the path steps, the possible new array
        // level and the value's own depth. It matters most for the root case below, which bypasses
        // Assign's check.
        if (!item || steps->size() + 1 + item->depth > kMaxDepth)
            return;
        const Lookup target = Resolve(m_root->value, *steps);
        if (target.found == Found::Value && target.value->is_array()) {
            target.value->push_back(std::move(item->value));
            return;
        }
        // Anything that is not an array is replaced by a one-element array, whether the member is
        // missing, an object or a string. With an empty path that replaces the whole root. A
        // missing parent makes Assign store nothing.
        Json array = Json::array();
        array.push_back(std::move(item->value));
        if (steps->empty())
            m_root->value = std::move(array);
        else
            Assign(m_root->value, *steps, ParsedValue { std::move(array), item->depth + 1 });
    });
}

JsonDocument JsonDocument::GetElementObject(int index, const QString& path) const
{
    JsonDocument document;
    document.Parse(GetElementText(index, path, true));
    return document;
}

QString JsonDocument::GetElementText(int index, const QString& path, bool asJson) const
{
    return Guarded(QString(), [&] {
        auto steps = ParsePath(path, false);
        if (!steps)
            return QString();
        // The index becomes one more step. On an object it looks up the member named by its
        // digits. A negative index never matches an array element.
        steps->push_back(IndexStep(index));
        const Lookup target = Resolve(m_root->value, *steps);
        if (target.found != Found::Value)
            return QString();
        // Numbers always get the engine text here, whatever the path looks like.
        return asJson ? CompactText(*target.value) : PlainText(*target.value);
    });
}

void JsonDocument::SetElement(int index, const QString& value, bool asJson)
{
    Guarded([&] {
        if (index < 0 || !m_root->value.is_array())
            return;
        if (auto item = ReadValue(value, asJson)) {
            const Step step = IndexStep(index);
            // Writing past the end pads with nulls: in an array of 3, index 5 puts nulls at 3 and
            // 4. A gap beyond the padding limit stores nothing.
            Assign(m_root->value, std::span<const Step>(&step, 1), std::move(*item));
        }
    });
}

void JsonDocument::RemoveElement(int index)
{
    Guarded([&] {
        Json& root = m_root->value;
        // Erasing shifts the later elements down, unlike RemoveMember, which leaves a null in
        // place.
        if (root.is_array() && index >= 0 && static_cast<std::size_t>(index) < root.size())
            root.erase(static_cast<std::size_t>(index));
    });
}

void JsonDocument::RemoveMember(const QString& key)
{
    Guarded([&] {
        const auto steps = ParsePath(key, false);
        if (key.isEmpty() || !steps)
            return;
        // A non-empty key that parses yields at least one step, so taking all but the last is
        // always valid. The last step is applied here to the resolved parent.
        const Lookup parent = Resolve(m_root->value, std::span<const Step>(*steps).first(steps->size() - 1));
        if (parent.found != Found::Value)
            return;
        if (parent.value->is_object()) {
            // Erasing a name that is absent changes nothing.
            parent.value->erase(steps->back().name);
        } else if (Json* element = parent.value->is_array() ? Child(*parent.value, steps->back()) : nullptr) {
            *element = nullptr; // deleting an element leaves a hole, which JSON text shows as null
        }
    });
}

void JsonDocument::ResetAs(JsonKind kind)
{
    Guarded([&] {
        // Null resets to an empty object too. Kinds other than Null, Object and Array leave the
        // root unchanged.
        if (kind == JsonKind::Null || kind == JsonKind::Object)
            m_root->value = Json::object();
        else if (kind == JsonKind::Array)
            m_root->value = Json::array();
    });
}

void JsonDocument::SetValue(const QString& value, bool asJson)
{
    Guarded([&] {
        // The root may become a scalar or null this way. Text that fails to read keeps the current
        // root.
        if (auto item = ReadValue(value, asJson))
            m_root->value = std::move(item->value);
    });
}

bool JsonDocument::HasMember(const QString& key) const
{
    return Guarded(false, [&] {
        const auto steps = ParsePath(key, false);
        if (key.isEmpty() || !steps)
            return false;
        const Lookup target = Resolve(m_root->value, *steps);
        // A member holding null counts as missing.
        return target.found == Found::Value && !target.value->is_null();
    });
}

int JsonDocument::MemberNames(QStringList& names, const QString& path) const
{
    // The list is cleared before the guarded body, so any failure returns no names and 0.
    names.clear();
    Guarded([&] {
        const auto steps = ParsePath(path, false);
        if (!steps)
            return;
        const Lookup target = Resolve(m_root->value, *steps);
        if (target.found != Found::Value)
            return;
        if (target.value->is_object()) {
            for (const auto& member : target.value->get_ref<const Json::object_t&>())
                names.append(TextOf(member.first));
        } else if (target.value->is_array()) {
            // Array positions are listed as decimal text: "0", "1", and so on.
            for (std::size_t i = 0; i < target.value->size(); ++i)
                names.append(QString::number(i));
        }
    });
    return static_cast<int>(names.size());
}

JsonKind JsonDocument::TypeOf(const QString& path) const
{
    return Guarded(JsonKind::Other, [&] {
        const auto steps = ParsePath(path, false);
        if (!steps)
            return JsonKind::Other;
        const Lookup target = Resolve(m_root->value, *steps);
        // A missing last member reports Null, the same as one holding null. A path through a
        // missing or scalar parent reports Other, as does a path that does not parse.
        switch (target.found) {
        case Found::Unevaluable:
            return JsonKind::Other;
        case Found::Absent:
            return JsonKind::Null;
        case Found::Value:
            break;
        }
        return KindOf(*target.value);
    });
}

void JsonDocument::Clear()
{
    // Clearing leaves an empty object, the same state as a new document.
    Init();
}

} // namespace skysail
