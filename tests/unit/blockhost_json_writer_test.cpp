// blockhost's JSON writer, which writes a document piece by piece from
// typed values: its layout (pretty and compact), its escaping with U+FFFD
// for text that is not UTF-8, its numbers, and a stream that refuses writes
// showing as lost. Where the bytes are not the point, what it writes is
// parsed back and compared as values.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_host/blockhost/json_writer.h"
#include "sim_host/blockhost/output.h"

namespace {

using Json = nlohmann::ordered_json;
using blockhost::JsonWriter;
using blockhost::Output;

// Writes a value through the writer as blockhost writes its documents: each
// scalar by its type, objects and lists entry by entry.
void writeValue(JsonWriter& writer, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: writer.value(nullptr); break;
    case Json::value_t::boolean: writer.value(value.get<bool>()); break;
    case Json::value_t::number_integer: writer.value(value.get<int64_t>()); break;
    case Json::value_t::number_unsigned: writer.value(value.get<uint64_t>()); break;
    case Json::value_t::number_float: writer.value(value.get<double>()); break;
    case Json::value_t::string: writer.value(value.get_ref<const std::string&>()); break;
    case Json::value_t::array:
        writer.beginList();
        for (const Json& entry : value) writeValue(writer, entry);
        writer.end();
        break;
    case Json::value_t::object:
        writer.beginObject();
        for (const auto& [key, member] : value.items()) {
            writer.anyKey(key);
            writeValue(writer, member);
        }
        writer.end();
        break;
    default: FAIL() << "no such value in a document";
    }
}

std::string written(const Json& document, bool compact) {
    std::ostringstream stream;
    Output out(blockhost::streamSink(stream), false);
    JsonWriter writer(out, compact);
    for (const auto& [key, value] : document.items()) {
        writer.anyKey(key);
        writeValue(writer, value);
    }
    writer.end();
    EXPECT_FALSE(writer.lost());
    return stream.str();
}

// The text a writer gives one value in, without the quotes of a string.
std::string writtenValue(const std::function<void(JsonWriter&)>& write) {
    std::ostringstream stream;
    {
        Output out(blockhost::streamSink(stream), false);
        JsonWriter writer(out, true);
        writer.key("v");
        write(writer);
        writer.end();
    }
    const std::string text = stream.str();
    const std::string_view value = std::string_view(text).substr(5, text.size() - 7);  // {"v": ... }\n
    return std::string(value);
}

// The layout, byte for byte: pretty with two spaces per level and a member
// or an entry on each line, empty objects and lists as they open; compact on
// one line with no space between the tokens; both end with a line break.
TEST(BlockhostJsonWriter, WritesThePrettyAndTheCompactLayout) {
    struct Case {
        const char* intent;
        Json document;
        std::string pretty;
        std::string compact;
    };
    const std::vector<Case> cases = {
        {"an empty document", Json::object(), "{}\n", "{}\n"},
        {"members of each kind", Json{{"a", 1}, {"b", "x"}, {"c", nullptr}, {"d", true}},
         "{\n  \"a\": 1,\n  \"b\": \"x\",\n  \"c\": null,\n  \"d\": true\n}\n",
         "{\"a\":1,\"b\":\"x\",\"c\":null,\"d\":true}\n"},
        {"nested, empty ones too",
         Json{{"list", Json::array({1, Json::object(), Json::array(), Json{{"k", Json::array({2})}}})}},
         "{\n  \"list\": [\n    1,\n    {},\n    [],\n    {\n      \"k\": [\n        2\n      ]\n    }\n  ]\n}\n",
         "{\"list\":[1,{},[],{\"k\":[2]}]}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        EXPECT_EQ(written(c.document, false), c.pretty);
        EXPECT_EQ(written(c.document, true), c.compact);
    }
}

// Documents of every kind of value read back as what was written, pretty
// and compact alike; a key is any text, escaped as values are.
TEST(BlockhostJsonWriter, DocumentsReadBackAsWritten) {
    Json nested = Json::object();
    nested["empty object"] = Json::object();
    nested["empty list"] = Json::array();
    nested["numbers"] = Json::array({0, -1, 4294967295u, 0.01, 1.0, -0.0, 1e300, 5e-324});
    nested["lists"] = Json::array({Json::array(), Json::array({Json::object(), Json::array({1})})});
    nested["long texts"] = Json::array({std::string(300, 'x'), std::string(299, 'y') + "\n", ""});
    nested["deep"] = Json::array();
    Json* deep = &nested["deep"];
    for (int i = 0; i < 60; ++i) deep = &deep->emplace_back(Json::array());
    const Json document{{"null", nullptr},
                        {"yes", true},
                        {"int", -9007199254740993LL},
                        {"unsigned", 18446744073709551615ull},
                        {"text", "plain text"},
                        {"empty text", ""},
                        {"long text", std::string(257, 'z') + "\"" + std::string(5000, 'w')},
                        {"escapes", "a\"b\\c\n\t\x01\x1f\x7f"},
                        {"UTF-8", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
                        {"a\"key", 1},
                        {"caf\xc3\xa9", 2},
                        {"\x01", 3},
                        {"nested", nested}};
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "pretty");
        const std::string text = written(document, compact);
        EXPECT_EQ(Json::parse(text), document) << text;
        if (compact) {
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line";
        }
    }
}

