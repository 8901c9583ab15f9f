// `blockhost run` end to end: the built program on the built module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blockhost_process.h"
#include "tests/support/protocol.h"

namespace blockhost_test {
namespace {

using Json = nlohmann::json;

// The module's own words, as the road must show them.
const std::string MSG_NOT_CONNECTED = protocol::kMsgNotConnected;
// The text the block reports for an input that carries no CAN message type. The double source
// brings it out at the negotiation step, in both the text and the JSON form.
const std::string MSG_NOT_A_CAN_MESSAGE = protocol::kMsgNotCanType;
// Two sample-time cases share this text, the one with three numbers and the one with none. Vectors
// of one and of two numbers complete the road in other tests.
const std::string MSG_BAD_SAMPLE_TIME = protocol::kMsgBadSampleTime;
// The argument has to equal the file name, without its extension, of the module copy made in
// BlockErrorsStopTheRoadWithTheModulesWords. Change one and the other must follow.
const std::string MSG_NAME_MISMATCH = protocol::nameMismatchMessage("renamed_block");

// These are the step names of the JSON document, in the order the host runs them. The tests below
// index steps by this order, so steps[3] is sampleTime and steps[6] is codeGeneration. The text
// output uses other headings: the step called negotiation here is "2. input data type" there.
const std::vector<std::string> ROAD_STEPS = {"registration", "negotiation", "defaultType",   "sampleTime",
                                             "outputs",      "terminate",   "codeGeneration"};

// A plain substring search that does not tie the part to the start of a line. Callers put the
// newline into the part where the end of the line matters, so "TxMode  3\n" does not match a line
// ending in 3.9.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The road without options is the shipped example: transmit mode 3 with
// three buffers on a standard CAN message source. Its whole output is the
// golden record a person reads, and --rtw writes exactly the record shown.
TEST(BlockhostRun, ExampleRoadMatchesGoldenOutputAndRecord) {
    // The status is asserted before the golden comparison, so a road that broke off is reported as
    // such and not as a long difference in output.
    const ProcessResult plain = runBlockhost({"run"});
    ASSERT_EQ(plain.exitStatus, 0) << "the example road must complete\n" << plain.out << plain.err;
    EXPECT_EQ(plain.err, "") << "a complete road writes nothing to standard error";
    // compareWithGolden gives an empty string for a match. Otherwise its text becomes the left
    // side of the failed expectation and is printed.
    const std::string difference = compareWithGolden("blockhost_run_mode3.txt", plain.out);
    EXPECT_EQ(difference, "") << "the example road's output changed";

    // The same string goes to the program and into the expected message below, because the program
    // repeats the path as it was given.
    const std::string rtw = scratchDirectory() + "/example.rtw";
    const ProcessResult withRecord = runBlockhost({"run", "--rtw", rtw});
    ASSERT_EQ(withRecord.exitStatus, 0) << withRecord.err;
    // The record is read back from the file and not from standard output. The JSON test holds its
    // record string against this same golden file, so an update of the golden file affects both
    // tests.
    EXPECT_EQ(compareWithGolden("blockhost_run_mode3.rtw", readFile(rtw)), "")
        << "the record file of the example road changed";
    EXPECT_TRUE(contains(withRecord.out, "code-generation record written to " + rtw + "\n"))
        << "the road says where the record went";
}

// Every setting on the command line, with parameters that the block
// truncates to integers and a standard source.
TEST(BlockhostRun, FullCommandShowsTheRoadAndTheTruncatedSettings) {
    const std::vector<std::string> args = {"run",       "--module", "2.7",       "--sample-time", "0.01",
                                           "--tx-mode", "3",        "--buffers", "0,1,2",         "--fifo-queue-length",
                                           "10.9",      "--input",  "standard"};
    const ProcessResult result = runBlockhost(args);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.err,
              "blockhost: warning: --module: Module 2.7 is read as 2\n"
              "blockhost: warning: --fifo-queue-length: FifoQueueLength 10.9 is read as 10\n"
              "blockhost: 2 warnings; the road completed\n")
        << "each value the module reads differently is named, then their count";
    const std::vector<std::string> expectedLines = {
        // what was given, and what the module reads
        "block \"can_tx\": Module 2.7 (read as 2), SampleTime 0.01, TxMode 3, Buffers [0, 1, 2], FifoQueueLength "
        "10.9 (read as 10); input standard\n",
        // the standard type accepted on the input
        "      input source standard: proposed CAN_MESSAGE_STANDARD (id 10): accepted\n",
        // sample time 0.01 with offset 0
        "      SampleTime [0.01]: period 0.01, offset 0\n",
        // the record's settings, truncated toward zero by the block
        "          Module  2\n",
        "          TxMode  3\n",
        "          Buffers  [0, 1, 2]\n",
        "          FifoQueueLength  10\n",
        // transmit mode 3: the circular buffer's pointer work vector
        "        NumPWorkDefines  1\n",
        "        PWorkDefine {\n",
        "          Name  \"pCanTxCircBuffer\"\n",
        "block \"can_tx\": road complete\n",
    };
    for (const std::string& line : expectedLines) {
        EXPECT_TRUE(contains(result.out, line)) << "missing line: " << line << "in:\n" << result.out;
    }

