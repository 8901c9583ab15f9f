// Bad input to blockhost itself: a clear message naming the problem on
// standard error, nothing on standard output, a non-zero exit, no crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blockhost_process.h"

namespace blockhost_test {
namespace {

// Ends the message when no command could be settled on: none given, or an unknown one. Messages
// are compared whole, so a change in this wording has to be made here too.
const std::string HELP_HINT = "Run 'blockhost --help' for the commands and their options.\n";
// Follows a mistake in the form of run's options, such as an unknown option or one left without
// its value. A value that is present but bad, such as 'abc' for --tx-mode, gets its message
// without this line.
const std::string RUN_HINT = "Run 'blockhost run --help' for its options.\n";

// Command-line mistakes: exit status 2 and the exact message.
TEST(BlockhostBadInput, CommandLineMistakesAreNamed) {
    // One command line and the complete standard error it has to give. Exit status 2 and an empty
    // standard output are common to all the cases, so they are checked in the loop and not stored
    // here.
    struct Case {
        const char* intent;
        // Each element is one argument, blanks and all: "[1 2" is a single sizes parameter. An
        // empty string is an argument that was given, so --fifo-queue-length "" is reported as ''
        // not being a number, while --tx-mode with nothing after it is reported as having no
        // value.
        std::vector<std::string> args;
        // May hold the placeholders {model} and {scratch}, which filledIn replaces just before the
        // run.
        std::string message;  // all of standard error
    };
    // A single mistake is reported alone; from two on, a closing line counts them and says that no
    // block ran. In the sizes case with several mistakes, the line for --flag comes before the one
    // for parameter 2, though the parameter stands first on the command line. The C1 control is
    // U+009B, the bytes c2 9b in UTF-8. Its literal is split in two because a hex escape takes in
    // as many hex digits as follow, and would otherwise swallow the 31.
    const std::vector<Case> cases = {
        {"no command", {}, "blockhost: no command given (commands: run, model, sizes, help)\n" + HELP_HINT},
        {"an unknown command",
         {"walk"},
         "blockhost: unknown command 'walk' (commands: run, model, sizes, help)\n" + HELP_HINT},
        {"an unknown option", {"run", "--bogus"}, "blockhost: run: unknown option '--bogus'\n" + RUN_HINT},
        {"an option without its value",
         {"run", "--tx-mode"},
         "blockhost: --tx-mode: no value given (--tx-mode N)\n" + RUN_HINT},
        {"a mode that is not a number", {"run", "--tx-mode", "abc"}, "blockhost: --tx-mode: 'abc' is not a number\n"},
        {"a module with trailing letters", {"run", "--module", "1x"}, "blockhost: --module: '1x' is not a number\n"},
        {"a value written after '='", {"run", "--tx-mode=abc"}, "blockhost: --tx-mode: 'abc' is not a number\n"},
        {"an empty queue length",
         {"run", "--fifo-queue-length", ""},
         "blockhost: --fifo-queue-length: '' is not a number\n"},
        {"a sample time with a bad second number",
         {"run", "--sample-time", "0.01,x"},
         "blockhost: --sample-time: 'x' is not a number\n"},
        {"a sample time with an empty item",
         {"run", "--sample-time", "0.01,"},
         "blockhost: --sample-time: '' is not a number\n"},
        {"a buffer that is not a number",
         {"run", "--buffers", "0,one"},
         "blockhost: --buffers: 'one' is not a number\n"},
        {"a number beyond a double",
         {"run", "--module", "1e309"},
         "blockhost: --module: '1e309' is out of the range of a double\n"},
        {"an empty block name", {"run", "--name", ""}, "blockhost: --name: a name may not be empty\n"},
        {"a block name holding a C1 control",
         {"run", "--name",
          "m\xc2\x9b"
          "31m"},
         "blockhost: --name: a name may not hold control characters\n"},
        {"a block name holding a line break",
         {"run", "--name", "a\nb"},
         "blockhost: --name: a name may not hold control characters\n"},
        {"a model bound that is no size",
         {"model", examplesDirectory() + "/can_model.json", "--max-model-size", "12X"},
         "blockhost: --max-model-size: '12X' is not a size (a number of bytes, or with K, M or G: 512K, 16M, 1G)\n"},
        {"a model bound of nothing",
         {"model", examplesDirectory() + "/can_model.json", "--max-model-size", "0"},
         "blockhost: --max-model-size: '0' holds no model; a model file has at least one byte\n"},
        // Every problem of the values given, in the order they were given;
        // what the command-line parser refuses stops the reading.
        {"several mistakes in one command line",
         {"run", "--tx-mode", "abc", "--buffers", "1,x", "--name", "", "--module", "1e309", "--input", "grounded",
          "--rtw", "", "--sample-time", "0.01"},
         "blockhost: --tx-mode: 'abc' is not a number\n"
         "blockhost: --buffers: 'x' is not a number\n"
         "blockhost: --name: a name may not be empty\n"
         "blockhost: --module: '1e309' is out of the range of a double\n"
         "blockhost: --input: unknown input source 'grounded' (expected standard, extended, inherited, double or "
         "unconnected)\n"
         "blockhost: --rtw: an empty path names no file\n"
         "blockhost: 6 errors; no block ran\n"},
        {"several mistakes of a sizes query",
         {"sizes", "--nlhs", "-1", "1", "[1 2", "--flag", "x", "--bogus"},
         "blockhost: --nlhs: '-1' is negative; a sizes query has a left-hand count of 0 or more\n"
         "blockhost: --flag: 'x' is not a number\n"
         "blockhost: parameter 2: '[1 2' has no closing ']'\n"
         "blockhost: sizes: unknown option '--bogus' (sizes takes --flag, --nlhs, --json, --compact, --module-file)\n"
         "blockhost: 4 errors; no block ran\n"},
        {"a mistake of the command line beside one of the model file",
         {"model", "--rtw", "", "{model}"},
         "blockhost: --rtw: an empty path names no file\n"
         "blockhost: {model}:1:37: blocks[0].txMode: expected a number, got \"3\"\n"
         "blockhost: 2 errors; no block ran\n"},
        {"an unknown input source",
         {"run", "--input", "grounded"},
         "blockhost: --input: unknown input source 'grounded' (expected standard, extended, inherited, double or "
         "unconnected)\n"},
        {"a record file that cannot be written",
         {"run", "--rtw", "/nonexistent-directory/can_tx.rtw"},
         "blockhost: --rtw: cannot write the record file /nonexistent-directory/can_tx.rtw: No such file or "
         "directory\n"},
        {"a sizes parameter that is not a number",
         {"sizes", "1", "abc"},
         "blockhost: parameter 2: 'abc' is not a number\n"},
        {"a vector without its bracket", {"sizes", "[1 2"}, "blockhost: parameter 1: '[1 2' has no closing ']'\n"},
        {"a word after the options' end, a parameter and no option",
         {"sizes", "--", "-x"},
         "blockhost: parameter 1: '-x' is not a number\n"},
        {"an unknown sizes option",
         {"sizes", "--bogus"},
         "blockhost: sizes: unknown option '--bogus' (sizes takes --flag, --nlhs, --json, --compact, --module-file)\n"},
        {"a negative left-hand count",
         {"sizes", "--nlhs", "-1"},
         "blockhost: --nlhs: '-1' is negative; a sizes query has a left-hand count of 0 or more\n"},
        {"a left-hand count above what blockhost passes, found before any slot is made",
         {"sizes", "--nlhs", "2147483647"},
         "blockhost: --nlhs: '2147483647' is above 1024, the most left-hand values blockhost passes\n"},
        {"the first left-hand count above the bound",
         {"sizes", "--nlhs", "1025"},
         "blockhost: --nlhs: '1025' is above 1024, the most left-hand values blockhost passes\n"},
        {"a flag that is not a number", {"sizes", "--flag", "zero"}, "blockhost: --flag: 'zero' is not a number\n"},
        {"an empty record path", {"run", "--rtw", ""}, "blockhost: --rtw: an empty path names no file\n"},
        {"an empty record path for a model",
         {"model", examplesDirectory() + "/can_model.json", "--rtw", ""},
         "blockhost: --rtw: an empty path names no file\n"},
        {"an empty module path",
         {"run", "--module-file", ""},
         "blockhost: --module-file: an empty path names no file\n"},
        {"an empty module path for sizes",
         {"sizes", "--module-file", "", "1"},
         "blockhost: --module-file: an empty path names no file\n"},
        {"an empty module path for a model",
         {"model", examplesDirectory() + "/can_model.json", "--module-file", ""},
         "blockhost: --module-file: an empty path names no file\n"},
        {"model without its file",
         {"model"},
         "blockhost: model: no FILE given (the model file, or - for standard input)\n"
         "Run 'blockhost model --help' for its options.\n"},
        {"a missing model file",
         {"model", "/nonexistent-directory/model.json"},
         "blockhost: /nonexistent-directory/model.json: cannot read the model file: No such file or directory\n"},
        {"a model file that is a directory",
         {"model", "{scratch}"},
         "blockhost: {scratch}: cannot read the model file: Is a directory\n"},
    };
    // The value "3" begins at column 37 of the only line, counting from 1, which is the 1:37 the
    // expected message gives. Adding even a blank before it in this text shifts that number.
    const std::string badModel = writeScratchFile("one_mistake.json", R"({"blocks": [{"name": "a", "txMode": "3"}]})");
    // Works on its own copy of the text, since replaceAll changes the string it is handed and the
    // table is const. Text without a placeholder comes back as it was.
    const auto filledIn = [&](std::string text) {
        replaceAll(text, "{model}", badModel);
        replaceAll(text, "{scratch}", scratchDirectory());
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        std::vector<std::string> args;
        // The arguments go through the same replacement as the message, so both name the same
        // path.
        for (const std::string& arg : c.args) args.push_back(filledIn(arg));
        const ProcessResult result = runBlockhost(args);
        EXPECT_EQ(result.exitStatus, 2) << "bad input is exit status 2";
        // Compares the whole text, so an additional line, a missing hint or a different order of
        // the problems fails the case.
        EXPECT_EQ(result.err, filledIn(c.message));
        EXPECT_EQ(result.out, "") << "nothing ran, so nothing is reported";
    }
}

// A model file with mistakes: each problem and warning on a line of its
// own, in file order, as "file:line:column: entry: message", and nothing
// runs. (The reading itself is tested in process, model_reader_test.cpp.)
TEST(BlockhostBadInput, EveryProblemOfAModelFileIsPrintedInOneRun) {
    const std::string path = writeScratchFile("mistakes.json", R"({
  "name": "can_model",
  "blocks": [
    {"name": "tx_queued", "txMode": "3", "buffers": [0, 1.5, 2]},
    {"name": "tx_direct", "txmode": 1, "input": "grounded"},
    {"name": "tx_queued", "module": 1e309, "fifoQueueLength": 2.7}
  ]
}
)");
    // Errors and warnings are mixed, sorted by their place in the file and not by kind. A problem
    // with a value points at the value: "3" starts at 4:37. An unknown key points at the key
    // itself: "txmode" starts at 5:27. A repeated name is reported at the second block that uses
    // it, not at the first. The 5 errors and 2 warnings of the last line are the seven lines above
    // it.
    const std::string expected =
        "blockhost: {file}:4:37: blocks[0].txMode: expected a number, got \"3\"\n"
        "blockhost: warning: {file}:4:57: blocks[0].buffers[1]: Buffers[1] 1.5 is read as 1\n"
        "blockhost: {file}:5:27: blocks[1].txmode: unknown key (known: name, module, sampleTime, txMode, buffers, "
        "fifoQueueLength, input); did you mean txMode?\n"
        "blockhost: {file}:5:49: blocks[1].input: unknown input source 'grounded' (expected standard, extended, "
        "inherited, double or unconnected)\n"
        "blockhost: {file}:6:14: blocks[2].name: a second block named 'tx_queued'\n"
        "blockhost: {file}:6:37: blocks[2].module: 1e309 is out of the range of a double\n"
        "blockhost: warning: {file}:6:63: blocks[2].fifoQueueLength: FifoQueueLength 2.7 is read as 2\n"
        "blockhost: 5 errors, 2 warnings; no block ran\n";
    // Both turns of the loop ask for this same record, and neither may create it. A file left by
    // the first turn would make the second fail as well.
    const std::string rtw = scratchDirectory() + "/mistakes.rtw";
    // The text run and the --json run have to agree on standard error and exit status; only
    // standard output differs.
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        std::vector<std::string> args = {"model", path, "--rtw", rtw};
        if (json) args.push_back("--json");
        const ProcessResult result = runBlockhost(args);
        EXPECT_EQ(result.exitStatus, 2) << "a model file with mistakes is bad input";
        // A fresh copy for each turn, because replaceAll writes the path into the string itself.
        std::string message = expected;
        replaceAll(message, "{file}", path);
        EXPECT_EQ(result.err, message) << "standard error says the same with --json";
        EXPECT_FALSE(std::filesystem::exists(rtw)) << "no record is written";
        if (!json) {
            EXPECT_EQ(result.out, "") << "no block of a model with mistakes runs";
            // Without --json there is no document on standard output to parse.
            continue;
        }
        // The document holds each problem as data, with its code and place.
        const nlohmann::json document = nlohmann::json::parse(result.out);
        EXPECT_EQ(document["exitStatus"], 2);
        // The key itself has to be absent; an empty list of blocks would fail here.
        EXPECT_FALSE(document.contains("blocks")) << "no block of a model with mistakes runs";
        // Each error is flattened to "code entry line:column", for example "model.wrong-kind
        // blocks[0].txMode 4:37". One comparison then covers the number of errors, their order and
        // four fields of each, and a failure prints readable text.
        std::vector<std::string> errors;
        for (const auto& error : document["errors"]) {
            errors.push_back(error["code"].get<std::string>() + " " + error["entry"].get<std::string>() + " " +
                             std::to_string(error["line"].get<int>()) + ":" +
                             std::to_string(error["column"].get<int>()));
            EXPECT_EQ(error["file"], path);
        }
        // Codes beginning with "model." belong here to the form of the file: a wrong kind, an
        // unknown key, a repeated name. Those beginning with "value." belong to a value that has
        // the right kind but cannot be used. The order is that of the file, with the warnings left
        // out because the document keeps them in a list of their own.
        EXPECT_EQ(errors, (std::vector<std::string>{"model.wrong-kind blocks[0].txMode 4:37",
                                                    "model.unknown-key blocks[1].txmode 5:27",
                                                    "value.unknown-input-source blocks[1].input 5:49",
                                                    "model.duplicate-block-name blocks[2].name 6:14",
                                                    "value.out-of-double-range blocks[2].module 6:37"}));
        // An ASSERT and not an EXPECT: the lines below index the array, and reading past the end
        // of a const JSON array is undefined behaviour.
        ASSERT_EQ(document["warnings"].size(), 2u);
        EXPECT_EQ(document["warnings"][0]["message"], "Buffers[1] 1.5 is read as 1");
        EXPECT_EQ(document["warnings"][1]["code"], "value.not-integer");
    }

