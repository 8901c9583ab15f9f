// What blockhost reads, as a person meets it through the program: warnings
// for values the module reads differently, --warnings-as-errors, a model
// on standard input, and --name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blockhost_process.h"

namespace blockhost_test {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each value the module reads differently is named once on standard error,
// with both values, and the block's line shows both; the exit status is the
// road's. With --warnings-as-errors the same warnings are errors: status 2
// before any block runs.
TEST(BlockhostWarnings, NameWhatTheModuleReadsAndLeaveTheStatus) {
    const std::vector<std::string> args = {"run", "--tx-mode",           "3.9",  "--buffers",     "0,1.5", "--module",
                                           "nan", "--fifo-queue-length", "-inf", "--sample-time", "0.015"};
    const std::vector<std::string> warnings = {
        "--tx-mode: TxMode 3.9 is read as 3",
        "--buffers: Buffers[1] 1.5 is read as 1",
        "--module: Module nan is read as 0",
        "--fifo-queue-length: FifoQueueLength -inf is read as -2147483648",
    };
    std::string expectedWarnings;
    std::string expectedErrors;
    for (const std::string& warning : warnings) {
        expectedWarnings += "blockhost: warning: " + warning + "\n";
        expectedErrors += "blockhost: " + warning + " [--warnings-as-errors]\n";
    }
    // Two problems or more end with their count.
    expectedWarnings += "blockhost: 4 warnings; the road completed\n";
    expectedErrors += "blockhost: 4 errors; no block ran\n";

    const ProcessResult text = runBlockhost(args);
    EXPECT_EQ(text.exitStatus, 0) << "warnings leave the exit status as the road left it";
    EXPECT_EQ(text.err, expectedWarnings);
    EXPECT_TRUE(contains(text.out,
                         "block \"can_tx\": Module nan (read as 0), SampleTime 0.015, TxMode 3.9 (read as 3), "
                         "Buffers [0, 1.5 (read as 1)], FifoQueueLength -inf (read as -2147483648); input standard\n"))
        << text.out;
    // The record holds what the warnings say the module reads.
    for (const char* line : {"          Module  0\n", "          TxMode  3\n", "          Buffers  [0, 1]\n",
                             "          FifoQueueLength  -2147483648\n"}) {
        EXPECT_TRUE(contains(text.out, line)) << line << "in:\n" << text.out;
    }

    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    const ProcessResult json = runBlockhost(withJson);
    EXPECT_EQ(json.exitStatus, 0);
    EXPECT_EQ(json.err, expectedWarnings) << "--json leaves the warnings on standard error";
    EXPECT_FALSE(nlohmann::json::parse(json.out, nullptr, false).is_discarded()) << json.out;

    std::vector<std::string> strict = args;
    strict.push_back("--warnings-as-errors");
    const ProcessResult refused = runBlockhost(strict);
    EXPECT_EQ(refused.exitStatus, 2) << "a warning made an error is bad input";
    EXPECT_EQ(refused.err, expectedErrors);
    EXPECT_EQ(refused.out, "") << "no block runs";

    // Values the module reads as given need no word, and keep the header as it was.
    const ProcessResult plain = runBlockhost({"run", "--tx-mode", "1", "--module", "2", "--buffers", "-0,2147483647",
                                              "--fifo-queue-length", "1e-400", "--warnings-as-errors"});
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    EXPECT_TRUE(contains(plain.out,
                         "block \"can_tx\": Module 2, SampleTime 0.01, TxMode 1, Buffers [0, 2147483647], "
                         "FifoQueueLength 0; input standard\n"))
        << plain.out;
}

// The warnings of a model file carry their place in it; made errors, they
// stop the model before any block runs.
TEST(BlockhostWarnings, OfAModelFileAreNamedWhereTheValueStands) {
    const std::string model = writeScratchFile("warned.json", R"({"blocks": [
  {"name": "a", "txMode": 1},
  {"name": "b", "txMode": 3.5, "buffers": [1e10]}
]}
)");
    const std::string warnings = "blockhost: warning: " + model + ":3:27: blocks[1].txMode: TxMode 3.5 is read as 3\n" +
                                 "blockhost: warning: " + model +
                                 ":3:44: blocks[1].buffers[0]: Buffers[0] 1e+10 is read as 2147483647\n" +
                                 "blockhost: 2 warnings; 2 of 2 blocks complete\n";
    const ProcessResult result = runBlockhost({"model", model});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, warnings);
    EXPECT_TRUE(contains(result.out,
                         "block \"b\": Module 1, SampleTime 0.01, TxMode 3.5 (read as 3), Buffers [1e+10 "
                         "(read as 2147483647)], FifoQueueLength 10; input standard\n"))
        << result.out;

    const ProcessResult refused = runBlockhost({"model", model, "--warnings-as-errors"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err, "blockhost: " + model +
                               ":3:27: blocks[1].txMode: TxMode 3.5 is read as 3 [--warnings-as-errors]\n" +
                               "blockhost: " + model +
                               ":3:44: blocks[1].buffers[0]: Buffers[0] 1e+10 is read as 2147483647 "
                               "[--warnings-as-errors]\n" +
                               "blockhost: 2 errors; no block ran\n");
    EXPECT_EQ(refused.out, "");
}

