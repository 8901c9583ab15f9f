// blockhost's JSON writer, which writes a document piece by piece from
// typed values: its bytes must be those of nlohmann's dump of the whole
// document (indent 2, U+FFFD for text that is not UTF-8), which is the
// oracle here, and a stream that refuses writes must show as lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// A text in pieces as a long record is written: each piece ends just after a
// line break (the last one may not).
void writeTextInPieces(JsonWriter& writer, const std::string& text) {
    writer.beginText();
    size_t start = 0;
    while (start < text.size()) {
        const size_t lineBreak = text.find('\n', start);
        const size_t end = lineBreak == std::string::npos ? text.size() : lineBreak + 1;
        writer.textPiece(std::string_view(text).substr(start, end - start));
        start = end;
    }
    writer.endText();
}

// Writes a value through the writer as blockhost writes its documents: each
// scalar by its type, objects and lists entry by entry, and texts whole or
// in pieces.
void writeValue(JsonWriter& writer, const Json& value, bool textsInPieces) {
    switch (value.type()) {
    case Json::value_t::null: writer.value(nullptr); break;
    case Json::value_t::boolean: writer.value(value.get<bool>()); break;
    case Json::value_t::number_integer: writer.value(value.get<int64_t>()); break;
    case Json::value_t::number_unsigned: writer.value(value.get<uint64_t>()); break;
    case Json::value_t::number_float: writer.value(value.get<double>()); break;
    case Json::value_t::string:
        if (textsInPieces) {
            writeTextInPieces(writer, value.get<std::string>());
        } else {
            writer.value(value.get_ref<const std::string&>());
        }
        break;
    case Json::value_t::array:
        writer.beginList();
        for (const Json& entry : value) writeValue(writer, entry, textsInPieces);
        writer.end();
        break;
    case Json::value_t::object:
        writer.beginObject();
        for (const auto& [key, member] : value.items()) {
            writer.anyKey(key);
            writeValue(writer, member, textsInPieces);
        }
        writer.end();
        break;
    default: FAIL() << "no such value in a document";
    }
}

void writeMembers(JsonWriter& writer, const Json& object, bool textsInPieces) {
    for (const auto& [key, value] : object.items()) {
        writer.anyKey(key);
        writeValue(writer, value, textsInPieces);
    }
}

std::string written(const Json& document, bool textsInPieces) {
    std::ostringstream stream;
    Output out(blockhost::streamSink(stream), false);
    JsonWriter writer(out);
    writeMembers(writer, document, textsInPieces);
    writer.end();
    EXPECT_FALSE(writer.lost());
    return stream.str();
}