    // Past the bound, the rest is counted.
    std::string blocks;
    // Every block gives exactly one error (txMode is text) and one warning (module 0.5 is read as
    // 0), so 130 blocks give 130 of each, 30 above the 100 that are printed of either kind. Each
    // block takes one line, which makes its line number easy to work out.
    for (int i = 0; i < 130; ++i) {
        blocks += std::string(i == 0 ? "" : ",\n") + R"({"name": "b)" + std::to_string(i) +
                  R"(", "txMode": "x", "module": 0.5})";
    }
    const std::string many = writeScratchFile("many_mistakes.json", "{\"blocks\": [\n" + blocks + "\n]}\n");
    const ProcessResult result = runBlockhost({"model", many});
    EXPECT_EQ(result.exitStatus, 2);
    std::vector<std::string> lines;
    std::istringstream err(result.err);
    // getline does not add an empty entry for the line break that ends the text, so the size of
    // the vector is the number of lines printed.
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    // 100 + 100 + 2 + 1 = 203. This has to be an ASSERT, since the fixed indexes below, up to 202,
    // would otherwise read past the end of a shorter vector.
    ASSERT_EQ(lines.size(), 203u) << "100 errors, 100 warnings, a line for the rest of each and the count:\n"
                                  << result.err;
    // The lines come in pairs, the error of block i at index 2i and its warning at 2i + 1, because
    // txMode stands before module within the block.
    EXPECT_EQ(lines[0], "blockhost: " + many + ":2:26: blocks[0].txMode: expected a number, got \"x\"");
    EXPECT_EQ(lines[1], "blockhost: warning: " + many + ":2:41: blocks[0].module: Module 0.5 is read as 0");
    EXPECT_EQ(lines[199], "blockhost: warning: " + many + ":101:42: blocks[99].module: Module 0.5 is read as 0");
    // 130 found less 100 printed leaves 30, and errors and warnings are counted apart.
    EXPECT_EQ(lines[200], "blockhost: and 30 more errors");
    EXPECT_EQ(lines[201], "blockhost: and 30 more warnings");
    EXPECT_EQ(lines[202], "blockhost: 130 errors, 130 warnings; no block ran") << "the count takes in the rest";
}