// `model -` reads the model from standard input, as a file; messages name
// it <stdin>, and a model read there without a name is named "stdin".
TEST(BlockhostStandardInput, ModelDashReadsStandardInput) {
    const std::string example = examplesDirectory() + "/can_model.json";
    const ProcessResult fromFile = runBlockhost({"model", example});
    RunSettings fromExample;
    fromExample.inFile = example;
    const ProcessResult fromInput = runBlockhost({"model", "-"}, fromExample);
    EXPECT_EQ(fromInput.exitStatus, 0) << fromInput.err;
    std::string expected = fromFile.out;
    replaceAll(expected, " from " + example + ": ", " from -: ");
    EXPECT_EQ(fromInput.out, expected) << "the same road as from the file";

    RunSettings unnamed;
    unnamed.inFile = writeScratchFile("unnamed.json", R"({"blocks": [{"name": "a"}]})");
    const ProcessResult named = runBlockhost({"model", "-", "--json"}, unnamed);
    EXPECT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_EQ(nlohmann::json::parse(named.out)["model"], "stdin");

    RunSettings bad;
    bad.inFile = writeScratchFile("bad_stdin.json", "{\"blocks\": [{\"name\": \"a\", \"txMode\": \"3\"}]}");
    const ProcessResult refused = runBlockhost({"model", "-"}, bad);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err, "blockhost: <stdin>:1:37: blocks[0].txMode: expected a number, got \"3\"\n");

    // Nothing on standard input is no model.
    const ProcessResult empty = runBlockhost({"model", "-"});
    EXPECT_EQ(empty.exitStatus, 2);
    EXPECT_EQ(empty.err, "blockhost: <stdin>:1:1: not valid JSON: the text ends where a value should be\n");

#ifndef _WIN32
    // The file standard input reads is an input the record may not replace.
    const std::string model = writeScratchFile("stdin_model.json", R"({"blocks": [{"name": "a"}]})");
    RunSettings itself;
    itself.inFile = model;
    const ProcessResult over = runBlockhost({"model", "-", "--rtw", model}, itself);
    EXPECT_EQ(over.exitStatus, 2);
    EXPECT_EQ(over.err, "blockhost: --rtw: " + model + " is the model file; the record may not replace an input\n");
    EXPECT_EQ(readFile(model), R"({"blocks": [{"name": "a"}]})") << "the model file is left as it was";
#endif
}

// A read the system refuses is named with its reason, for standard input as
// for a named file, and never taken for the end of a text that is not JSON.
TEST(BlockhostStandardInput, ARefusedReadNamesTheSystemsReason) {
#ifdef _WIN32
    GTEST_SKIP() << "standard input from a folder, a closed one and /proc are Linux cases";
#else
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        RunSettings settings;
        std::string message;  // the one line on standard error
    };
    RunSettings fromFolder;
    fromFolder.inFile = scratchDirectory();
    RunSettings closed;
    closed.inClosed = true;
    const std::vector<Case> cases = {
        {"standard input is a folder",
         {"model", "-"},
         fromFolder,
         "blockhost: <stdin>: cannot read standard input: Is a directory\n"},
        {"standard input was closed",
         {"model", "-"},
         closed,
         "blockhost: <stdin>: cannot read standard input: Bad file descriptor\n"},
        {"a named file that opens but cannot be read",
         {"model", "/proc/self/mem"},
         {},
         "blockhost: /proc/self/mem: cannot read the model file: Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult text = runBlockhost(c.args, c.settings);
        EXPECT_EQ(text.exitStatus, 2);
        EXPECT_EQ(text.err, c.message);
        EXPECT_EQ(text.out, "");

        std::vector<std::string> withJson = c.args;
        withJson.push_back("--json");
        const ProcessResult json = runBlockhost(withJson, c.settings);
        EXPECT_EQ(json.exitStatus, 2);
        const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
        ASSERT_TRUE(document.is_object()) << json.out;
        ASSERT_EQ(document["errors"].size(), 1u) << json.out;
        EXPECT_EQ(document["errors"][0]["code"], "file.unreadable");
        EXPECT_EQ("blockhost: " + document["errors"][0]["file"].get<std::string>() + ": " +
                      document["errors"][0]["message"].get<std::string>() + "\n",
                  c.message);
    }
#endif
}

#ifndef _WIN32
// Pipes handed over non-blocking: an input with nothing yet is waited for,
// not taken as its end, and an output a slow reader has let fill is waited
// for, not lost. The document is far larger than a pipe holds.
TEST(BlockhostStandardInput, NonBlockingPipesAreWaitedFor) {
    std::string model = "{\"blocks\": [";
    const size_t blocks = 100;
    for (size_t i = 0; i < blocks; ++i)
        model += std::string(i == 0 ? "" : ",\n") + R"({"name": "b)" + std::to_string(i) + "\"}";
    model += "]}\n";
    const std::vector<std::string> pieces = {model.substr(0, model.size() / 2), model.substr(model.size() / 2)};
    const ProcessResult result = runThroughNonBlockingPipes({"model", "-", "--json"}, pieces, 300);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_GT(result.out.size(), size_t{1} << 17) << "more than two pipes' worth of output";
    const nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << "the whole document arrived";
    EXPECT_EQ(document["blocks"].size(), blocks) << "every block was read";
}
#endif

// run --name names the block in the report and in its record.
TEST(BlockhostRun, NameNamesTheBlock) {
    const std::string rtw = scratchDirectory() + "/named.rtw";
    const ProcessResult result = runBlockhost({"run", "--name", "tx_left \xc3\xa9", "--rtw", rtw});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "block \"tx_left \xc3\xa9\": Module 1,")) << result.out;
    EXPECT_TRUE(contains(result.out, "block \"tx_left \xc3\xa9\": road complete\n")) << result.out;
    EXPECT_TRUE(contains(readFile(rtw), "  Name  \"tx_left \xc3\xa9\"\n")) << readFile(rtw);
    EXPECT_FALSE(contains(result.out, "can_tx"));
}

}  // namespace
}  // namespace blockhost_test