// Members written with their keys at once, the program's own names as keys
// and as values, objects and lists opened with their keys: at every depth,
// deeper than the indent copied in one piece too, the document reads back
// as the one built apart, in both layouts.
TEST(BlockhostJsonWriter, MembersReadBackAtEveryDepth) {
    constexpr int DEPTH = 20;
    Json expected = Json::object();
    Json* level = &expected;
    for (int depth = 0; depth < DEPTH; ++depth) {
        *level = Json{{"name", "registration"}, {"n", depth},     {"x", 0.5 * depth},      {"yes", depth % 2 == 0},
                      {"none", nullptr},        {"text", "a\"b"}, {"list", {"ok", depth}}, {"deeper", Json::object()}};
        level = &(*level)["deeper"];
    }
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "pretty");
        std::ostringstream stream;
        {
            Output out(blockhost::streamSink(stream), false);
            JsonWriter writer(out, compact);
            for (int depth = 0; depth < DEPTH; ++depth) {
                writer.member("name", blockhost::JsonKey("registration"));
                writer.member("n", depth);
                writer.member("x", 0.5 * depth);
                writer.member("yes", depth % 2 == 0);
                writer.member("none", nullptr);
                writer.member("text", std::string("a\"b"));
                writer.beginList("list").value(blockhost::JsonKey("ok"));
                writer.value(depth);
                writer.end();
                writer.beginObject("deeper");
            }
            for (int depth = 0; depth <= DEPTH; ++depth) writer.end();
        }
        EXPECT_EQ(Json::parse(stream.str()), expected) << stream.str();
    }
}

// Escapes as JSON has them, the rest as it is (delete and UTF-8 too); each
// longest start of a UTF-8 sequence that cannot go on is one U+FFFD, and
// the byte that stopped it starts afresh (the example of the Unicode
// standard's "maximal subparts" among them).
TEST(BlockhostJsonWriter, EscapesTextAndReplacesWhatIsNotUtf8) {
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        const char* intent;
        std::string text;
        std::string written;  // between the quotes
    };
    const std::vector<Case> cases = {
        {"plain", "can_tx 1", "can_tx 1"},
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"short escapes", "\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {"other control characters", std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
        {"delete stays", "\x7f", "\x7f"},
        {"UTF-8 of every length", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"a lone continuation byte", "a\x80z", "a" + fffd + "z"},
        {"bytes never in UTF-8", "\xc0\xc1\xf5\xff", fffd + fffd + fffd + fffd},
        {"cut at the end", "ab\xe2\x82", "ab" + fffd},
        {"cut before ASCII", "\xe2\x82z", fffd + "z"},
        {"an overlong form: the lead alone", "\xe0\x80\x80", fffd + fffd + fffd},
        {"a surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"the standard's example", "\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64",
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
        {"a sequence cut by a line break", "\xe2\x82\n\xe2\x82\xac", fffd + "\\n\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        EXPECT_EQ(writtenValue([&](JsonWriter& w) { w.value(c.text); }), "\"" + c.written + "\"");
        EXPECT_EQ(writtenValue([&](JsonWriter& w) {
                      w.beginObject();
                      w.anyKey(c.text).value(0);
                      w.end();
                  }),
                  "{\"" + c.written + "\":0}")
            << "a key is escaped as a value";
    }
}

// The same rule as a second implementation has it: texts of random bytes,
// most of them high, read back as the JSON library's own replacement gives.
TEST(BlockhostJsonWriter, ReplacesAsASecondImplementationDoes) {
    std::mt19937 random(27);
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 12, ' ');
        for (char& c : text) c = static_cast<char>(random() % 3 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
        const std::string mine = writtenValue([&](JsonWriter& w) { w.value(text); });
        const std::string theirs = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        ASSERT_EQ(Json::parse(mine), Json::parse(theirs)) << "text of " << text.size() << " bytes, case " << i;
    }
}