// A model file is read up to its bound and no further: one byte more is
// refused, and a file that is not JSON from its first byte at once.
TEST(BlockhostBadInput, ModelFilesPastTheBoundAreRefused) {
    const std::string model = R"({"blocks": [{"name": "a"}]})";
    // The model takes 27 bytes, so 997 blanks fill it up to exactly 1024. Blanks after the closing
    // brace are valid JSON, so the size is the only thing that changes between this file and the
    // next one.
    const std::string atBound = writeScratchFile("at_bound.json", model + std::string(1024 - model.size(), ' '));
    // 1K is 1024 bytes here, not 1000. With 1000 this file would already be refused.
    const ProcessResult read = runBlockhost({"model", atBound, "--json", "--max-model-size", "1K"});
    EXPECT_EQ(read.exitStatus, 0) << "a model file of exactly the bound is read\n" << read.err;

    // One blank more than the file above, 1025 bytes in all. The content is still a valid model,
    // so a refusal can come from the size alone.
    const std::string pastBound = writeScratchFile("past_bound.json", model + std::string(1025 - model.size(), ' '));
    const ProcessResult result = runBlockhost({"model", pastBound, "--max-model-size", "1K"});
    EXPECT_EQ(result.exitStatus, 2);
    // The message names the file without line and column, as the fault lies in the size and not at
    // a place in the text. The bound given as 1K is shown as 1 KiB.
    EXPECT_EQ(result.err, "blockhost: " + pastBound +
                              ": larger than 1 KiB, the most a model file may hold (see --max-model-size)\n");
    EXPECT_EQ(result.out, "");
#ifndef _WIN32
    // No --max-model-size is given, so the default bound applies. The file never ends and its
    // first byte is already no JSON, which separates the two refusals: the message has to be the
    // syntax error at 1:1, not the one about size.
    const ProcessResult zeros = runBlockhost({"model", "/dev/zero"});  // Windows has no endless file
    EXPECT_EQ(zeros.exitStatus, 2);
    EXPECT_EQ(zeros.err, "blockhost: /dev/zero:1:1: not valid JSON: unexpected '\\u0000'; expected a value\n");
#endif
}

