// `blockhost model` end to end: several blocks through one shared registry
// and one record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blockhost_process.h"

namespace blockhost_test {
namespace {

using Json = nlohmann::json;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The shipped example model: the first block registers the two CAN message
// types, the later ones find them with the same ids, and the one record
// holds every block inside the model's own block.
TEST(BlockhostModel, ThreeBlocksShareOneRegistryAndOneRecord) {
    const std::string model = examplesDirectory() + "/can_model.json";
    const std::string rtw = scratchDirectory() + "/can_model.rtw";
    const ProcessResult result = runBlockhost({"model", model, "--json", "--rtw", rtw});
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document["model"], "can_model");
    const Json& blocks = document["blocks"];
    ASSERT_EQ(blocks.size(), 3u);

    const std::vector<std::string> expectedActions = {"registered", "found", "found"};
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE("block " + blocks[b]["block"]["name"].get<std::string>());
        EXPECT_TRUE(blocks[b]["stoppedAt"].is_null()) << "every block of the example completes";
        const Json& types = blocks[b]["steps"][0]["details"]["dataTypes"];
        ASSERT_EQ(types.size(), 2u);
        EXPECT_EQ(
            types[0],
            Json::parse(
                R"({"name": "CAN_MESSAGE_EXTENDED", "action": ")" + expectedActions[b] + R"(", "id": 9, "size": 20)" +
                (b == 0
                     ? R"(, "sizeSet": true, "zeroValue": "00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")"
                     : "") +
                "}"))
            << "registered once, then found with the same id and size";
        EXPECT_EQ(types[1]["action"], expectedActions[b]);
        EXPECT_EQ(types[1]["id"], 10);
    }
    // The extended source of the second block is accepted with the id the
    // first block's registration gave.
    EXPECT_EQ(blocks[1]["steps"][1]["details"]["proposed"]["id"], 9);
    EXPECT_EQ(blocks[1]["steps"][1]["details"]["accepted"], true);

    const std::string record = recordTextOf(result.out);
    EXPECT_EQ(readFile(rtw), record) << "--rtw writes the record the document reports, entry by entry";
    EXPECT_EQ(record.rfind("Model {\n  Name  \"can_model\"\n", 0), 0u) << record;
    EXPECT_EQ(occurrences(record, "\n  Block {\n"), 3u) << "one block entry per block, inside the model";
    EXPECT_EQ(occurrences(record, "PWorkDefine {"), 1u) << "only the transmit mode 3 block has a work vector";
    EXPECT_EQ(record.substr(record.size() - 2), "}\n") << "the model's block is closed";

    // The text view says the same about the registry.
    const ProcessResult text = runBlockhost({"model", model});
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_EQ(occurrences(text.out, ": registered as id "), 2u) << text.out;
    EXPECT_EQ(occurrences(text.out, ": found in the registry as id "), 4u) << text.out;
    EXPECT_EQ(occurrences(text.out, "road complete\n"), 3u);
    EXPECT_NE(text.out.find("model \"can_model\": 3 of 3 blocks complete\n"), std::string::npos) << text.out;
}

// A block that stops on an error does not stop the model; the program ends
// non-zero and the record holds only the blocks that got to code generation.
TEST(BlockhostModel, BlockThatStopsLeavesTheOthersRunning) {
    const std::string model = writeScratchFile("mixed.json", R"({"blocks": [
        {"name": "first"},
        {"name": "refused", "input": "double"},
        {"name": "untimed", "sampleTime": []},
        {"name": "last", "txMode": 1}]})");
    const ProcessResult result = runBlockhost({"model", model, "--json"});
    EXPECT_EQ(result.exitStatus, 1) << "any block stopped on an error makes the exit status 1";
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document["model"], "mixed") << "a model without a name takes its file's";
    const Json& blocks = document["blocks"];
    ASSERT_EQ(blocks.size(), 4u) << "every block is run";
    EXPECT_TRUE(blocks[0]["stoppedAt"].is_null());
    EXPECT_EQ(blocks[1]["stoppedAt"], "negotiation");
    EXPECT_EQ(blocks[2]["stoppedAt"], "sampleTime");
    EXPECT_TRUE(blocks[3]["stoppedAt"].is_null()) << "a block after failing ones still completes";
    const std::string record = recordTextOf(result.out);
    EXPECT_NE(record.find("Name  \"first\""), std::string::npos);
    EXPECT_NE(record.find("Name  \"last\""), std::string::npos);
    EXPECT_EQ(record.find("refused"), std::string::npos) << "a stopped block writes nothing";
    EXPECT_EQ(record.find("untimed"), std::string::npos);

    const ProcessResult text = runBlockhost({"model", model});
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_NE(text.out.find("model \"mixed\": 2 of 4 blocks complete; 2 blocks stopped:\n"
                            "  block \"refused\": stopped at input data type\n"
                            "  block \"untimed\": stopped at sample time\n"),
              std::string::npos)
        << "the summary names each block that did not complete and where it stopped:\n"
        << text.out;
}