    std::vector<std::string> withDouble = args;
    withDouble.back() = "double";
    const ProcessResult refused = runBlockhost(withDouble);
    EXPECT_EQ(refused.exitStatus, 1) << "a block error ends the program with status 1";
    EXPECT_TRUE(contains(refused.out,
                         "2. input data type (mdlSetInputPortDataType slot): error: " + MSG_NOT_A_CAN_MESSAGE + "\n"))
        << "the block's message is shown in its words:\n"
        << refused.out;
    EXPECT_TRUE(contains(refused.out, "block \"can_tx\": stopped at input data type\n")) << refused.out;
    EXPECT_FALSE(contains(refused.out, "sample time (")) << "the road stops at the first error";
}

// The JSON document carries every step with its status and details, and the
// record it reports is the golden one.
TEST(BlockhostRun, JsonDocumentHasEveryStepWithItsDetails) {
    const ProcessResult result = runBlockhost({"run", "--json"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Json document = Json::parse(result.out);

    EXPECT_EQ(document["command"], "run");
    EXPECT_EQ(document["exitStatus"], 0) << "the document states the exit status too";
    EXPECT_TRUE(document["stoppedAt"].is_null()) << "a complete road stopped nowhere";
    EXPECT_EQ(document["block"]["parameters"]["Buffers"], Json::parse("[0, 1, 2]"));
    const Json& steps = document["steps"];
    ASSERT_EQ(steps.size(), ROAD_STEPS.size()) << "one entry per step of the road";
    for (size_t i = 0; i < ROAD_STEPS.size(); ++i) {
        EXPECT_EQ(steps[i]["name"], ROAD_STEPS[i]) << "step " << i << " in road order";
        EXPECT_EQ(steps[i]["status"], "ok") << ROAD_STEPS[i];
        EXPECT_TRUE(steps[i]["message"].is_null()) << ROAD_STEPS[i] << " has no message when ok";
    }

    const Json& registration = steps[0]["details"];
    EXPECT_EQ(registration["sizes"]["numPWork"], 1) << "transmit mode 3 asks for one pointer work element";
    EXPECT_EQ(registration["sizes"]["options"], 0x2020) << "the block's options with 0x2000 added";
    EXPECT_EQ(registration["inputPorts"][0]["width"], -1) << "mode 3 makes the input dynamically sized";
    ASSERT_EQ(registration["dataTypes"].size(), 2u) << "the two CAN message types";
    EXPECT_EQ(registration["dataTypes"][0], Json::parse(R"({"name": "CAN_MESSAGE_EXTENDED", "action": "registered",
        "id": 9, "size": 20, "sizeSet": true,
        "zeroValue": "00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"})"))
        << "extended first, with frameType 1 in its zero value";
    EXPECT_EQ(registration["dataTypes"][1]["name"], "CAN_MESSAGE_STANDARD");
    EXPECT_EQ(registration["dataTypes"][1]["size"], 20) << "the size as the registry keeps it";

    EXPECT_EQ(steps[1]["details"]["accepted"], true);
    EXPECT_EQ(steps[1]["details"]["inputPort0"]["name"], "CAN_MESSAGE_STANDARD");
    EXPECT_EQ(steps[2]["details"]["asked"], false) << "negotiation typed the port, so the default is not asked";
    EXPECT_EQ(steps[2]["details"]["inputPort0"]["name"], "CAN_MESSAGE_STANDARD") << "the negotiated type stays";
    EXPECT_EQ(steps[3]["details"]["period"], 0.01);
    EXPECT_EQ(steps[3]["details"]["offset"], 0.0);
    EXPECT_EQ(steps[4]["details"]["blockChanged"], false) << "mdlOutputs does nothing";
    EXPECT_EQ(steps[5]["details"]["blockChanged"], false) << "mdlTerminate does nothing";
    EXPECT_EQ(compareWithGolden("blockhost_run_mode3.rtw", recordTextOf(result.out)), "")
        << "the block's entry, beside its code-generation step, states the golden record";
    EXPECT_FALSE(document.contains("record")) << "the record is stated once";
    EXPECT_TRUE(registration["outputPorts"].is_array() && registration["outputPorts"].empty())
        << "ports are lists, inputs and outputs alike";

    // The record's structure, as the golden record's text reads: the block's
    // entry, its parameter settings with their types, and the work vector.
    const Json& entry = steps[6]["details"]["entry"];
    ASSERT_EQ(entry.size(), 1u) << "the block's code generation adds its one Block";
    EXPECT_EQ(entry[0]["block"], "Block");
    EXPECT_EQ(entry[0]["content"][0], Json::parse(R"({"name": "Type", "value": "S-Function"})"));
    EXPECT_EQ(entry[0]["content"][1], Json::parse(R"({"name": "Name", "value": "can_tx"})"));
    EXPECT_EQ(entry[0]["content"][3], Json::parse(R"({"block": "SFcnParamSettings", "content": [
        {"name": "Module", "type": "int32", "value": 1},
        {"name": "TxMode", "type": "int32", "value": 3},
        {"name": "Buffers", "type": "int32", "value": [0, 1, 2]},
        {"name": "FifoQueueLength", "type": "int32", "value": 10}]})"))
        << "each setting with its type, the buffers as a list";
    EXPECT_EQ(entry[0]["content"][5], Json::parse(R"({"block": "PWorkDefine", "content": [
        {"name": "Name", "value": "pCanTxCircBuffer"},
        {"name": "Width", "type": "int32", "value": 1},
        {"name": "StartIndex", "type": "int32", "value": 0}]})"));
    EXPECT_EQ(document["summary"], Json::parse(R"({"blocks": 1, "complete": 1, "stopped": [], "stoppedOmitted": 0})"));
    EXPECT_EQ(document["errors"], Json::array());
}

// The host asks the block's default only for a port that negotiation left
// dynamically typed: a negotiated type is kept, and a source that proposes
// nothing gets the block's default.
TEST(BlockhostRun, DefaultTypeIsAskedOnlyForAPortLeftDynamicallyTyped) {
    // One row for each way the port can come out of negotiation. The expected final type is
    // checked whether or not the default was asked.
    struct Case {
        const char* intent;
        std::string input;
        bool asked;             // the default-type step called the block
        std::string finalType;  // input port 0 after the default-type step
    };
    const std::vector<Case> cases = {
        {"a standard source types the port in negotiation", "standard", false, "CAN_MESSAGE_STANDARD"},
        {"an extended type is kept, not replaced by the standard default", "extended", false, "CAN_MESSAGE_EXTENDED"},
        {"a source that proposes nothing leaves the port to the block's default", "inherited", true,
         "CAN_MESSAGE_STANDARD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult result = runBlockhost({"run", "--json", "--input", c.input});
        ASSERT_EQ(result.exitStatus, 0) << "the road completes\n" << result.out << result.err;
        const Json document = Json::parse(result.out);
        EXPECT_EQ(document["block"]["input"], c.input) << "the document names the source";
        const Json& negotiation = document["steps"][1]["details"];
        const Json& defaultType = document["steps"][2];
        // Guards the fixed index: should the step order change, the test stops here and does not
        // judge another step's details.
        ASSERT_EQ(defaultType["name"], "defaultType");
        EXPECT_EQ(defaultType["status"], "ok") << "a default not asked is no error";
        EXPECT_EQ(defaultType["details"]["asked"], c.asked);
        EXPECT_EQ(defaultType["details"]["inputPort0"]["name"], c.finalType);
        // The branches check opposite traces of the call. When the default was asked, the id
        // before it is -1, the mark of a dynamically typed port. When it was not, the port must
        // read the same after both steps.
        if (c.asked) {
            EXPECT_TRUE(negotiation["proposed"].is_null()) << "the host proposed nothing";
            EXPECT_EQ(defaultType["details"]["before"]["id"], -1) << "asked only for a dynamically typed port";
        } else {
            // Compares the complete port description, id included, so a type exchanged for another
            // one with the same name would show as well.
            EXPECT_EQ(negotiation["inputPort0"], defaultType["details"]["inputPort0"])
                << "the negotiated type is the port's final type";
            // The key itself has to be absent, and a null value under it would fail.
            EXPECT_FALSE(defaultType["details"].contains("before")) << "nothing was called, so there is no before";
        }
    }
}

// Each way the block refuses its road, seen from the program: the step it
// stops at, the module's exact words, exit status 1, in text and in JSON.
TEST(BlockhostRun, BlockErrorsStopTheRoadWithTheModulesWords) {
    // A copy of the module under another file name: the host names its
    // records after the file, and the module checks that name.
    const std::string renamed = scratchDirectory() + "/renamed_block.mex";
    // Overwriting lets the test run again in a scratch directory that still holds the copy.
    // Without the option copy_file throws when the target exists.
    std::filesystem::copy_file(moduleFile(), renamed, std::filesystem::copy_options::overwrite_existing);

    // stoppedAt takes a JSON step name, as listed in ROAD_STEPS, and not the heading of the text
    // output.
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        std::string stoppedAt;
        std::string message;
    };
    // Two rows stop at registration for different reasons, so the step name alone would not tell
    // them apart and the message has to be compared too.
    const std::vector<Case> cases = {
        {"no source: the set-up reports it in the registration call",
         {"--input", "unconnected"},
         "registration",
         MSG_NOT_CONNECTED},
        {"a double signal is refused by the negotiation", {"--input", "double"}, "negotiation", MSG_NOT_A_CAN_MESSAGE},
        {"three sample-time numbers", {"--sample-time", "0.1,0,0"}, "sampleTime", MSG_BAD_SAMPLE_TIME},
        {"no sample-time number", {"--sample-time", ""}, "sampleTime", MSG_BAD_SAMPLE_TIME},
        {"a module file whose name is not the S-function's ends the registration call",
         {"--module-file", renamed},
         "registration",
         MSG_NAME_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        // The --json option stands at index 1, and the text run below relies on that place to
        // remove it.
        std::vector<std::string> args{"run", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult json = runBlockhost(args);
        EXPECT_EQ(json.exitStatus, 1) << "a block error is exit status 1";
        // The document is written in full even though the program ends with status 1, so it can be
        // parsed after a failure.
        const Json document = Json::parse(json.out);
        EXPECT_EQ(document["stoppedAt"], c.stoppedAt);
        EXPECT_EQ(document["exitStatus"], 1);
        const Json& steps = document["steps"];
        // back() on an empty list is not defined, so the list is asserted to have an entry first.
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back()["name"], c.stoppedAt) << "the failing step is the last one run";
        EXPECT_EQ(steps.back()["status"], "error");
        EXPECT_EQ(steps.back()["message"], c.message) << "the module's exact words";
        // Checks the steps before the failing one. Writing i + 1 < size keeps the unsigned
        // arithmetic from wrapping. A stop at sampleTime gives four steps and checks indexes 0 to
        // 2, while a stop at registration gives one step and the loop does not run.
        for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i]["status"], "ok") << steps[i]["name"];

        // For the double signal this turns run --json --input double into run --input double.
        args.erase(args.begin() + 1);  // the same road as text
        const ProcessResult text = runBlockhost(args);
        EXPECT_EQ(text.exitStatus, 1);
        // The parenthesis closes the slot in the step's heading, and the newline shows that
        // nothing follows the module's message.
        EXPECT_TRUE(contains(text.out, "): error: " + c.message + "\n")) << text.out;
        EXPECT_TRUE(contains(text.out, "block \"can_tx\": stopped at ")) << text.out;
    }
}