// A model without "name" takes its file's name, which must pass the checks
// "name" passes: a line break there would end the record's Model block and
// start a block of the file name's choosing.
TEST(BlockhostBadInput, ModelNamedAfterItsFileTakesOnlyAValidName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names hold no control characters";
#else
    const std::string model = R"({"blocks": [{"name": "a"}]})";
    // A file name with control characters in it, and the escaped form in which the message must
    // show it.
    struct Name {
        std::string file;   // the file's name
        std::string shown;  // as the message names it: one line, no escape sequence for the terminal
    };
    const std::vector<Name> names = {
        {"nl\n}\nInjected {\n  Evil  1.json", "nl\\n}\\nInjected {\\n  Evil  1.json"},
        {"tab\tname.json", "tab\\tname.json"},
        {"escape\x1b[2J.json", "escape\\u001b[2J.json"},
    };
    // Numbers the record files, so that each name is checked against a path of its own and a
    // record written for one cannot fail the next.
    int index = 0;
    for (const Name& name : names) {
        SCOPED_TRACE(name.file);
        const std::string path = writeScratchFile(name.file, model);
        const std::string rtw = scratchDirectory() + "/from_file_name_" + std::to_string(++index) + ".rtw";
        const ProcessResult result = runBlockhost({"model", path, "--rtw", rtw});
        EXPECT_EQ(result.exitStatus, 2);
        // Only the file's name is expected in escaped form; the directory is taken as it stands.
        // The test therefore needs a scratch directory whose path holds nothing to escape.
        EXPECT_EQ(result.err, "blockhost: " + scratchDirectory() + "/" + name.shown +
                                  ": a model without a \"name\" is named after its file, and a name may not hold "
                                  "control characters\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(rtw)) << "no record is written";
    }
    // With a name of its own the file's name names nothing.
    const std::string named = writeScratchFile(names[0].file + ".named.json",
                                               R"({"name": "m", "blocks": [{"name": "a"}]})");
    const ProcessResult result = runBlockhost({"model", named});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
#endif
}

// The record file is never one of the inputs, however it is named: the
// module file, which is mapped while the road runs, the model file, and the
// files the program runs from.
TEST(BlockhostBadInput, RecordFileThatIsAnInputIsRefused) {
    namespace fs = std::filesystem;
    // The module and the model are copied here and the copies are used as inputs. If the refusal
    // ever failed, the record would replace a copy and not the built module or the example.
    const fs::path inputs = fs::path(scratchDirectory()) / "inputs";
    fs::create_directories(inputs);
    const std::string module = (inputs / fs::path(moduleFile()).filename()).string();
    fs::copy_file(moduleFile(), module, fs::copy_options::overwrite_existing);
    const std::string model = (inputs / "model.json").string();
    fs::copy_file(examplesDirectory() + "/can_model.json", model, fs::copy_options::overwrite_existing);
    const std::string moduleLink = (inputs / "module_link").string();
    const std::string modelLink = (inputs / "model_link.json").string();
    // A hard link is a second name for the same file, with nothing in its path that leads back to
    // the first. Comparing paths, even resolved ones, cannot detect it; the files themselves have
    // to be compared. Creating a link throws if its name is taken, so unlike the copies above,
    // which may overwrite, the links need a scratch directory that does not hold them yet.
    fs::create_hard_link(module, moduleLink);
    fs::create_hard_link(model, modelLink);
    // Read before the first run, as the contents that every refused run has to leave in place.
    const std::string moduleBytes = readFile(module);
    const std::string modelBytes = readFile(model);
    // Joining paths with / does not tidy them, so the ".." and "." stay in the text. The string
    // differs from the module's path while naming the same file.
    const std::string otherSpelling = (inputs / ".." / "inputs" / "." / fs::path(module).filename()).string();

    struct Case {
        const char* intent;
        std::vector<std::string> args;
        std::string rtw;
        // Goes into the expected message as the word before "file", so it has to be spelt as
        // blockhost prints it.
        const char* input;  // "module" or "model"
    };
    // The module is tried under both run and model, since either command can load one and write a
    // record. The model file is an input of the model command alone.
    const std::vector<Case> cases = {
        {"the module file as named", {"run", "--module-file", module}, module, "module"},
        {"the module file spelt another way", {"run", "--module-file", module}, otherSpelling, "module"},
        {"the module file through a hard link", {"run", "--module-file", module}, moduleLink, "module"},
        {"the module file of a model", {"model", model, "--module-file", module}, moduleLink, "module"},
        {"the model file as named", {"model", model, "--module-file", module}, model, "model"},
        {"the model file through a hard link", {"model", model, "--module-file", module}, modelLink, "model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--rtw", c.rtw});
        const ProcessResult result = runBlockhost(args);
        EXPECT_EQ(result.exitStatus, 2) << "bad usage";
        // The message repeats the path as it was given to --rtw, not the resolved one and not the
        // input's own path.
        EXPECT_EQ(result.err,
                  "blockhost: --rtw: " + c.rtw + " is the " + c.input + " file; the record may not replace an input\n");
        EXPECT_EQ(result.out, "") << "nothing ran";
        // EXPECT_TRUE on a comparison keeps a failure short; EXPECT_EQ would print both binary
        // files.
        EXPECT_TRUE(readFile(module) == moduleBytes) << "the module file is left as it was";
        EXPECT_TRUE(readFile(model) == modelBytes) << "the model file is left as it was";
    }

    // Whatever the process runs from is an input too: a record written over
    // the host library or the program would break their next start.
    struct Loaded {
        const char* intent;
        std::string rtw;
        std::string file;  // the file behind it, which must stay as it was
    };
    // These are the real files and not copies as above, because the refusal concerns what the
    // process has actually loaded, and a copy would not be that.
    std::vector<Loaded> loaded = {
        {"the host library", SIM_HOST_LIBRARY, SIM_HOST_LIBRARY},
        {"the program itself", BLOCKHOST_EXE, BLOCKHOST_EXE},
    };
#ifndef _WIN32
    const std::string programLink = (inputs / "program_link").string();
    // A relative target would be resolved from the directory of the link and not from the current
    // one, so BLOCKHOST_EXE has to be an absolute path for this link to reach the program.
    fs::create_symlink(BLOCKHOST_EXE, programLink);
    loaded.push_back({"the program through a symbolic link", programLink, BLOCKHOST_EXE});
#endif
    for (const Loaded& c : loaded) {
        SCOPED_TRACE(c.intent);
        const std::string bytes = readFile(c.file);
        // The first element spells out its type so that the type of the whole list can be deduced;
        // the plain braces after it then convert to it.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"run"}, {"run", "--json"}, {"model", model}}) {
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--rtw", c.rtw});
            const ProcessResult result = runBlockhost(args);
            EXPECT_EQ(result.exitStatus, 2) << "bad usage";
            // Only the beginning and the end of the message are compared. What stands between the
            // parentheses is left open and printed if a check fails.
            const std::string start = "blockhost: --rtw: " + c.rtw + " is a file blockhost has loaded (";
            EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
            // 39 is the length of the expected ending, its line break included. Whoever changes
            // that text has to change the number too.
            EXPECT_EQ(result.err.substr(result.err.size() - 39), "); the record may not replace an input\n");
            // Looks at command and not at args, whose last element is by now the record path. With
            // --json the refusal is reported twice, as text on standard error and as a document on
            // standard output.
            if (command.back() == "--json") {
                const nlohmann::json document = nlohmann::json::parse(result.out);
                EXPECT_EQ(document["errors"][0]["code"], "option.record-is-input") << result.out;
                EXPECT_FALSE(document.contains("steps")) << "nothing ran";
            } else {
                EXPECT_EQ(result.out, "") << "nothing ran";
            }
            EXPECT_TRUE(readFile(c.file) == bytes) << "the loaded file is left as it was";
        }
    }
}