// Model files take every input source: each block is asked for its default
// only when its own negotiation left the port dynamically typed.
TEST(BlockhostModel, EachBlockIsAskedForItsDefaultOnlyWhenUntyped) {
    const std::string model = writeScratchFile("sources.json", R"({"blocks": [
        {"name": "extended", "input": "extended"},
        {"name": "inherited", "input": "inherited"},
        {"name": "standard", "input": "standard"}]})");
    const ProcessResult result = runBlockhost({"model", model, "--json"});
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
    const Json document = Json::parse(result.out);
    const Json& blocks = document["blocks"];
    ASSERT_EQ(blocks.size(), 3u);

    struct Expected {
        bool asked;
        std::string finalType;
    };
    const std::vector<Expected> expected = {
        {false, "CAN_MESSAGE_EXTENDED"},  // negotiated, kept
        {true, "CAN_MESSAGE_STANDARD"},   // nothing proposed: the block's default
        {false, "CAN_MESSAGE_STANDARD"},  // negotiated after a block that asked its default
    };
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE("block " + blocks[b]["block"]["name"].get<std::string>());
        EXPECT_TRUE(blocks[b]["stoppedAt"].is_null()) << "every source here completes the road";
        const Json& details = blocks[b]["steps"][2]["details"];
        EXPECT_EQ(details["asked"], expected[b].asked);
        EXPECT_EQ(details["inputPort0"]["name"], expected[b].finalType);
    }
}

// The JSON document goes out block by block; what reaches a script must
// still be one document, pretty or --compact on one line with the same
// value. Enough blocks that the output is handed over in several pieces,
// some of them stopping on errors, with texts that need escaping.
TEST(BlockhostModel, JsonWrittenBlockByBlockIsTheWholeDocument) {
    std::string blocks;
    const char* const variants[] = {R"("txMode": 3, "buffers": [0, 1, 2])",
                                    R"("txMode": 1, "buffers": [7], "input": "extended")",
                                    R"("input": "double")",
                                    R"("sampleTime": [0.02, 0.005], "input": "inherited", "buffers": [])",
                                    R"("module": 2.5, "fifoQueueLength": 1e300, "input": "unconnected")",
                                    R"("sampleTime": [0.1, 0, 0])"};
    const size_t blockCount = 600;
    for (size_t i = 0; i < blockCount; ++i) {
        blocks += std::string(i == 0 ? "" : ",\n") + R"({"name": "tx \"\u00e9\" )" + std::to_string(i) + R"(", )" +
                  variants[i % 6] + "}";
    }
    const std::string model = writeScratchFile("many.json", R"({"name": "many", "blocks": [)" + blocks + "]}");
    const std::string rtw = scratchDirectory() + "/many.rtw";
    const ProcessResult result = runBlockhost({"model", model, "--json", "--rtw", rtw});
    EXPECT_EQ(result.exitStatus, 1) << "some blocks stop on errors" << result.err;

    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(result.out);
    ASSERT_EQ(document["blocks"].size(), blockCount);
    EXPECT_EQ(document["blocks"][2]["stoppedAt"], "negotiation");
    EXPECT_EQ(document["exitStatus"], 1);
    EXPECT_GT(result.out.size(), 2 * 65536u) << "the document is long enough to be handed over in pieces";
    EXPECT_FALSE(std::filesystem::exists(rtw)) << "a stopped model makes no record file";
    EXPECT_EQ(document["errors"].size(), 100u) << "the first stopped blocks, as many as the bound keeps";
    EXPECT_EQ(document["errors"][0]["code"], "block.stopped");
    EXPECT_EQ(document["errorsOmitted"], 200) << "and the count of the rest";
    EXPECT_NE(result.err.find("blockhost: and 200 more blocks stopped\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(result.err.rfind("blockhost: --rtw:")),
              "blockhost: --rtw: the record file " + rtw +
                  " is left as it was, since 300 of 600 blocks stopped; the record is written only when every block "
                  "completes\n"
                  "blockhost: 300 errors, 200 warnings; 300 of 600 blocks complete\n");

    const ProcessResult compact = runBlockhost({"model", model, "--json", "--compact"});
    EXPECT_EQ(compact.exitStatus, 1);
    EXPECT_EQ(compact.out.find('\n'), compact.out.size() - 1) << "one line";
    EXPECT_EQ(nlohmann::ordered_json::parse(compact.out), document) << "the same document";
}

