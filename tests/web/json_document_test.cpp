/*
 * Pins down JsonDocument, a handle on a shared JSON root that is filled by Parse or by setters and
 * read through path strings. Paths come in two forms, a leading name followed by dots and [n]
 * steps, or a leading [ with quoted keys, and the forms differ in what TypeOf reports for a found
 * value and in how numbers become text. The tests cover path reads and malformed paths, number and
 * string text, which inputs Parse accepts, compact output, copies that share a root against
 * GetObject's separate copies, the writers and removers, and limits on depth, size and bad bytes.
 */
#include "web/json_document.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

// Readable failure messages for texts (found through QString's namespace).
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace skysail {
namespace {

// Reads a literal as UTF-8, so the non-ASCII names and escape bytes in the tables arrive as
// Unicode text.
QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// Nested(2, "[", "]") gives [[]]; an empty close leaves the opening run unterminated.
QString Nested(int levels, const char* open, const char* close)
{
    return Q(open).repeated(levels) + Q(close).repeated(levels);
}

// What each read gives for one document and one path: GetText, GetText with asJson, TypeOf, Count.
struct PathCase
{
    const char* document;
    const char* path;
    // GetText without asJson: empty when nothing is found or the value is a container.
    const char* text;
    // GetText with asJson true: the found value written as JSON.
    const char* json;
    // TypeOf: Other for a path that cannot be followed, and also for a found value reached by a
    // path starting with [ or holding true.
    JsonKind kind;
    // Count: members of an object or elements of an array, 0 for anything else.
    int count;
};

TEST(JsonDocument, ReadsByMemberPath)
{
    const char* successImage = R"({"success_image":[{"url":"http://i.example/a.png"}],"total_error":0})";
    const char* noImage = R"({"success_image":[],"total_error":0})";
    const char* nested = R"({"a":{"b":"c"}})";
    // A missing last step, as error or a[2], is Null, while data.url on a reply without data is
    // Other because an earlier step is missing. a[1] and a['1'] read the same element, and a[0]
    // also reads a member named 0. Dotted text writes 1234567890123456 with thirteen significant
    // digits while JSON keeps it whole; of two a members the last wins; length is not a readable
    // member.
    const PathCase cases[] = {
        // The three service replies.
        { R"({"wbpid":"006abc"})", "wbpid", "006abc", R"("006abc")", JsonKind::String, 0 },
        { R"({"wbpid":"006abc"})", "error", "", "", JsonKind::Null, 0 },
        { R"({"data":{"url":"http://s.example/x.jpg"}})", "data.url", "http://s.example/x.jpg",
            R"("http://s.example/x.jpg")", JsonKind::String, 0 },
        { R"({"code":"error"})", "data.url", "", "", JsonKind::Other, 0 },
        { successImage, "['success_image'][0].url", "http://i.example/a.png", R"("http://i.example/a.png")",
            JsonKind::Other, 0 },
        { successImage, "['total_error']", "0", "0", JsonKind::Other, 0 },
        { successImage, "['success_image']", "", R"([{"url":"http://i.example/a.png"}])", JsonKind::Other, 1 },
        { noImage, "['success_image'][0].url", "", "", JsonKind::Other, 0 },
        // Kinds and their texts.
        { R"({"a":null})", "a", "", "null", JsonKind::Null, 0 },
        { R"({"a":2.5})", "a", "2.5", "2.5", JsonKind::Number, 0 },
        { R"({"a":1234567890123456})", "a", "1.234567890123e+15", "1234567890123456", JsonKind::Number, 0 },
        { R"({"a":true})", "a", "true", "true", JsonKind::Other, 0 },
        { R"({"o":{"x":1, "y":[false,"s"]}})", "o", "", R"({"x":1,"y":[false,"s"]})", JsonKind::Object, 2 },
        { R"({"arr":[1,2,3]})", "arr", "", "[1,2,3]", JsonKind::Array, 3 },
        { R"({"a":[10,20]})", "a[1]", "20", "20", JsonKind::Number, 0 },
        { R"({"a":[10,20]})", "a[2]", "", "", JsonKind::Null, 0 },
        { R"({"a":[10,20]})", "a['1']", "20", "20", JsonKind::Number, 0 },
        { R"({"a":{"0":"zero"}})", "a[0]", "zero", R"("zero")", JsonKind::String, 0 },
        { R"({"a":"text"})", "a.length", "", "", JsonKind::Other, 0 },
        { R"({"数据":{"链接":"x"}})", "数据.链接", "x", R"("x")", JsonKind::String, 0 },
        { R"({"a b":{"it's":"q"}})", R"(['a b']['it\'s'])", "q", R"("q")", JsonKind::Other, 0 },
        { R"({"k":"v"})", R"(["k"])", "v", R"("v")", JsonKind::Other, 0 },
        { R"({"k":"v"})", R"(['\u006b'])", "v", R"("v")", JsonKind::Other, 0 },
        { R"({"a":1,"b":2,"a":3})", "a", "3", "3", JsonKind::Number, 0 },
        { "[1,[2,3]]", "[1][0]", "2", "2", JsonKind::Other, 0 },
        { "[1,[2,3]]", "[1]", "", "[2,3]", JsonKind::Other, 2 },
        // The empty path: the root for TypeOf and Count, nothing for GetText.
        { R"({"a":1})", "", "", "", JsonKind::Object, 1 },
        { "[1,2,3]", "", "", "", JsonKind::Array, 3 },
        { "5", "", "", "", JsonKind::Number, 0 },
        // A reply that is not JSON leaves a null root.
        { "<html><body>502</body></html>", "a", "", "", JsonKind::Other, 0 },
        { "<html><body>502</body></html>", "", "", "", JsonKind::Null, 0 },
        // Numbers beyond double range read as null; the rest of the reply stays readable.
        { R"({"a":1e400,"b":"ok"})", "a", "", "null", JsonKind::Null, 0 },
        { R"({"a":-1e400,"b":"ok"})", "b", "ok", R"("ok")", JsonKind::String, 0 },
        { R"({"a":1e-400})", "a", "0", "0", JsonKind::Number, 0 },
        // Element numbers that are negative, padded or beyond any array.
        { R"({"a":[1]})", "a[-1]", "", "", JsonKind::Other, 0 },
        { R"({"a":[1]})", "a[00]", "", "", JsonKind::Other, 0 },
        { R"({"a":[1]})", "a[4294967295]", "", "", JsonKind::Null, 0 },
        { R"({"a":[1]})", "a[99999999999999999999999999]", "", "", JsonKind::Null, 0 },
        // Malformed paths.
        { nested, "a..b", "", "", JsonKind::Other, 0 },
        { nested, "...", "", "", JsonKind::Other, 0 },
        { nested, "a.", "", "", JsonKind::Other, 0 },
        { nested, ".a", "", "", JsonKind::Other, 0 },
        { nested, "a[", "", "", JsonKind::Other, 0 },
        { nested, "a]", "", "", JsonKind::Other, 0 },
        { nested, "a['b", "", "", JsonKind::Other, 0 },
        { nested, "a['b\"]", "", "", JsonKind::Other, 0 },
        { nested, "a[b]", "", "", JsonKind::Other, 0 },
        { nested, "a['b']x", "", "", JsonKind::Other, 0 },
        { nested, "a b", "", "", JsonKind::Other, 0 },
        { nested, "1a", "", "", JsonKind::Other, 0 },
        { nested, "['a'", "", "", JsonKind::Other, 0 },
        { nested, "[]", "", "", JsonKind::Other, 0 },
    };
    // Element steps -1 and 00 make the path malformed (Other), while 4294967295 and the 26-digit
    // number find nothing (Null). 1e400 reads as null and 1e-400 as 0, and neither spoils the rest
    // of the reply.
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " | " + c.path);
        JsonDocument document;
        // Parse's result is not checked: the non-JSON rows rely on a failed parse leaving a null
        // root that every read treats as empty.
        document.Parse(Q(c.document));
        const QString path = Q(c.path);
        EXPECT_EQ(document.GetText(path), Q(c.text));
        EXPECT_EQ(document.GetText(path, true), Q(c.json));
        EXPECT_EQ(document.TypeOf(path), c.kind);
        EXPECT_EQ(document.Count(path), c.count);
    }
}

TEST(JsonDocument, NumbersAsTextFollowTheirPath)
{
    // A "." path reads a number as "%.13g"; a "[" path gives the script engine's own text.
    struct Case
    {
        const char* literal;
        const char* dotted;
        const char* bracketed;
    };
    // Dotted text cuts 3.14159265358979 to thirteen significant digits, 3.14159265359, while
    // bracketed text keeps the shortest form that reads back the same, so 123456789012345678
    // becomes 123456789012345680. Bracketed text writes 1e20 in full but 1e21 with an exponent,
    // 0.000001 in full but 1e-7 with one, and drops the sign of negative zero.
    const Case cases[] = {
        { "1", "1", "1" },
        { "-1.5", "-1.5", "-1.5" },
        { "0.1", "0.1", "0.1" },
        { "3.14159265358979", "3.14159265359", "3.14159265358979" },
        { "123456789012345678", "1.234567890123e+17", "123456789012345680" },
        { "1e20", "1e+20", "100000000000000000000" },
        { "1e21", "1e+21", "1e+21" },
        { "0.000001", "1e-06", "0.000001" },
        { "1e-7", "1e-07", "1e-7" },
        { "-2.5e-300", "-2.5e-300", "-2.5e-300" },
        { "-0", "-0", "0" },
        { "-0.0", "-0", "0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        JsonDocument document;
        ASSERT_TRUE(document.Parse(Q(R"({"n":)") + Q(c.literal) + Q("}")));
        EXPECT_EQ(document.GetText(Q("n")), Q(c.dotted));
        EXPECT_EQ(document.GetText(Q("['n']")), Q(c.bracketed));
        // ToText writes numbers exactly as the bracketed read does.
        EXPECT_EQ(document.ToText(), Q(R"({"n":)") + Q(c.bracketed) + Q("}"));
    }
}

TEST(JsonDocument, StringsReadAsTheScriptEngineReadsThem)
{
    // A lone surrogate escape costs one character (U+FFFD), not the whole reply; a leading
    // U+FEFF is member text like any other character.
    const std::pair<const char*, QString> cases[] = {
        { R"({"a":"x\ud800y","b":"ok"})", Q("x\xEF\xBF\xBDy") },
        { R"({"a":"\udc00"})", Q("\xEF\xBF\xBD") },
        { R"({"a":"\ud800\u0041"})",
            Q("\xEF\xBF\xBD"
              "A") },
        { R"({"a":"\ud800\ud800\udc00"})", Q("\xEF\xBF\xBD\xF0\x90\x80\x80") },
        { R"({"a":"\\ud800"})", Q("\\ud800") },
        { R"({"a":"\ud83d\ude00"})", Q("\xF0\x9F\x98\x80") },
        { R"({"\udfff":1,"a":"ok"})", Q("ok") },
        { "{\"a\":\"\xEF\xBB\xBFx\"}", QChar(0xFEFF) + Q("x") },
        { R"({"a":"\ufeffx"})", QChar(0xFEFF) + Q("x") },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        JsonDocument document;
        // Every row parses, lone surrogates included.
        EXPECT_TRUE(document.Parse(Q(text)));
        EXPECT_EQ(document.GetText(Q("a")), expected);
        // The asJson form quotes the text and doubles each backslash; no row holds a quote or
        // control character, so nothing else needs escaping here.
        EXPECT_EQ(document.GetText(Q("a"), true), Q("\"") + QString(expected).replace(u'\\', Q("\\\\")) + Q("\""));
    }
}

TEST(JsonDocument, ParseAcceptsOnlyOneStrictNonNullValue)
{
    // Single-quoted strings, unquoted names, trailing text, a trailing comma and a bare null are
    // rejected; a lone string or number is accepted as a root, and whitespace between tokens is
    // allowed.
    const std::pair<const char*, bool> cases[] = {
        { "", false },
        { "null", false },
        { "<html><head><title>502 Bad Gateway</title></head></html>", false },
        { "{'a':1}", false },
        { "{a:1}", false },
        { R"({"a":1} trailing)", false },
        { R"({"a":1,})", false },
        { "\"just text\"", true },
        { "0", true },
        { " {\n \"a\" : [ 1 , 2 ]\r\n} ", true },
    };
    for (const auto& [text, parsed] : cases) {
        SCOPED_TRACE(text);
        JsonDocument document;
        // A member set before each parse shows that Parse discards the old root whether it
        // succeeds or not.
        document.SetMember(Q("old"), Q("value"));
        EXPECT_EQ(document.Parse(Q(text)), parsed);
        EXPECT_TRUE(document.GetText(Q("old")).isEmpty()); // whatever the root held is gone
        if (!parsed) {
            // A failed parse leaves a null root, written as null.
            EXPECT_EQ(document.ToText(), Q("null"));
        }
    }
}

TEST(JsonDocument, ToTextIsCompactInDocumentOrder)
{
    JsonDocument document;
    // A new document starts as an empty object.
    EXPECT_EQ(document.ToText(), Q("{}"));
    ASSERT_TRUE(document.Parse(
        Q("{ \"z\" : 1,\n \"a\" : [ true, null, 2.50 ], \"m\" : { } , \"s\": \"q\\\"\\\\\\n\\u0001/\" }")));
    EXPECT_EQ(document.ToText(), Q(R"({"z":1,"a":[true,null,2.5],"m":{},"s":"q\"\\\n\u0001/"})"));
    EXPECT_EQ(document.MemberToText(Q("a")), Q("[true,null,2.5]"));
    EXPECT_TRUE(document.MemberToText(Q("missing")).isEmpty());
    EXPECT_TRUE(document.MemberToText(Q("['a']")).isEmpty()); // only GetText joins "[" to the root
}

TEST(JsonDocument, CopiesShareTheRootAndGetObjectHasItsOwn)
{
    // Held in an optional so the original handle can be destroyed partway through.
    std::optional<JsonDocument> original(std::in_place);
    ASSERT_TRUE(original->Parse(Q(R"({"data":{"url":"u","list":[{"id":7}]}})")));
    // The copy shares the root: a change through either is seen through the other, and a Parse
    // through one replaces what the other holds.
    JsonDocument handle = *original;
    handle.SetMember(Q("added"), Q("yes"));
    EXPECT_EQ(original->GetText(Q("added")), Q("yes"));
    original->Parse(Q(R"({"fresh":1})"));
    EXPECT_EQ(handle.ToText(), Q(R"({"fresh":1})"));
    ASSERT_TRUE(original->Parse(Q(R"({"data":{"url":"u","list":[{"id":7}]}})")));

    // GetObject and GetElementObject return documents holding their own copy of the selected
    // value; element 0 of data.list is the object with id 7.
    JsonDocument data = original->GetObject(Q("data"));
    JsonDocument element = original->GetElementObject(0, Q("data.list"));
    JsonDocument missing = original->GetObject(Q("data.nothing"));
    original.reset();
    EXPECT_EQ(handle.GetText(Q("data.url")), Q("u")); // the root outlives the first handle
    EXPECT_EQ(data.ToText(), Q(R"({"url":"u","list":[{"id":7}]})"));
    EXPECT_EQ(element.GetText(Q("id")), Q("7"));
    // A missing path gives a document whose root is null.
    EXPECT_EQ(missing.TypeOf(QString()), JsonKind::Null);

    // The change to the GetObject copy does not reach the shared root.
    data.SetMember(Q("url"), Q("changed"));
    EXPECT_EQ(handle.GetText(Q("data.url")), Q("u"));
    // An empty path also yields a null root, not a copy of the whole document.
    EXPECT_TRUE(handle.GetObject(QString()).ToText() == Q("null"));
}

TEST(JsonDocument, PushMakesAnArrayWhereThereIsNone)
{
    JsonDocument document;
    ASSERT_TRUE(document.Parse(Q(R"({"n":5,"list":["a"],"o":{}})")));
    // Pushing onto the number n replaces it with an array holding only the new value.
    document.Push(Q("s"), Q("n"));
    document.Push(Q("b"), Q("list"));
    // With asJson true the text is parsed and pushed as an object.
    document.Push(Q(R"({"k":[1]})"), Q("list"), true);
    // A missing member under an existing object becomes a new one-element array.
    document.Push(Q("x"), Q("o.fresh"));
    // A missing parent, a path starting with [ and text that is not JSON all leave the document as
    // it was, as the expected text shows.
    document.Push(Q("lost"), Q("missing.parent"));
    document.Push(Q("lost"), Q("['n']"));
    document.Push(Q("{broken"), Q("o.fresh"), true);
    EXPECT_EQ(document.ToText(), Q(R"({"n":["s"],"list":["a","b",{"k":[1]}],"o":{"fresh":["x"]}})"));

    // An empty path applies the same rule to the root: the object becomes an array with one value,
    // and the next push appends the number 2.
    document.Push(Q("root"), QString());
    document.Push(Q("2"), QString(), true);
    EXPECT_EQ(document.ToText(), Q(R"(["root",2])"));
    EXPECT_EQ(document.Count(QString()), 2);
}

TEST(JsonDocument, ChangesByKeyAndIndex)
{
    JsonDocument document;
    // Plain text is stored as a string, and its quotes and newline are escaped on output.
    document.SetMember(Q("s"), Q("say \"hi\"\n"));
    document.SetMember(Q("j"), Q("[1,{\"a\":2}]"), true);
    // asJson with empty text stores an empty object, whereas SetMemberJson ignores empty and
    // broken text.
    document.SetMember(Q("e"), QString(), true);
    document.SetMemberJson(Q("bad"), Q("{oops"));
    document.SetMemberJson(Q("empty"), QString());
    // A nested path adds b to the object at element 1 of j.
    document.SetMemberJson(Q("j[1].b"), Q("true"));
    // The stored number is rounded to thirteen significant digits, as both the text and GetNumber
    // show; infinity is not stored at all.
    document.SetMemberNumber(Q("pi"), 3.14159265358979);
    document.SetMemberNumber(Q("inf"), std::numeric_limits<double>::infinity());
    // A path starting with [, a missing parent and an empty key set nothing.
    document.SetMember(Q("['x']"), Q("not joined"));
    document.SetMember(Q("missing.child"), Q("no parent"));
    document.SetMember(QString(), Q("no key"));
    EXPECT_EQ(document.ToText(), Q(R"({"s":"say \"hi\"\n","j":[1,{"a":2,"b":true}],"e":{},"pi":3.14159265359})"));
    EXPECT_EQ(document.GetText(Q("s")), Q("say \"hi\"\n"));
    EXPECT_DOUBLE_EQ(document.GetNumber(Q("pi")), 3.14159265359);
    EXPECT_DOUBLE_EQ(document.GetNumber(Q("j[0]")), 1.0);
    // A string member and the empty path both read as 0.
    EXPECT_EQ(document.GetNumber(Q("s")), 0.0);
    EXPECT_EQ(document.GetNumber(QString()), 0.0);

    EXPECT_TRUE(document.HasMember(Q("j")));
    // Setting a member to JSON null removes it, so HasMember turns false.
    document.SetMemberJson(Q("s"), Q("null"));
    EXPECT_FALSE(document.HasMember(Q("s")));
    EXPECT_FALSE(document.HasMember(Q("missing")));
    document.RemoveMember(Q("j[1].a"));
    document.RemoveMember(Q("s"));
    document.RemoveMember(Q("j[0]")); // deleting an element leaves a hole, written as null
    EXPECT_EQ(document.ToText(), Q(R"({"j":[null,{"b":true}],"e":{},"pi":3.14159265359})"));

    // SetValue replaces the root; with asJson the text is parsed into the array.
    document.SetValue(Q(R"(["a","b","c"])"), true);
    document.SetElement(1, Q("B"));
    // Index 4, past the three elements, pads index 3 with null.
    document.SetElement(4, Q("{}"), true);
    // Negative and very large indexes are ignored.
    document.SetElement(-1, Q("never"));
    document.SetElement(100000000, Q("too far"));
    EXPECT_EQ(document.ToText(), Q(R"(["a","B","c",null,{}])"));
    EXPECT_EQ(document.GetElementText(1, QString()), Q("B"));
    EXPECT_EQ(document.GetElementText(4, QString(), true), Q("{}"));
    EXPECT_TRUE(document.GetElementText(9, QString()).isEmpty());
    EXPECT_TRUE(document.GetElementText(-1, QString()).isEmpty());
    // RemoveElement shifts later elements down, unlike removal by path, which leaves a hole;
    // out-of-range indexes do nothing.
    document.RemoveElement(0);
    document.RemoveElement(9);
    document.RemoveElement(-1);
    EXPECT_EQ(document.ToText(), Q(R"(["B","c",null,{}])"));

    // Without asJson, SetValue makes the root a plain string.
    document.SetValue(Q("plain"));
    EXPECT_EQ(document.ToText(), Q(R"("plain")"));
    // Text that does not parse leaves the root unchanged.
    document.SetValue(Q("{broken"), true);
    EXPECT_EQ(document.ToText(), Q(R"("plain")"));
}

TEST(JsonDocument, ResetAsAndClear)
{
    JsonDocument document;
    ASSERT_TRUE(document.Parse(Q(R"({"a":1})")));
    // A kind given as a cast number leaves the parsed root as it was.
    document.ResetAs(JsonKind(3));
    EXPECT_EQ(document.ToText(), Q(R"({"a":1})"));
    // ResetAs Array gives an empty array, and ResetAs Null gives an empty object.
    document.ResetAs(JsonKind::Array);
    EXPECT_EQ(document.ToText(), Q("[]"));
    document.ResetAs(JsonKind::Null);
    EXPECT_EQ(document.ToText(), Q("{}"));
    // Object after Array also gives an empty object.
    document.ResetAs(JsonKind::Array);
    document.ResetAs(JsonKind::Object);
    EXPECT_EQ(document.ToText(), Q("{}"));
    document.Parse(Q("[1]"));
    // Clear brings back the empty object a new document starts with, whatever the root was.
    document.Clear();
    EXPECT_EQ(document.ToText(), Q("{}"));
    EXPECT_EQ(document.Count(QString()), 0);
}

TEST(JsonDocument, MemberNamesInTheObjectsOrder)
{
    JsonDocument document;
    ASSERT_TRUE(document.Parse(Q(R"({"zeta":1,"alpha":{"y":[5,6,7],"x":2},"mid":3})")));
    // The list is replaced, not appended to, and the return value is its new size.
    QStringList names { Q("stale") };
    EXPECT_EQ(document.MemberNames(names, QString()), 3);
    EXPECT_EQ(names, QStringList({ Q("zeta"), Q("alpha"), Q("mid") }));
    EXPECT_EQ(document.MemberNames(names, Q("alpha")), 2);
    EXPECT_EQ(names, QStringList({ Q("y"), Q("x") }));
    // On an array the names are the element indexes as text.
    EXPECT_EQ(document.MemberNames(names, Q("alpha.y")), 3);
    EXPECT_EQ(names, QStringList({ Q("0"), Q("1"), Q("2") }));
    // A number has no names: 0, and the list is emptied.
    EXPECT_EQ(document.MemberNames(names, Q("zeta")), 0);
    EXPECT_TRUE(names.isEmpty());
    names = QStringList { Q("stale") };
    // A path starting with [ is not followed here, so nothing is listed.
    EXPECT_EQ(document.MemberNames(names, Q("['alpha']")), 0);
    EXPECT_TRUE(names.isEmpty());
}

TEST(JsonDocument, HostileInputGivesEmptyResults)
{
    JsonDocument document;
    // Nesting a hundred thousand levels deep, in every container and as a value handed in.
    for (const QString& deep : { Nested(100000, "[", "]"), Nested(100000, "{\"a\":", "}"), Nested(100000, "[", ""),
             Q(R"({"a":)") + Nested(100000, "[", "]") + Q("}") }) {
        EXPECT_FALSE(document.Parse(deep));
        EXPECT_TRUE(document.GetText(Q("a")).isEmpty());
        EXPECT_EQ(document.ToText(), Q("null"));
    }
    // The depth limit is 512: 512 nested arrays parse, 513 do not.
    EXPECT_TRUE(document.Parse(Nested(512, "[", "]")));
    EXPECT_FALSE(document.Parse(Nested(513, "[", "]")));
    document.Clear();
    // Depth counts from the root: a sits under the root object, so 1 + 511 = 512 levels fit; b
    // with 512 makes 513 and is dropped, and c, a new array holding 511 levels, also reaches 513.
    document.SetMemberJson(Q("a"), Nested(511, "[", "]"));
    document.SetMemberJson(Q("b"), Nested(512, "[", "]"));
    document.Push(Nested(511, "[", "]"), Q("c"), true);
    QStringList names;
    EXPECT_EQ(document.MemberNames(names, QString()), 1); // only the value that fits

    // Paths of a hundred thousand steps or dots.
    EXPECT_TRUE(document.GetText(Q(".").repeated(100000)).isEmpty());
    EXPECT_TRUE(document.GetText(Q("a") + Q("[0]").repeated(100000)).isEmpty());
    EXPECT_EQ(document.TypeOf(Q("a") + Q(".a").repeated(100000)), JsonKind::Other);

    // A fifty-megabyte reply reads back whole.
    const QString big = QString(50 * 1024 * 1024, u'x');
    // A 50 MiB string member reads back at full length.
    ASSERT_TRUE(document.Parse(Q(R"({"url":")") + big + Q(R"("})")));
    EXPECT_EQ(document.GetText(Q("url")).size(), big.size());

    // A long object (many repeated names are looked up, not scanned).
    QString members;
    // 200000 members repeat each of the 100000 names k0 to k99999 twice; the later value wins, so
    // k5 holds 100005 and Count sees 100000 members.
    for (int i = 0; i < 200000; ++i)
        members += Q("\"k") + QString::number(i % 100000) + Q("\":") + QString::number(i) + u',';
    members.chop(1);
    ASSERT_TRUE(document.Parse(u'{' + members + u'}'));
    EXPECT_EQ(document.Count(QString()), 100000);
    EXPECT_EQ(document.GetText(Q("k5")), Q("100005"));

    // Bytes that are not UTF-8 arrive as replacement characters and stay inside their string.
    ASSERT_TRUE(document.Parse(QString::fromUtf8("{\"a\":\"\xff\xfe ok\"}")));
    // Each invalid byte became a replacement character in fromUtf8, and the rest of the string
    // survives.
    EXPECT_EQ(document.GetText(Q("a")), QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd ok"));
    // Outside a string the replacement character is not valid JSON, so the parse fails.
    EXPECT_FALSE(document.Parse(QString::fromUtf8("{\"a\":1\xff}")));
}

} // namespace
} // namespace skysail