// Every path and value a message quotes from the command line is shown by
// the one rule: a control character escaped, so that the message stays one
// line and sends the terminal no escape sequence; a long value cut.
TEST(BlockhostBadInput, QuotedPathsAndValuesReachTheTerminalEscaped) {
    // A directory that does not exist makes the record, module and model cases fail while opening
    // the file, which brings the path into a message.
    const std::string missing = "/nonexistent-directory";
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        // Only a part of the message, since what follows it may be a reason in the words of the
        // system or the loader.
        std::string shown;  // what the message holds of the path or value
    };
    const std::vector<Case> cases = {
        {"a record path with a line break",
         {"run", "--rtw", missing + "/a\nInjected {"},
         "cannot write the record file " + missing + "/a\\nInjected {: "},
        {"a module path with an escape sequence",
         {"run", "--module-file", missing + "/\x1b[31m.mex"},
         "cannot load the module file " + missing + "/\\u001b[31m.mex: "},
        {"an unknown command with an escape sequence", {"\x1b[2J"}, "unknown command '\\u001b[2J'"},
        {"an option value with a C1 control", {"sizes", "--nlhs", "-1\xc2\x9b"}, "'-1\\u009b' is not a number"},
        {"a long option value",
         {"run", "--tx-mode", std::string(1000, '9') + "x"},
         "'" + std::string(40, '9') + "...' is not a number"},
        {"a model path with a line break",
         {"model", missing + "/m\n.json"},
         missing + "/m\\n.json: cannot read the model file: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult result = runInProcess(c.args);
        // Not pinned to one number, because the cases differ: a module that cannot be loaded ends
        // with 3, the other mistakes with 2.
        EXPECT_NE(result.exitStatus, 0);
        EXPECT_NE(result.err.find(c.shown), std::string::npos) << result.err;
        // Cuts at the first line break, as a hint may follow on a second line, as it does for an
        // unknown command. A raw line break inside the quoted path would also end the line here;
        // the search for the escaped form above is what catches that.
        const std::string firstLine = result.err.substr(0, result.err.find('\n'));
        EXPECT_TRUE(std::none_of(firstLine.begin(), firstLine.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }))
            << "the message is one line of text: " << result.err;
        // Far below the 1000 characters of the long value, yet roomy enough for the other
        // messages.
        EXPECT_LT(firstLine.size(), 300u) << "a long value is cut";
    }
}