// The record is written out block by block, and each block's entry is
// stated in the document beside its code-generation step. Both the --rtw
// file and the document must hold the whole record, well beyond a
// megabyte: the model's header, each block's entry, in order, and the
// model's close; and no temporary file may be left.
TEST(BlockhostModel, ARecordBeyondAMegabyteReachesTheFileAndTheDocumentWhole) {
    std::string blocks;
    const size_t blockCount = 1800;
    for (size_t i = 0; i < blockCount; ++i) {
        blocks += std::string(i == 0 ? "" : ",\n") + R"({"name": "tx_)" + std::to_string(i) + "_" +
                  std::string(400, 'n') + R"(", "txMode": )" + (i % 2 == 0 ? "3" : "1") + "}";
    }
    const std::string model = writeScratchFile("large.json", R"({"name": "large", "blocks": [)" + blocks + "]}");
    const std::string rtw = scratchDirectory() + "/large.rtw";
    const std::string temporaries = scratchDirectory() + "/temporaries";
    std::filesystem::create_directories(temporaries);
#ifndef _WIN32
    setenv("TMPDIR", temporaries.c_str(), 1);  // blockhost's temporary files go here
#endif
    const ProcessResult result = runBlockhost({"model", model, "--json", "--rtw", rtw});
#ifndef _WIN32
    unsetenv("TMPDIR");
#endif
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(temporaries)) << "no temporary file is left";

    const std::string record = recordTextOf(result.out);
    EXPECT_GT(record.size(), 1024u * 1024u) << "a record beyond a megabyte";
    EXPECT_TRUE(readFile(rtw) == record) << "the --rtw file holds the record the document holds";
    // The model's header, each block's entry by its name in order, and the close.
    EXPECT_EQ(record.rfind("Model {\n  Name  \"large\"\n  Block {\n", 0), 0u);
    size_t at = 0;
    for (size_t i = 0; i < blockCount; ++i) {
        const std::string name = "    Name  \"tx_" + std::to_string(i) + "_" + std::string(400, 'n') + "\"\n";
        at = record.find(name, at);
        ASSERT_NE(at, std::string::npos) << "block " << i << " in its place";
    }
    EXPECT_EQ(record.substr(record.size() - 6), "  }\n}\n");

    const ProcessResult text = runBlockhost({"model", model, "--rtw", rtw});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_TRUE(readFile(rtw) == record) << "the text road writes the same record";
}

// One block whose Buffers line alone is beyond a megabyte: the record goes
// out in pieces in the middle of that line where no report shows its text
// (--json, --quiet), and whole where the text report does; every way writes
// the same bytes, the block after it included. The list is let go while the
// block runs, after the block's description has shown it as given.
TEST(BlockhostModel, AListBeyondAMegabyteIsWrittenTheSameByEveryReport) {
    const size_t count = 250000;
    std::string list;
    std::string recordList;
    for (size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(1000 + i % 9000);
        list += (i == 0 ? "" : ",") + number;
        recordList += (i == 0 ? "" : ", ") + number;
    }
    const std::string model = writeScratchFile(
        "long_list.json", R"({"name": "long", "blocks": [{"name": "tx_long", "txMode": 3, "buffers": [)" + list +
                              R"(]}, {"name": "tx_after", "txMode": 1, "buffers": [7]}]})");
    const std::string rtw = scratchDirectory() + "/long_list.rtw";

    const ProcessResult text = runBlockhost({"model", model, "--rtw", rtw});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    const std::string record = readFile(rtw);
    const std::string line = "Buffers  [" + recordList + "]\n";
    ASSERT_GT(line.size(), 1024u * 1024u);
    EXPECT_EQ(occurrences(record, line), 1u) << "the whole list, on one line of the record";
    EXPECT_EQ(occurrences(text.out, line), 1u) << "the text report shows the block's entry";
    EXPECT_EQ(occurrences(text.out, "Buffers [" + recordList + "], FifoQueueLength"), 1u)
        << "the block's description shows the list as given";
    EXPECT_NE(record.find("    Name  \"tx_after\"\n"), std::string::npos) << "the next block follows";
    EXPECT_EQ(record.substr(record.size() - 6), "  }\n}\n");

    const ProcessResult json = runBlockhost({"model", model, "--json", "--rtw", rtw});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_TRUE(readFile(rtw) == record) << "--json writes the same record";
    EXPECT_TRUE(recordTextOf(json.out) == record) << "and the document states it";
    const Json document = Json::parse(json.out);
    const Json& buffers = document["blocks"][0]["block"]["parameters"]["Buffers"];
    ASSERT_EQ(buffers.size(), count) << "the block as given";
    EXPECT_EQ(buffers[count - 1], 1000 + (count - 1) % 9000);
    EXPECT_EQ(document["blocks"][1]["block"]["parameters"]["Buffers"], Json::parse("[7]"));

    for (const std::vector<std::string>& quiet : {std::vector<std::string>{"--quiet"}, {"--json", "--quiet"}}) {
        std::vector<std::string> args{"model", model, "--rtw", rtw};
        args.insert(args.end(), quiet.begin(), quiet.end());
        const ProcessResult result = runBlockhost(args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(readFile(rtw) == record) << quiet.back() << ": the same record";
    }
}

}  // namespace
}  // namespace blockhost_test
