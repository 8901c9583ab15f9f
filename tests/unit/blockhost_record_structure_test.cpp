// The record's structure as blockhost's JSON document shows it: each writer
// call the record takes, kept by RecordPieces and written as JSON by the
// reporter, must give the value the writer was given (typed, shaped),
// whatever becomes of the caller's data after the call; what the record
// refuses shows nowhere.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_interface/rtw_writers.h"
#include "sim_host/blockhost/json_writer.h"
#include "sim_host/blockhost/output.h"
#include "sim_host/blockhost/record_structure.h"
#include "sim_host/blockhost/report.h"
#include "sim_host/codegen_record.h"

namespace {

using Json = nlohmann::ordered_json;
using simhost::CodeGenRecord;

constexpr int32_t COMPLEX = DTINFO_COMPLEX;

// The pieces as the document's "entry" list holds them.
Json entryOf(const blockhost::RecordPieces& pieces) {
    std::ostringstream text;
    {
        blockhost::Output out(blockhost::streamSink(text), false);
        blockhost::JsonWriter document(out, false);
        document.key("entry").beginList();
        blockhost::writeRecordEntry(document, pieces);
        document.end();
        document.end();
    }
    return Json::parse(text.str())["entry"];
}

TEST(BlockhostRecordStructure, EachPairIsItsTypedValue) {
    const double doubles[] = {1.5, -2.0, 0.01, 4.0, 5.0, 6.0};
    const double complexDoubles[] = {1.0, 2.0, 3.0, -4.0};
    const float single[] = {0.1f};
    const uint32_t uint32Max[] = {4294967295u};
    const int8_t int8Low[] = {-128};
    const uint8_t booleans[] = {0, 1, 7};
    const int32_t int32s[] = {1, -2, 3, 2147483647};
    const char* const texts[] = {"a", "b\"c"};
    const int32_t real[] = {1, 2};
    const int32_t imag[] = {5, -6};
    const RTWComplexParts parts{real, imag};
    struct Case {
        const char* intent;
        int32_t kind;
        const void* value;
        int32_t dtInfo;
        int32_t nRows;
        int32_t nCols;
        const char* entry;  // the pair's JSON
    };
    const std::vector<Case> cases = {
        {"text written as given", 0, "can1", 0, 1, 1, R"({"name": "P", "type": "raw", "value": "can1"})"},
        {"a quoted text is its string, control characters and all", 1, "a\n\"b\"", 0, 1, 1,
         R"({"name": "P", "value": "a\n\"b\""})"},
        {"a list of texts", 2, texts, 0, 2, 1, R"({"name": "P", "value": ["a", "b\"c"]})"},
        {"an empty list of texts", 2, nullptr, 0, 0, 1, R"({"name": "P", "value": []})"},
        {"a double", 3, &doubles[2], 0, 1, 1, R"({"name": "P", "type": "double", "value": 0.01})"},
        {"a complex double, its two parts", 3, &complexDoubles[2], COMPLEX, 1, 1,
         R"({"name": "P", "type": "double", "value": {"re": 3.0, "im": -4.0}})"},
        {"a vector", 4, doubles, 0, 3, 1, R"({"name": "P", "type": "double", "value": [1.5, -2.0, 0.01]})"},
        {"an empty vector", 4, nullptr, 0, 0, 1, R"({"name": "P", "type": "double", "value": []})"},
        {"a matrix, its rows from column-major data", 5, doubles, 0, 2, 3,
         R"({"name": "P", "type": "double", "value": [[1.5, 0.01, 5.0], [-2.0, 4.0, 6.0]]})"},
        {"a single, in the shortest digits that read back as the single", 6, single, 1, 1, 1,
         R"({"name": "P", "type": "single", "value": 0.1})"},
        {"an int8", 6, int8Low, 2, 1, 1, R"({"name": "P", "type": "int8", "value": -128})"},
        {"a uint32", 6, uint32Max, 7, 1, 1, R"({"name": "P", "type": "uint32", "value": 4294967295})"},
        {"booleans, any byte but 0 true", 7, booleans, 8, 3, 1,
         R"({"name": "P", "type": "boolean", "value": [false, true, true]})"},
        {"an int32 matrix", 8, int32s, 6, 2, 2,
         R"({"name": "P", "type": "int32", "value": [[1, 3], [-2, 2147483647]]})"},
        {"separate real and imaginary parts", 9, &parts, 6 | COMPLEX, 2, 1,
         R"({"name": "P", "type": "int32", "value": [{"re": 1, "im": 5}, {"re": 2, "im": -6}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        CodeGenRecord record;
        blockhost::RecordPieces pieces;
        record.listen(&pieces);
        ASSERT_EQ(CodeGenRecord::writeNameValuePair(&record, c.kind, "P", c.value, c.dtInfo, c.nRows, c.nCols), 1);
        EXPECT_EQ(entryOf(pieces), Json::array({Json::parse(c.entry)})) << "record text: " << record.text();
    }
}

// Blocks, lines and refusals as the record's text has them: a line opening
// a block opens one, a close at the outermost level is a line of its own,
// a refused pair is nowhere; the host's own pairs are quoted texts.
TEST(BlockhostRecordStructure, BlocksAndLinesFollowTheText) {
    CodeGenRecord record;
    blockhost::RecordPieces pieces;
    record.listen(&pieces);
    const int32_t one = 1;
    record.openBlockEntry("tx", "module");
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "SFcnParamSettings {"), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 6, "Module", &one, 6, 1, 1), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 99, "Refused", &one, 6, 1, 1), 0);
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "} {"), 1);  // closes one block and opens another, as the text does
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "Plain line"), 1);
    record.closeBlock();
    record.closeBlock();
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "}"), 1);  // nothing open: a line
    EXPECT_EQ(entryOf(pieces), Json::parse(R"([
        {"block": "Block", "content": [
            {"name": "Type", "value": "S-Function"},
            {"name": "Name", "value": "tx"},
            {"name": "FunctionName", "value": "module"},
            {"block": "SFcnParamSettings", "content": [{"name": "Module", "type": "int32", "value": 1}]},
            {"block": "", "content": [{"line": "Plain line"}]}]},
        {"line": "}"}])"))
        << record.text();

    // A block left open is closed in the document, as the host closes it in the text.
    pieces.clear();
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "Open {"), 1);
    EXPECT_EQ(entryOf(pieces), Json::parse(R"([{"block": "Open", "content": []}])"));
}

// The writer's data are the caller's only during the call: what is kept is
// a copy.
TEST(BlockhostRecordStructure, KeepsACopyOfTheCallersData) {
    CodeGenRecord record;
    blockhost::RecordPieces pieces;
    record.listen(&pieces);
    std::vector<int32_t> buffers = {0, 1, 2};
    std::string name = "Buffers";
    std::string text = "kept";
    ASSERT_EQ(CodeGenRecord::writeNameValuePair(&record, 7, name.c_str(), buffers.data(), 6, 3, 1), 1);
    ASSERT_EQ(CodeGenRecord::writeNameValuePair(&record, 1, "T", text.c_str(), 0, 1, 1), 1);
    buffers.assign({9, 9, 9});
    name = "Changed";
    text = "gone";
    EXPECT_EQ(entryOf(pieces), Json::parse(R"([{"name": "Buffers", "type": "int32", "value": [0, 1, 2]},
                                                {"name": "T", "value": "kept"}])"));
}

}  // namespace