// A module file that cannot be loaded is exit status 3, whatever the
// command; the loader's reason follows the path.
TEST(BlockhostBadInput, UnloadableModuleFileIsExitStatusThree) {
    // A file that exists and can be read but is no module, beside the path below that does not
    // exist. Both kinds of failure have to end in the same status.
    const std::string notAModule = writeScratchFile("not_a_module.mex", "just text\n");
    const std::vector<std::vector<std::string>> commands = {
        {"run", "--module-file", "/nonexistent-directory/halvern_block_zeta.mex"},
        {"sizes", "--module-file", notAModule},
        {"model", examplesDirectory() + "/can_model.json", "--module-file", notAModule},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        const ProcessResult result = runBlockhost(args);
        EXPECT_EQ(result.exitStatus, 3);
        // For run the path is the third argument; the other two commands were both given
        // notAModule.
        const std::string path = args[0] == "run" ? args[2] : notAModule;
        // rfind with position 0 tests whether the text starts with the prefix, without searching
        // further. The loader's reason after it differs between systems and is not compared.
        EXPECT_EQ(result.err.rfind("blockhost: cannot load the module file " + path + ": ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// The full help (help --all, which the man page is made of) documents every
// command and option, each with an example; a command's help its exit
// statuses and the rules its values follow.
TEST(BlockhostHelp, DocumentsEveryOptionWithAnExample) {
    const ProcessResult result = runBlockhost({"help", "--all"});
    EXPECT_EQ(result.exitStatus, 0);
    // Kept by hand: an option added to blockhost is checked for its example only once it is listed
    // here.
    const std::vector<std::string> options = {"--flag",
                                              "--nlhs",
                                              "--module",
                                              "--sample-time",
                                              "--tx-mode",
                                              "--buffers",
                                              "--fifo-queue-length",
                                              "--input",
                                              "--rtw",
                                              "--json",
                                              "--module-file",
                                              "--name",
                                              "--warnings-as-errors",
                                              "--max-model-size",
                                              "--all"};
    // An option's entry with its wrapped lines joined.
    std::string joined = result.out;
    // The longer indent has to be joined first. The shorter one is its beginning, and replacing
    // that first would leave blanks behind in front of the wrapped text. An option name at the
    // start of such a line would then look like an entry to the search below.
    replaceAll(joined, "\n                          ", " ");
    replaceAll(joined, "\n                        ", " ");
    for (const std::string& option : options) {
        SCOPED_TRACE(option);
        size_t lines = 0;
        // An entry is recognised by two blanks before the option and one after it. The blank after
        // keeps --module from matching --module-file, and the two before skip a mention within a
        // sentence. An option can have an entry under several commands, and every one of them
        // needs an example.
        for (size_t at = joined.find("  " + option + " "); at != std::string::npos;
             at = joined.find("  " + option + " ", at + 1)) {
            const std::string line = joined.substr(at, joined.find('\n', at) - at);
            EXPECT_NE(line.find("e.g. "), std::string::npos) << "no example in: " << line;
            ++lines;
        }
        // Without this, an option that is not in the help at all would pass, since the loop above
        // would have nothing to check.
        EXPECT_GT(lines, 0u) << "the option is documented";
    }
    for (const char* part : {"\n  or:  blockhost sizes [OPTIONS] [PARAM...]\n", "\n  blockhost run\n",
                             "blockhost model examples/can_model.json"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << "missing: " << part;
    }
    const ProcessResult run = runBlockhost({"run", "--help"});
    // The beginnings of the exit status entries, 0 to 4, enough to show that each status is listed
    // without fixing its full wording.
    for (const char* part : {"  0  Every step", "  1  A block's road", "  2  Bad usage",
                             "  3  The module file cannot be loaded", "  4  Output was lost"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << "missing: " << part;
    }
    const ProcessResult model = runBlockhost({"model", "--help"});
    EXPECT_EQ(model.exitStatus, 0);
    EXPECT_NE(model.out.find("\"blocks\": [{\"name\": \"tx_queued\""), std::string::npos)
        << "model --help shows the file's form";
    // The rule for numbers and for what the module reads, wherever options take numbers.
    for (const ProcessResult* help : {&result, &run, &model}) {
        std::string words = help->out;  // its paragraphs with their lines joined
        // Lets a phrase match wherever the help wraps it. This holds only for paragraphs whose
        // lines start without an indent, as leading blanks would remain inside the phrase.
        replaceAll(words, "\n", " ");
        for (const char* part :
             {"a number beyond the range of a double (1e309) is refused", "(1e-400 is 0)", "the words inf and nan",
              "truncated toward zero, saturating at -2147483648 and 2147483647",
              "--warnings-as-errors makes them errors", "'file:line:column: entry: message'",
              "bracketed with commas or blanks"}) {
            EXPECT_NE(words.find(part), std::string::npos) << "missing: " << part;
        }
    }
    // Joined once more because the copy in the loop above is gone. Only the model help is checked
    // for this sentence.
    std::string words = model.out;
    replaceAll(words, "\n", " ");
    EXPECT_NE(words.find("at most 1 GiB unless --max-model-size says otherwise"), std::string::npos)
        << "model --help states the bound of a model file";
}

}  // namespace
}  // namespace blockhost_test
