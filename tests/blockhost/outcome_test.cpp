// How a run ends, as a script and a person meet it, in process through the
// program's own library: one JSON document for every exit status, the
// closing summary, --quiet, the host's context after a refusal, the sizes
// call described, and the one table of exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blockhost_process.h"
#include "sim_host/blockhost/diagnostics.h"
#include "sim_host/blockhost/exit_status.h"
#include "sim_host/blockhost/program.h"
#include "tests/support/protocol.h"

namespace blockhost_test {
namespace {

using Json = nlohmann::ordered_json;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A model of four blocks, two of which stop: one at negotiation, one at its
// sample time.
std::string mixedModel() {
    return writeScratchFile("outcome_mixed.json", R"({"name": "mixed", "blocks": [
        {"name": "first"},
        {"name": "refused", "input": "double"},
        {"name": "untimed", "sampleTime": [0.1, 0, 0]},
        {"name": "last", "txMode": 1}]})");
}

// The document of every exit status: on standard output, one document
// (the schema checks every kept document after the tests), the same on one
// line with --compact, with its exit status, and the errors that made it,
// each with its code; standard error has the same problems as text.
TEST(BlockhostOutcome, EveryExitStatusPrintsOneDocument) {
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        int exitStatus;
        std::vector<std::string> errorCodes;  // the document's errors, in order
        std::string err;                      // all of standard error ("" for none)
    };
    const std::string missingModule = scratchDirectory() + "/no_such_module.mex";
    const std::vector<Case> cases = {
        {"a complete road", {"run", "--json"}, 0, {}, ""},
        {"a complete model", {"model", examplesDirectory() + "/can_model.json", "--json"}, 0, {}, ""},
        {"the sizes query", {"sizes", "--json", "1", "0.01", "3", "[0,1,2]", "10"}, 0, {}, ""},
        {"a block that stops",
         {"run", "--json", "--input", "double"},
         1,
         {"block.stopped"},
         "blockhost: block \"can_tx\" stopped at input data type: " + std::string(protocol::kMsgNotCanType) + "\n"},
        {"a call the module ends",
         {"sizes", "--json", "--flag", "3"},
         1,
         {"block.stopped"},
         "blockhost: the module ended the sizes call: " + protocol::kMsgInvalidFlag + "\n"},
        {"a command line blockhost cannot read",
         {"run", "--json", "--bogus"},
         2,
         {"usage.command-line"},
         "blockhost: run: unknown option '--bogus'\n"
         "Run 'blockhost run --help' for its options.\n"},
        {"no command blockhost knows",
         {"walk", "--json"},
         2,
         {"usage.unknown-command"},
         "blockhost: unknown command 'walk' (commands: run, model, sizes, help)\n"
         "Run 'blockhost --help' for the commands and their options.\n"},
        {"values that are wrong",
         {"run", "--json", "--tx-mode", "abc", "--input", "grounded"},
         2,
         {"value.not-a-number", "value.unknown-input-source"},
         "blockhost: --tx-mode: 'abc' is not a number\n"
         "blockhost: --input: unknown input source 'grounded' (expected standard, extended, inherited, double or "
         "unconnected)\n"
         "blockhost: 2 errors; no block ran\n"},
        {"a warning made an error",
         {"run", "--json", "--tx-mode", "3.9", "--warnings-as-errors"},
         2,
         {"value.not-integer"},
         "blockhost: --tx-mode: TxMode 3.9 is read as 3 [--warnings-as-errors]\n"},
        {"a missing model file",
         {"model", "--json", scratchDirectory() + "/no_such_model.json"},
         2,
         {"file.not-found"},
         "blockhost: " + scratchDirectory() +
             "/no_such_model.json: cannot read the model file: No such file or "
             "directory\n"},
        {"a record file that cannot be written",
         {"run", "--json", "--rtw", scratchDirectory() + "/no_such_folder/x.rtw"},
         2,
         {"option.record-unwritable"},
         "blockhost: --rtw: cannot write the record file " + scratchDirectory() +
             "/no_such_folder/x.rtw: No such file or directory\n"},
        {"a module file that cannot be loaded",
         {"run", "--json", "--module-file", missingModule},
         3,
         {"module.unloadable"},
         ""},
#ifndef _WIN32
        {"a record file whose writes fail",
         {"run", "--json", "--rtw", "/dev/full"},
         4,
         {"output.record-file-failed"},
         "blockhost: --rtw: writing the record file /dev/full failed: No space left on device\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult result = runInProcess(c.args);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        const Json document = Json::parse(result.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << "standard output is one JSON document:\n" << result.out;
        std::vector<std::string> compactArgs = c.args;
        compactArgs.push_back("--compact");
        const ProcessResult compact = runInProcess(compactArgs);
        EXPECT_EQ(compact.exitStatus, c.exitStatus);
        EXPECT_EQ(compact.out.find('\n'), compact.out.size() - 1) << "--compact: one line\n" << compact.out;
        EXPECT_EQ(Json::parse(compact.out, nullptr, false), document) << "--compact: the same document";
        EXPECT_EQ(document["exitStatus"], c.exitStatus) << "the document states the status it ends with";
        std::vector<std::string> codes;
        for (const Json& error : document["errors"]) codes.push_back(error["code"]);
        EXPECT_EQ(codes, c.errorCodes);
        if (c.exitStatus == 3) {
            EXPECT_EQ(result.err.rfind("blockhost: cannot load the module file " + missingModule + ": ", 0), 0u)
                << result.err;
#ifdef _WIN32
            const std::string reason = "(error ";  // the system's text and its error code
#else
            const std::string reason = "No such file or directory";
#endif
            EXPECT_TRUE(contains(result.err, reason)) << "with the system's reason: " << result.err;
        } else {
            EXPECT_EQ(result.err, c.err) << "standard error keeps its text with --json";
        }
        if (c.exitStatus >= 2 && c.exitStatus <= 3) {
            EXPECT_FALSE(document.contains("steps") || document.contains("blocks")) << "no block ran";
        }
    }
}