// Roads that complete with other parameters and sources: what changes in
// the record and in the negotiation.
TEST(BlockhostRun, ParameterVariantsShowInTheRoadAndTheRecord) {
    // Both lists hold text to search for in standard output. The absent one catches output that
    // belongs to another variant, such as a default reported as asked when it was not.
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        std::vector<std::string> present;  // lines of the output
        std::vector<std::string> absent;
    };
    // Where two lines stand in one string, they must follow each other directly, as with the empty
    // Buffers and the FifoQueueLength after it. The mode -3.5 has to become -3, whereas rounding
    // down would give -4. The mode 3.9 becomes 3 and brings the work vector of mode 3 with it.
    const std::vector<Case> cases = {
        {"an extended source is accepted with the extended type's id",
         {"--input", "extended"},
         {"      input source extended: proposed CAN_MESSAGE_EXTENDED (id 9): accepted\n",
          "      input port 0 data type: CAN_MESSAGE_EXTENDED (id 9), already typed after negotiation; the block's "
          "default was not asked\n"},
         {"CAN_MESSAGE_STANDARD (id 10), the block's default"}},
        {"a source that leaves the type to the block: nothing proposed, the block's default asked",
         {"--input", "inherited"},
         {"      input source inherited: the host proposes no data type\n"
          "      input port 0 data type: dynamically typed (id -1)\n",
          "      input port 0 data type: CAN_MESSAGE_STANDARD (id 10), the block's default, replacing dynamically "
          "typed (id -1)\n"},
         {"not asked"}},
        {"transmit mode 1 writes no work vector and asks for none",
         {"--tx-mode", "1"},
         {"          TxMode  1\n"},
         {"PWork", "numPWork"}},
        {"transmit mode 3.9 truncates to 3 and keeps the work vector",
         {"--tx-mode", "3.9"},
         {"          TxMode  3\n", "        NumPWorkDefines  1\n"},
         {}},
        {"a negative mode truncates toward zero", {"--tx-mode", "-3.5"}, {"          TxMode  -3\n"}, {"PWork"}},
        {"no buffers: an empty vector, and the queue length still follows",
         {"--buffers", ""},
         {"          Buffers  []\n          FifoQueueLength  10\n"},
         {}},
        {"period and offset",
         {"--sample-time", "0.01,0.005"},
         {"      SampleTime [0.01, 0.005]: period 0.01, offset 0.005\n"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        std::vector<std::string> args{"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = runBlockhost(args);
        // Standard error is printed on failure but not compared, so a row may cause a warning
        // about a truncated value without failing.
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        for (const std::string& line : c.present)
            EXPECT_TRUE(contains(result.out, line)) << line << "in:\n" << result.out;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(contains(result.out, part)) << part << " in:\n" << result.out;
    }
}

// The command-line sizes query: the 38 named words, and the module's
// message when it ends the call.
TEST(BlockhostSizes, ReportsTheSizesVectorOrTheMessageThatEndedTheCall) {
    // message decides which half of the checks applies. For a call that ended with a message,
    // words is not looked at and stays empty.
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        int exitStatus;
        std::vector<std::pair<std::string, int64_t>> words;  // words that must have these values; all others 0
        std::string message;                                 // "" when the call returns normally
    };
    // In the second row "[0.01 0]" is a single argument, so the count is still five. The row
    // without parameters also shows numSFcnParams 5, which is therefore the number the block
    // expects and not the number it was given. The flags 3 and 0.5 fail with different messages:
    // one is whole but not 0, the other is not whole.
    const std::vector<Case> cases = {
        {"five parameters in transmit mode 3",
         {"1", "0.01", "3", "[0,1,2]", "10"},
         0,
         {{"numInputPorts", 1},
          {"numSampleTimes", 1},
          {"numSFcnParams", 5},
          {"numPWork", 1},
          {"recordVersion", 5200229},
          {"options", 0x2020},
          {"sizeFlags", 2}},
         ""},
        {"transmit mode 1 as a blank-separated vector parameter",
         {"1", "[0.01 0]", "1", "[]", "10"},
         0,
         {{"numInputPorts", 1},
          {"numSampleTimes", 1},
          {"numSFcnParams", 5},
          {"recordVersion", 5200229},
          {"options", 0x2020},
          {"sizeFlags", 2}},
         ""},
        {"no parameters: the set-up stops at its count test",
         {},
         0,
         {{"numSFcnParams", 5}, {"recordVersion", 5200229}, {"options", 0x2000}},
         ""},
        {"a flag other than 0", {"--flag", "3"}, 1, {}, protocol::kMsgInvalidFlag},
        {"a flag that is not whole",
         {"--flag", "0.5"},
         1,
         {},
         "The 4th right hand argument, FLAG, passed to MEX level2 S-function \"halvern_block_zeta\" must be an integer"},
        {"two left-hand arguments",
         {"--nlhs", "2"},
         1,
         {},
         "MEX level2 S-function \"halvern_block_zeta\" called with too many left hand arguments"},
        {"the most left-hand arguments blockhost passes, each slot made: the module refuses them",
         {"--nlhs", "1024"},
         1,
         {},
         "MEX level2 S-function \"halvern_block_zeta\" called with too many left hand arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        std::vector<std::string> args{"sizes", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = runBlockhost(args);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        // The ordered type keeps the words in the order they were printed. The plain type would
        // sort them by name, and the index in the failure message would no longer be the word's
        // position.
        const nlohmann::ordered_json document = nlohmann::ordered_json::parse(result.out);
        if (c.message.empty()) {
            EXPECT_TRUE(document["message"].is_null());
            // The loop below visits the words that are present, so a dropped word would go
            // unnoticed without this count.
            ASSERT_EQ(document["sizes"].size(), 38u) << "the whole sizes vector";
            // The same object of the words by name as each road's registration shows.
            size_t index = 0;
            for (const auto& [name, word] : document["sizes"].items()) {
                // A word that the row does not list must be 0. In transmit mode 1 numPWork is not
                // listed and so has to be 0, while options is listed and must be 8224. A
                // misspelled name in a row matches nothing, and the word it was meant for then
                // fails against 0.
                int64_t expected = 0;
                for (const auto& [named, value] : c.words) {
                    if (named == name) expected = value;
                }
                EXPECT_EQ(word, expected) << "word " << index << " " << name;
                ++index;
            }
        } else {
            EXPECT_EQ(document["message"], c.message) << "the module's message, exactly";
            EXPECT_TRUE(document["sizes"].is_null()) << "a call ended by a message returns no sizes";
        }
    }

    // The text form names each word beside its index.
    const ProcessResult text = runBlockhost({"sizes", "1", "0.01", "3", "[0,1,2]", "10"});
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_TRUE(contains(text.out,
                         "command-line registration call (FLAG 0; 1 left-hand value) with 5 dialog parameters: 1 | "
                         "0.01 | 3 | [0,1,2] | 10\n"))
        << text.out;
    EXPECT_TRUE(contains(text.out, "  10  numPWork           1\n")) << text.out;
    EXPECT_TRUE(contains(text.out, "  23  options            8224 (0x2020)\n")) << text.out;
    // Checks the wording of the text form. The exit status of this call is covered by the JSON row
    // with the same flag.
    const ProcessResult ended = runBlockhost({"sizes", "--flag", "3"});
    EXPECT_TRUE(contains(ended.out, "the module ended the call: " + protocol::kMsgInvalidFlag + "\n")) << ended.out;
}

}  // namespace
}  // namespace blockhost_test
