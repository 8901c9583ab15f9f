// The records blockhost writes, read back with the strict reader: the values
// read are the dialog parameters the block was given, in the record file, in
// the JSON document and in the text the road prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/record_reader.h"
#include "blockhost_process.h"

namespace blockhost_test {
namespace {

using record_reader::Line;
using record_reader::Record;
using record_reader::Value;

// What one block entry must read as.
struct BlockValues {
    std::string name;
    int64_t module;
    // Besides being compared itself, this decides in expectBlock whether the PWork pairs must be
    // there: 3 asks for them, and with another value they must be absent.
    int64_t txMode;
    // In the order of the record; an empty list stands for a matrix of no rows.
    std::vector<int64_t> buffers;
    int64_t fifoQueueLength;
};

// Each Block entry of the record by its place: pairs keyed by their path
// inside the entry, such as "SFcnParamSettings/Module".
std::vector<std::map<std::string, const Line*>> blockEntries(const Record& record) {
    // The maps point into record.lines, so the record must outlive the result. A key met twice in
    // one entry keeps its later line.
    std::vector<std::map<std::string, const Line*>> entries;
    std::vector<std::string> path;
    // Length of the path with the current Block open on it. For a Block inside Model it is 2, so
    // path[0] and path[1] are left out of the keys and a Module pair under SFcnParamSettings, at
    // path length 3, gets the key "SFcnParamSettings/Module".
    size_t blockDepth = 0;
    for (const Line& line : record.lines) {
        if (line.kind == Line::Kind::Open) {
            if (line.name == "Block") {
                entries.emplace_back();
                // Taken before the push below, so the 1 counts the Block itself.
                blockDepth = path.size() + 1;
            }
            path.push_back(line.name);
            continue;
        }
        if (line.kind == Line::Kind::Close) {
            // Needs an Open for each Close; both tests assert record.ok before they call this.
            path.pop_back();
            continue;
        }
        // Skips pairs outside a block: those before the first Block, and those after a Block has
        // closed, when the path is shorter than blockDepth again. Without the second check, a
        // later pair of the Model would land in the last block's entry.
        if (entries.empty() || path.size() < blockDepth) continue;
        std::string key;
        for (size_t i = blockDepth; i < path.size(); ++i) key += path[i] + "/";
        entries.back()[key + line.name] = &line;
    }
    return entries;
}

// A missing key, a value that is no number and a complex number all give nullopt. Comparing with
// nullopt therefore does not prove that a pair is absent; the pair count at the end of expectBlock
// settles that.
std::optional<int64_t> int32At(const std::map<std::string, const Line*>& entry, const std::string& key) {
    const auto found = entry.find(key);
    if (found == entry.end() || found->second->value.kind != Value::Kind::Number) return std::nullopt;
    const record_reader::Number& number = found->second->value.number;
    if (number.isComplex()) return std::nullopt;
    return record_reader::integerIn(number.real, INT32_MIN, INT32_MAX);
}

std::optional<std::string> textAt(const std::map<std::string, const Line*>& entry, const std::string& key) {
    const auto found = entry.find(key);
    if (found == entry.end() || found->second->value.kind != Value::Kind::Text) return std::nullopt;
    return found->second->value.text;
}

void expectBlock(const std::map<std::string, const Line*>& entry, const BlockValues& expected) {
    SCOPED_TRACE("block " + expected.name);
    EXPECT_EQ(textAt(entry, "Type"), "S-Function");
    EXPECT_EQ(textAt(entry, "Name"), expected.name);
    EXPECT_EQ(textAt(entry, "FunctionName"), "halvern_block_zeta");
    EXPECT_EQ(int32At(entry, "SFcnParamSettings/Module"), expected.module);
    EXPECT_EQ(int32At(entry, "SFcnParamSettings/TxMode"), expected.txMode);
    EXPECT_EQ(int32At(entry, "SFcnParamSettings/FifoQueueLength"), expected.fifoQueueLength);
    const auto buffers = entry.find("SFcnParamSettings/Buffers");
    // Stops this function before the end iterator is dereferenced; the caller goes on.
    ASSERT_NE(buffers, entry.end()) << "no Buffers";
    const Value& list = buffers->second->value;
    ASSERT_EQ(list.kind, Value::Kind::Matrix);
    EXPECT_EQ(list.rows, expected.buffers.empty() ? 0u : 1u) << "a vector is one row";
    std::vector<int64_t> read;
    for (const auto& element : list.elements) {
        // INT64_MIN lies outside the int32 range, so an element that does not read as an int32
        // keeps its place in the list and cannot equal an expected int32.
        read.push_back(record_reader::integerIn(element.real, INT32_MIN, INT32_MAX).value_or(INT64_MIN));
    }
    EXPECT_EQ(read, expected.buffers) << "Buffers as int32";

    const bool queued = expected.txMode == 3;
    EXPECT_EQ(int32At(entry, "NumPWorkDefines"), queued ? std::optional<int64_t>(1) : std::nullopt);
    EXPECT_EQ(textAt(entry, "PWorkDefine/Name"),
              queued ? std::optional<std::string>("pCanTxCircBuffer") : std::nullopt);
    EXPECT_EQ(int32At(entry, "PWorkDefine/Width"), queued ? std::optional<int64_t>(1) : std::nullopt);
    EXPECT_EQ(int32At(entry, "PWorkDefine/StartIndex"), queued ? std::optional<int64_t>(0) : std::nullopt);
    // Seven pairs are in every entry: Type, Name, FunctionName, Module, TxMode, Buffers and
    // FifoQueueLength. A queued block adds NumPWorkDefines and the Name, Width and StartIndex of
    // PWorkDefine, which makes 11. A new pair in the record needs a check above and a higher count
    // here.
    const size_t pairs = queued ? 11 : 7;
    EXPECT_EQ(entry.size(), pairs) << "nothing else in the entry";
}

// The values are those after blockhost has read the options, so "2.9" is expected as 2. Options
// left out are expected at their defaults: the case without --module and --fifo-queue-length
// expects 1 and 10.
struct RunCase {
    std::vector<std::string> options;
    BlockValues values;
};

TEST(BlockhostRecord, ReadsBackAsTheParametersGiven) {
    const std::vector<RunCase> cases = {
        {{}, {"can_tx", 1, 3, {0, 1, 2}, 10}},
        {{"--module", "2", "--tx-mode", "1", "--buffers", "7,-1,2147483647", "--fifo-queue-length", "0"},
         {"can_tx", 2, 1, {7, -1, 2147483647}, 0}},
        {{"--module", "-2147483648", "--tx-mode", "3", "--buffers", "", "--fifo-queue-length", "2147483647"},
         {"can_tx", -2147483648LL, 3, {}, 2147483647}},
        {{"--tx-mode", "2", "--buffers", "-2147483648", "--input", "extended"}, {"can_tx", 1, 2, {-2147483648LL}, 10}},
        // Numbers the module reads by its rule: toward zero, saturating, NaN as 0; the buffers reach it as doubles.
        {{"--name", "tx_read", "--module", "2.9", "--tx-mode", "-1.5", "--buffers", "1.5,-2.5,3e9,-1e10,nan",
          "--fifo-queue-length", "inf"},
         {"tx_read", 2, -1, {1, -2, 2147483647, -2147483648LL, 0}, 2147483647}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const RunCase& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string rtw = scratchDirectory() + "/readback_" + std::to_string(i) + ".rtw";
        std::vector<std::string> args{"run"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Both runs start from the same args and differ only in how they deliver the record, so
        // one set of expected values holds for both.
        std::vector<std::string> withFile = args;
        withFile.insert(withFile.end(), {"--rtw", rtw});
        const ProcessResult text = runBlockhost(withFile);
        ASSERT_EQ(text.exitStatus, 0) << text.out << text.err;
        std::vector<std::string> withJson = args;
        withJson.push_back("--json");
        const ProcessResult json = runBlockhost(withJson);
        ASSERT_EQ(json.exitStatus, 0) << json.out << json.err;

        // The file and the printed text come from the first run, the JSON entry from the second.
        // Turning that entry into record text lets the same reader and expectBlock judge all
        // three.
        const std::vector<std::pair<std::string, std::string>> records = {
            {"the record file", readFile(rtw)},
            {"the JSON document's entry, written as the record", recordTextOf(json.out)},
            {"the record in the road's text", record_reader::recordInTextReport(text.out)},
        };
        for (const auto& [where, recordText] : records) {
            SCOPED_TRACE(where);
            // Kept in a named variable because the entries point into its lines.
            const Record record = record_reader::read(recordText);
            ASSERT_TRUE(record.ok) << record.error << "\n" << recordText;
            const auto entries = blockEntries(record);
            // The run command has one block; this also guards entries[0].
            ASSERT_EQ(entries.size(), 1u);
            expectBlock(entries[0], c.values);
        }
    }
}

// The example model: each block's entry in the one record holds the values
// of its block in the model file.
TEST(BlockhostRecord, AModelRecordReadsBackAsItsBlocks) {
    const std::string model = examplesDirectory() + "/can_model.json";
    const std::string rtw = scratchDirectory() + "/readback_model.rtw";
    const ProcessResult result = runBlockhost({"model", model, "--rtw", rtw});
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
    const Record record = record_reader::read(readFile(rtw));
    ASSERT_TRUE(record.ok) << record.error;
    ASSERT_FALSE(record.lines.empty());
    EXPECT_EQ(record.lines[0].kind, Line::Kind::Open);
    EXPECT_EQ(record.lines[0].name, "Model");
    const Line* name = record_reader::pairAt(record, {"Model"}, "Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->value.text, "can_model");

    // The expected values are read from the example itself, so its values can change without an
    // edit here. Each block must still spell out all five fields used below, since nlohmann's
    // operator[] on a const object requires the key to exist.
    const nlohmann::json blocks = nlohmann::json::parse(readFile(model))["blocks"];
    const auto entries = blockEntries(record);
    // Blocks and entries are paired by index, so the record must keep the order of the model file,
    // and equal sizes keep entries[b] in range.
    ASSERT_EQ(entries.size(), blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
        const nlohmann::json& block = blocks[b];
        expectBlock(entries[b], {block["name"], block["module"], block["txMode"],
                                 block["buffers"].get<std::vector<int64_t>>(), block["fifoQueueLength"]});
    }
}

}  // namespace
}  // namespace blockhost_test