// Standard error that refuses its writes: the document on standard output
// is the one place left to say so, and the status is lost output.
TEST(BlockhostOutcome, LostStandardErrorIsInTheDocument) {
    const std::string module = moduleFile();
    const std::vector<std::string> words = {BLOCKHOST_EXE, "run",           "--json", "--tx-mode",
                                            "3.9",         "--module-file", module};
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::istringstream in;
    std::ostringstream out;
    std::ostream refusing(nullptr);  // every write fails
    const int status = blockhost::runBlockhost(static_cast<int>(argv.size()), argv.data(), in, out, refusing);
    EXPECT_EQ(status, 4) << "a warning that could not be written is lost output";
    keepJsonDocument({"run", "--json"}, out.str());
    const Json document = Json::parse(out.str());
    ASSERT_EQ(document["errors"].size(), 1u) << out.str();
    EXPECT_EQ(document["errors"][0]["code"], "output.lost");
    EXPECT_EQ(document["exitStatus"], 4);
    EXPECT_EQ(document["summary"]["complete"], 1) << "the road itself completed";
}

// After two problems or more, standard error ends with their count and
// what became of the road; one problem needs no count.
TEST(BlockhostOutcome, AClosingCountAfterProblems) {
    const std::string model = mixedModel();
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        std::string count;  // the last line of standard error; "" for none
    };
    const std::vector<Case> cases = {
        {"one error", {"run", "--tx-mode", "abc"}, ""},
        {"one warning", {"run", "--tx-mode", "3.9"}, ""},
        {"one block stopped", {"run", "--input", "double"}, ""},
        {"two errors", {"run", "--tx-mode", "abc", "--module", "x"}, "blockhost: 2 errors; no block ran\n"},
        {"an error and a warning",
         {"run", "--tx-mode", "abc", "--module", "2.5"},
         "blockhost: 1 error, 1 warning; no block ran\n"},
        {"two warnings", {"run", "--tx-mode", "3.9", "--module", "2.5"}, "blockhost: 2 warnings; the road completed\n"},
        {"a stopped block and a warning",
         {"run", "--input", "double", "--module", "2.5"},
         "blockhost: 1 error, 1 warning; the block stopped\n"},
        {"two of four blocks stopped", {"model", model}, "blockhost: 2 errors; 2 of 4 blocks complete\n"},
        {"the same with --json", {"model", model, "--json"}, "blockhost: 2 errors; 2 of 4 blocks complete\n"},
        {"a sizes call the module ended", {"sizes", "--flag", "3"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult result = runInProcess(c.args);
        const size_t lines = static_cast<size_t>(std::count(result.err.begin(), result.err.end(), '\n'));
        ASSERT_GE(lines, 1u) << "a problem is told";
        const size_t lastLine = result.err.rfind('\n', result.err.size() - 2);
        const std::string last = result.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        if (c.count.empty()) {
            EXPECT_EQ(lines, 1u) << result.err;
            EXPECT_EQ(last.find(" error"), last.find(" errors;")) << result.err;
        } else {
            EXPECT_EQ(last, c.count) << result.err;
        }
    }
}

// "-" for --rtw is standard output, as `model -` reads standard input: the
// record has it to itself, the text report goes to standard error, and a
// --json document, which needs standard output, is refused beside it.
TEST(BlockhostOutcome, DashIsStandardOutputForTheRecord) {
    const ProcessResult text = runInProcess({"run", "--rtw", "-"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_EQ(compareWithGolden("blockhost_run_mode3.rtw", text.out), "") << "standard output holds the record alone";
    EXPECT_EQ(text.err, runInProcess({"run"}).out + "code-generation record written to standard output\n")
        << "the report, on standard error";
    EXPECT_FALSE(std::filesystem::exists("-")) << "no file named -";

    const ProcessResult json = runInProcess({"run", "--json", "--rtw", "-"});
    EXPECT_EQ(json.exitStatus, 2);
    EXPECT_EQ(json.err,
              "blockhost: --rtw: - is standard output, which holds the --json document; the record cannot go there "
              "too\n");
    const Json document = Json::parse(json.out);
    EXPECT_EQ(document["errors"][0]["code"], "option.record-unwritable");
    EXPECT_FALSE(document.contains("steps")) << "refused before any block runs";

    // Standard output that refuses the record: lost output, said on standard
    // error, with no word that the record was written.
    const std::string module = moduleFile();
    const std::vector<std::string> words = {BLOCKHOST_EXE, "run", "--rtw", "-", "--module-file", module};
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::istringstream in;
    std::ostream refusing(nullptr);
    std::ostringstream err;
    EXPECT_EQ(blockhost::runBlockhost(static_cast<int>(argv.size()), argv.data(), in, refusing, err), 4);
    EXPECT_TRUE(contains(err.str(),
                         "blockhost: --rtw: writing the record file standard output failed: the stream refused the "
                         "write\n"))
        << err.str();
    EXPECT_FALSE(contains(err.str(), "record written")) << err.str();
    EXPECT_FALSE(contains(err.str(), "the report is lost")) << "the report went to standard error:\n" << err.str();
}

// A module file that cannot be loaded is named once, with the system's
// reason, and a module built for the other system says so.
TEST(BlockhostOutcome, AModuleThatCannotBeLoadedIsNamedOnce) {
    struct Case {
        const char* intent;
        std::string content;  // "" for no file at all
        bool otherSystem;     // the hint follows the reason
    };
#ifdef _WIN32
    const std::string otherSystemsHead =
        "\x7f"
        "ELF\x02\x01\x01";
    const std::string hint = " (it is a Linux module, an ELF file; blockhost on Windows loads Windows modules)";
#else
    const std::string otherSystemsHead = std::string("MZ\x90\0\x03\0\0\0", 8);
    const std::string hint = " (it is a Windows module, a DLL; blockhost on Linux loads Linux modules)";
#endif
    const std::vector<Case> cases = {
        {"no such file", "", false},
        {"a text file", "not a module\n", false},
        {"a module for the other system", otherSystemsHead + std::string(200, '\0'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const std::string path = scratchDirectory() + "/unloadable_" + std::to_string(&c - cases.data()) + ".mex";
        if (!c.content.empty()) writeScratchFile("unloadable_" + std::to_string(&c - cases.data()) + ".mex", c.content);
        const ProcessResult result = runInProcess({"run", "--module-file", path});
        EXPECT_EQ(result.exitStatus, 3);
        const std::string start = "blockhost: cannot load the module file " + path + ": ";
        ASSERT_EQ(result.err.rfind(start, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find(path, start.size()), std::string::npos) << "the path once: " << result.err;
        EXPECT_GT(result.err.size(), start.size() + 2) << "with the system's reason";
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line";
        EXPECT_EQ(contains(result.err, hint + "\n"), c.otherSystem) << result.err;
    }
}

// The closing summary names each block that did not complete and the step
// it stopped at, in text and in the document; with --quiet only the
// warnings, the errors and the summary are printed.
TEST(BlockhostOutcome, TheSummaryAndQuiet) {
    const std::string model = mixedModel();
    const std::string summary =
        "model \"mixed\": 2 of 4 blocks complete; 2 blocks stopped:\n"
        "  block \"refused\": stopped at input data type\n"
        "  block \"untimed\": stopped at sample time\n";

    const ProcessResult text = runInProcess({"model", model});
    EXPECT_EQ(text.exitStatus, 1);
    ASSERT_GE(text.out.size(), summary.size());
    EXPECT_EQ(text.out.substr(text.out.size() - summary.size()), summary) << "the report ends with the summary";

    const std::string negotiation =
        "the host proposed double (id 0) for input port 0, connected to a double signal (--input double); the "
        "block takes CAN_MESSAGE_STANDARD (id 10, --input standard) or CAN_MESSAGE_EXTENDED (id 9, --input "
        "extended)";
    const std::string negotiationContext = "      blockhost: " + negotiation + "\n";
    const std::string sampleTimeContext =
        "      blockhost: the host passed SampleTime [0.1, 0, 0], 3 numbers; the block takes a period, or a period "
        "and an offset (--sample-time T or T,OFFSET)\n";
    const ProcessResult quiet = runInProcess({"model", model, "--quiet"});
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_EQ(quiet.err,
              "blockhost: block \"refused\" stopped at input data type: " + std::string(protocol::kMsgNotCanType) +
                  "\n" + "blockhost: block \"untimed\" stopped at sample time: " + protocol::kMsgBadSampleTime + "\n" +
                  "blockhost: 2 errors; 2 of 4 blocks complete\n")
        << "each stopped block on standard error, with --quiet too, and their count";
    EXPECT_EQ(quiet.out, "block \"refused\": 2. input data type (mdlSetInputPortDataType slot): error: " +
                             std::string(protocol::kMsgNotCanType) + "\n" + negotiationContext +
                             "block \"untimed\": 4. sample time (mdlInitializeSampleTimes slot): error: " +
                             protocol::kMsgBadSampleTime + "\n" + sampleTimeContext + summary)
        << "each error with its block, then the summary, and nothing else";

    // Warnings stay on standard error; a complete road is its summary line.
    const ProcessResult quietRun = runInProcess({"run", "--quiet", "--tx-mode", "3.9"});
    EXPECT_EQ(quietRun.exitStatus, 0);
    EXPECT_EQ(quietRun.err, "blockhost: warning: --tx-mode: TxMode 3.9 is read as 3\n");
    EXPECT_EQ(quietRun.out, "block \"can_tx\": road complete\n");
    const ProcessResult quietStop = runInProcess({"run", "--quiet", "--input", "double"});
    EXPECT_EQ(quietStop.out, "block \"can_tx\": 2. input data type (mdlSetInputPortDataType slot): error: " +
                                 std::string(protocol::kMsgNotCanType) + "\n" + negotiationContext +
                                 "block \"can_tx\": stopped at input data type\n");

    const Json document = Json::parse(runInProcess({"model", model, "--json"}).out);
    EXPECT_EQ(document["summary"]["blocks"], 4);
    EXPECT_EQ(document["summary"]["complete"], 2);
    ASSERT_EQ(document["summary"]["stopped"].size(), 2u);
    Json refused;
    refused["block"] = "refused";
    refused["stoppedAt"] = "negotiation";
    refused["message"] = protocol::kMsgNotCanType;
    refused["context"] = negotiation;
    EXPECT_EQ(document["summary"]["stopped"][0], refused) << "the block, its step, and the words of both hosts";
    EXPECT_EQ(document["summary"]["stopped"][1]["stoppedAt"], "sampleTime");

    // --json --quiet: the document without the roads and the record.
    const ProcessResult quietDocument = runInProcess({"model", model, "--json", "--quiet"});
    const Json brief = Json::parse(quietDocument.out);
    EXPECT_FALSE(brief.contains("blocks") || brief.contains("record")) << quietDocument.out;
    EXPECT_EQ(brief["summary"], document["summary"]);
    EXPECT_EQ(brief["exitStatus"], 1);
}

// A refusal by the module gets one line of the host's own after the
// module's words: what the host gave the block at that step.
TEST(BlockhostOutcome, ARefusalHasTheHostsContext) {
    const std::string renamed = scratchDirectory() + "/renamed_block.mex";
    std::filesystem::copy_file(moduleFile(), renamed, std::filesystem::copy_options::overwrite_existing);
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        std::string context;
    };
    const std::vector<Case> cases = {
        {"no source",
         {"--input", "unconnected"},
         "the host made the registration call for S-function \"halvern_block_zeta\" (the module file's name) with "
         "input port 0 unconnected (--input unconnected)"},
        {"a module file named otherwise",
         {"--module-file", renamed},
         "the host made the registration call for S-function \"renamed_block\" (the module file's name) with input "
         "port 0 connected, to a CAN_MESSAGE_STANDARD source (--input standard)"},
        {"a double signal",
         {"--input", "double"},
         "the host proposed double (id 0) for input port 0, connected to a double signal (--input double); the "
         "block takes CAN_MESSAGE_STANDARD (id 10, --input standard) or CAN_MESSAGE_EXTENDED (id 9, --input "
         "extended)"},
        {"no sample-time number",
         {"--sample-time", ""},
         "the host passed SampleTime [], 0 numbers; the block takes a period, or a period and an offset "
         "(--sample-time T or T,OFFSET)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        std::vector<std::string> args{"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult text = runInProcess(args);
        EXPECT_EQ(text.exitStatus, 1);
        const size_t error = text.out.find("): error: ");
        ASSERT_NE(error, std::string::npos) << text.out;
        const size_t nextLine = text.out.find('\n', error) + 1;
        EXPECT_EQ(text.out.substr(nextLine, text.out.find('\n', nextLine) + 1 - nextLine),
                  "      blockhost: " + c.context + "\n")
            << "the line right after the module's message";
        args.push_back("--json");
        const Json document = Json::parse(runInProcess(args).out);
        EXPECT_EQ(document["steps"].back()["context"], c.context);
        EXPECT_TRUE(document["steps"].front()["context"].is_null() || document["steps"].size() == 1)
            << "a step that ended well has none";
    }
}

// sizes describes the call it makes: the registration call for FLAG 0, any
// other FLAG a call that is not.
TEST(BlockhostOutcome, SizesDescribesItsCall) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;  // after "blockhost: module ..."
    };
    const std::vector<Case> cases = {
        {{"1", "0.01", "3", "[0,1,2]", "10"},
         "command-line registration call (FLAG 0; 1 left-hand value) with 5 dialog parameters: 1 | 0.01 | 3 | "
         "[0,1,2] | 10"},
        {{"--flag", "3"},
         "command-line call with FLAG 3 (not the registration call, which is FLAG 0; 1 left-hand value) with 0 "
         "dialog parameters"},
        {{"--flag", "0.5", "--nlhs", "2", "1"},
         "command-line call with FLAG 0.5 (not the registration call, which is FLAG 0; 2 left-hand values) with 1 "
         "dialog parameter: 1"},
        {{"--nlhs", "0"}, "command-line registration call (FLAG 0; 0 left-hand values) with 0 dialog parameters"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"sizes"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = runInProcess(args);
        const size_t start = result.out.find('\n') + 1;
        EXPECT_EQ(result.out.substr(start, result.out.find('\n', start) - start), c.firstLine);
        args.push_back("--json");
        const Json document = Json::parse(runInProcess(args).out);
        EXPECT_EQ(document["call"]["registration"], c.firstLine.find("registration call (") != std::string::npos);
    }
}

// One usage line per command, with every argument it takes; the program's
// help names each command's, and its full help (help --all) heads each
// command's block with it.
TEST(BlockhostHelp, OneUsageLinePerCommand) {
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"run", "Usage: blockhost run [OPTIONS]\n"},
        {"model", "Usage: blockhost model [OPTIONS] FILE\n"},
        {"sizes", "Usage: blockhost sizes [OPTIONS] [PARAM...]\n"},
        {"help", "Usage: blockhost help [--all] [COMMAND]\n"},
    };
    const ProcessResult program = runInProcess({"help", "--all"});
    for (const auto& [command, usage] : commands) {
        SCOPED_TRACE(command);
        const ProcessResult help = runInProcess({command, "--help"});
        EXPECT_EQ(help.exitStatus, 0);
        size_t lines = 0;
        for (size_t at = help.out.find("Usage:"); at != std::string::npos; at = help.out.find("Usage:", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 1u) << help.out;
        EXPECT_TRUE(contains(help.out, usage)) << help.out;
        EXPECT_TRUE(contains(program.out, "  or:  " + usage.substr(7))) << "the program's help names it";
        EXPECT_TRUE(contains(program.out, "\n" + usage.substr(7, usage.size() - 8) + ":\n  "))
            << "and heads the command's block with it";
    }
}

// The exit statuses are one table (exit_status.cpp): run --help shows it, and
// the README's table holds the same meanings, word for word.
TEST(BlockhostHelp, TheExitStatusTableIsTheReadmesToo) {
    std::ifstream file(README_FILE);
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const size_t table = readme.find("| Status | Meaning |");
    ASSERT_NE(table, std::string::npos) << "the README has the table";
    std::istringstream rows(readme.substr(table));
    std::string row;
    std::getline(rows, row);  // the head
    std::getline(rows, row);  // |---|---|
    std::vector<std::string> meanings;
    while (std::getline(rows, row) && row.rfind("| ", 0) == 0) meanings.push_back(row);
    ASSERT_EQ(meanings.size(), blockhost::EXIT_STATUS_COUNT);

    const ProcessResult help = runInProcess({"run", "--help"});
    std::string joined = help.out;  // the help's table with its lines joined
    replaceAll(joined, "\n     ", " ");
    for (size_t i = 0; i < blockhost::EXIT_STATUS_COUNT; ++i) {
        const blockhost::ExitStatusMeaning& status = blockhost::EXIT_STATUS_MEANINGS[i];
        SCOPED_TRACE(status.status);
        EXPECT_EQ(meanings[i], "| " + std::to_string(status.status) + " | " + status.meaning + " |");
        EXPECT_TRUE(contains(joined, "\n  " + std::to_string(status.status) + "  " + status.meaning + "\n"))
            << "--help shows the same";
    }
}

// The codes a document may carry are stated once, in the program's list;
// the schema's list of them must be the same, in the same order.
TEST(BlockhostOutcome, TheSchemaListsEveryDiagnosticCode) {
    const std::string schemaFile =
        (std::filesystem::path(README_FILE).parent_path() / "sim_host/blockhost/blockhost-output.schema.json").string();
    const Json schema = Json::parse(readFile(schemaFile));
    std::vector<std::string> listed;
    for (const Json& code : schema["$defs"]["diagnostic"]["properties"]["code"]["enum"]) listed.push_back(code);
    std::vector<std::string> program;
    for (const blockhost::DiagnosticCodeInfo& info : blockhost::DIAGNOSTIC_CODES) {
        program.push_back(info.name);
        EXPECT_EQ(blockhost::codeName(info.code), std::string(info.name)) << "each code is named by its own row";
    }
    EXPECT_EQ(listed, program);
}

}  // namespace
}  // namespace blockhost_test