std::string wholeDump(const Json& document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Lines of about 30 bytes up to `size`, with `broken` (bytes that are not
// UTF-8) before a line break every `every` lines, so that some fall just
// before the places where a long text is cut into pieces.
std::string longText(size_t size, const std::string& broken, size_t every) {
    std::string text;
    for (size_t line = 0; text.size() < size; ++line) {
        text += "  Name  \"tx_" + std::to_string(line) + "\" \\ \t";
        if (line % every == 0) text += broken;
        text += '\n';
    }
    return text;
}

std::string repeated(const std::string& text, size_t times) {
    std::string result;
    for (size_t i = 0; i < times; ++i) result += text;
    return result;
}

TEST(BlockhostJsonWriter, WritesWhatADumpOfTheWholeDocumentGives) {
    Json nested = Json::object();
    nested["empty object"] = Json::object();
    nested["empty list"] = Json::array();
    nested["numbers"] = Json::array({0, -1, 4294967295u, 0.01, 1.0, -0.0, 1e300, 5e-324});
    nested["lists"] = Json::array({Json::array(), Json::array({Json::object(), Json::array({1})})});

    struct Case {
        const char* intent;
        Json document;
    };
    const std::vector<Case> cases = {
        {"an empty document", Json::object()},
        {"scalars written without a dump", Json{{"null", nullptr},
                                                {"yes", true},
                                                {"no", false},
                                                {"int", -9007199254740993LL},
                                                {"unsigned", 18446744073709551615ull},
                                                {"text", "plain text"},
                                                {"empty text", ""}}},
        {"scalars that need the dump", Json{{"double", 0.1},
                                            {"whole double", 10.0},
                                            {"escapes", "a\"b\\c\n\t\x01\x1f\x7f"},
                                            {"UTF-8", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
                                            {"lone byte",
                                             "a\xff"
                                             "b"},
                                            {"cut at the end", "ab\xe2\x82"},
                                            {"cut before ASCII", "\xe2\x82z"},
                                            {"surrogate", "\xed\xa0\x80"}}},
        {"keys that need escaping", Json{{"a\"b", 1}, {"caf\xc3\xa9", 2}, {"\x01", 3}, {"bad\xff", 4}}},
        {"nested objects and lists, empty ones too", Json{{"nested", nested}, {"after", 1}}},
        {"lists of objects written entry by entry",
         Json{{"command", "model"},
              {"blocks", Json::array({Json{{"block", Json{{"name", "a"}}},
                                           {"steps", Json::array({Json{{"name", "x"}}, Json::object()})}},
                                      Json::object(), Json{{"steps", Json::array()}, {"stoppedAt", nullptr}}})},
              {"exitStatus", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        EXPECT_EQ(written(c.document, false), wholeDump(c.document));
        EXPECT_EQ(written(c.document, true), wholeDump(c.document)) << "texts written in pieces";
    }
}

// A long text is escaped in pieces cut after line breaks; the joined pieces
// must be the whole text escaped at once, whatever bytes sit at a cut.
TEST(BlockhostJsonWriter, LongTextsInPiecesAreTheWholeTextEscaped) {
    struct Case {
        const char* intent;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a record of many pieces", longText(300000, "", 1)},
        {"a sequence cut by a line break, on every line", longText(200000, "\xe2\x82", 1)},
        {"lone bytes now and then", longText(200000, "\xff\xc3", 7)},
        {"a text that ends inside a sequence", longText(140000, "", 1) + "end\xf0\x9f"},
        {"one long line of two-byte characters, never cut", repeated("\xc3\xa9", 75000) + "\xc3"},
        {"lines of three-byte characters", repeated(repeated("\xe2\x82\xac", 20) + "\n", 3000)},
        {"line breaks only", std::string(140000, '\n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const Json document{{"record", c.text}, {"exitStatus", 0}};
        const std::string text = written(document, true);
        EXPECT_TRUE(text == wholeDump(document)) << "the text differs from the dump (" << text.size()
                                                 << " bytes against " << wholeDump(document).size() << ")";
    }
}

// Numbers as the dump writes them: whole numbers as they are, doubles in
// the dump's own shortest form ("1.0", "0.01", "1e+300"), and doubles JSON
// cannot hold as null. Whole doubles take a quicker way in the writer, so
// they are many here, next to fractions and arbitrary bit patterns.
TEST(BlockhostJsonWriter, NumbersAreWrittenAsTheDumpWritesThem) {
    std::vector<double> doubles = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   0.01,
                                   0.005,
                                   1e-4,
                                   1e-5,
                                   99999.0,
                                   100000.0,
                                   1e14,
                                   999999999999999.0,
                                   1e15,
                                   -1e15,
                                   1e16,
                                   9007199254740992.0,
                                   9007199254740994.0,
                                   1e300,
                                   5e-324,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(22);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        doubles.push_back(value);
        doubles.push_back(
            std::trunc(std::ldexp(static_cast<double>(random() >> 12), -static_cast<int>(random() % 60))));
        doubles.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 1000.0);
    }
    for (int64_t whole = -1100; whole <= 1100; ++whole) doubles.push_back(static_cast<double>(whole));

    // Each double twice in a row: the writer keeps the text of the doubles
    // it wrote last, and the second is written from that.
    Json numbers = Json::array();
    for (double value : doubles) {
        numbers.push_back(value);
        numbers.push_back(value);
    }
    for (int64_t whole :
         {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
        numbers.push_back(whole);
    }
    numbers.push_back(std::numeric_limits<uint64_t>::max());
    const Json document{{"numbers", numbers}};
    const std::string text = written(document, false);
    if (text != wholeDump(document)) {
        for (const Json& number : numbers) {
            const Json one{{"n", number}};
            ASSERT_EQ(written(one, false), wholeDump(one))
                << "the first number written otherwise than the dump writes it";
        }
    }
    EXPECT_TRUE(text == wholeDump(document));
}

// A key of the program's own is checked: a literal when the program is
// compiled, any other text once, here.
TEST(BlockhostJsonWriter, KeysOfTheProgramAreCheckedPlain) {
    EXPECT_EQ(blockhost::JsonKey::checked("checksums[0]").text(), "checksums[0]");
    for (const char* text : {"a\"b", "back\\slash", "line\nbreak", "caf\xc3\xa9", "\x7f"}) {
        EXPECT_THROW(blockhost::JsonKey::checked(text), std::invalid_argument) << text;
    }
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
    const std::string whole = wholeDump(document);

    for (size_t room : {size_t{0}, size_t{1}, size_t{150}, whole.size() - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        FullAfter buffer(room);
        std::ostream stream(&buffer);
        Output out(blockhost::streamSink(stream), false);
        JsonWriter writer(out);
        writer.member("command", "model");
        writer.key("blocks").beginList();
        for (int i = 0; i < 3; ++i) {
            writer.beginObject();
            writer.key("block");
            writeValue(writer, entry["block"], false);
            writer.key("steps");
            writeValue(writer, entry["steps"], false);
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
    JsonWriter writer(out);
    writeMembers(writer, document, false);
    writer.end();
    EXPECT_FALSE(writer.lost()) << "a document that just fits is not lost";
    EXPECT_EQ(roomy.taken, whole);
}

}  // namespace