// Every double as the shortest text that reads back as it, the one rule of
// every number blockhost prints (std::to_chars, as the text report has it),
// and one that is not finite, which JSON cannot hold, as null; integers of
// every width exactly.
TEST(BlockhostJsonWriter, NumbersAreTheShortestThatReadBack) {
    std::vector<double> doubles = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   0.01,
                                   0.005,
                                   1e-7,
                                   1e15,
                                   1e16,
                                   1e21,
                                   1e300,
                                   5e-324,
                                   4.1752050594835004e+78,
                                   9007199254740993.0,
                                   std::numeric_limits<double>::max()};
    std::mt19937_64 random(22);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) doubles.push_back(value);
        doubles.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 1000.0);
    }
    for (const double value : doubles) {
        const std::string text = writtenValue([&](JsonWriter& w) { w.value(value); });
        char shortest[64];
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
        ASSERT_EQ(text, std::string(shortest, end));
        const double back = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&value, &back, sizeof value), 0) << text << " reads back as another double";
    }
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(writtenValue([&](JsonWriter& w) { w.value(value); }), "null");
    }
    EXPECT_EQ(writtenValue([](JsonWriter& w) { w.value(std::numeric_limits<int64_t>::min()); }),
              "-9223372036854775808");
    EXPECT_EQ(writtenValue([](JsonWriter& w) { w.value(std::numeric_limits<uint64_t>::max()); }),
              "18446744073709551615");
    EXPECT_EQ(writtenValue([](JsonWriter& w) { w.value(int32_t{-7}); }), "-7");
}

// A document whose writing stopped halfway is still ended whole: a key
// waiting for its value gets null, and every open level is closed.
TEST(BlockhostJsonWriter, ClosesWhatWasLeftOpen) {
    std::ostringstream stream;
    {
        Output out(blockhost::streamSink(stream), false);
        JsonWriter writer(out, true);
        writer.key("blocks").beginList();
        writer.beginObject();
        writer.key("steps").beginList();
        writer.beginObject();
        writer.key("name");
        writer.closeOpenLevels();
        writer.member("exitStatus", 1);
        writer.end();
    }
    EXPECT_EQ(stream.str(), "{\"blocks\":[{\"steps\":[{\"name\":null}]}],\"exitStatus\":1}\n");
}

// A stream buffer that takes `room` bytes and refuses the rest, as a full
// disk does.
class FullAfter : public std::streambuf {
public:
    explicit FullAfter(size_t room) : room_(room) {}
    std::string taken;

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        const auto accepted = static_cast<std::streamsize>(
            std::min<size_t>(room_ - taken.size(), static_cast<size_t>(count)));
        taken.append(data, static_cast<size_t>(accepted));
        return accepted;
    }

private:
    size_t room_;
};

// A refused write is seen at the latest when the writer flushes, after
// which it writes nothing more; what got through is the start of the
// document.
TEST(BlockhostJsonWriter, ARefusedWriteIsLostOutput) {
    const Json entry{{"block", Json{{"name", std::string(100, 'n')}}}, {"steps", Json::array()}};
    Json document{{"command", "model"}, {"blocks", Json::array()}};
    for (int i = 0; i < 3; ++i) document["blocks"].push_back(entry);
    const std::string whole = written(document, false);

    for (size_t room : {size_t{0}, size_t{1}, size_t{150}, whole.size() - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        FullAfter buffer(room);
        std::ostream stream(&buffer);
        Output out(blockhost::streamSink(stream), false);
        JsonWriter writer(out, false);
        writer.member("command", "model");
        writer.key("blocks").beginList();
        for (int i = 0; i < 3; ++i) {
            writer.beginObject();
            writer.key("block");
            writeValue(writer, entry["block"]);
            writer.key("steps");
            writeValue(writer, entry["steps"]);
            writer.end();
            out.flush();
            if (room <= 150) {
                EXPECT_TRUE(writer.lost()) << "the first flush finds the refusal";
            }
        }
        writer.end();
        writer.end();
        EXPECT_TRUE(writer.lost()) << "the document did not fit";
        EXPECT_EQ(buffer.taken, whole.substr(0, room)) << "what was taken is the start of the document";
    }

    FullAfter roomy(whole.size());
    std::ostream stream(&roomy);
    Output out(blockhost::streamSink(stream), false);
    JsonWriter writer(out, false);
    for (const auto& [key, value] : document.items()) {
        writer.anyKey(key);
        writeValue(writer, value);
    }
    writer.end();
    EXPECT_FALSE(writer.lost()) << "a document that just fits is not lost";
    EXPECT_EQ(roomy.taken, whole);
}

}  // namespace
