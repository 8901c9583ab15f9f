// Bad input to blockhost itself: a clear message naming the problem on
// standard error, nothing on standard output, a non-zero exit, no crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "blockhost_process.h"

namespace blockhost_test {
namespace {

const std::string HELP_HINT = "Run 'blockhost --help' for the commands and their options.\n";

// The largest model file blockhost reads, as --help states it.
constexpr size_t MODEL_FILE_BOUND = 16 * 1024 * 1024;

std::string repeated(const std::string& part, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += part;
    return text;
}

// open, then count levels of nesting, then close: "[[...]]" and the like.
std::string nested(const std::string& open, const std::string& close, size_t levels) {
    return repeated(open, levels) + repeated(close, levels);
}

// Command-line mistakes: exit status 2 and the exact message.
TEST(BlockhostBadInput, CommandLineMistakesAreNamed) {
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        std::string message;  // all of standard error
    };
    const std::vector<Case> cases = {
        {"no command", {}, "blockhost: A subcommand is required\n" + HELP_HINT},
        {"an unknown command",
         {"walk"},
         "blockhost: unknown command 'walk' (commands: sizes, run, model)\n" + HELP_HINT},
        {"an unknown option",
         {"run", "--bogus"},
         "blockhost: The following argument was not expected: --bogus\n" + HELP_HINT},
        {"an option without its value",
         {"run", "--tx-mode"},
         "blockhost: --tx-mode: 1 required N missing\n" + HELP_HINT},
        {"a mode that is not a number", {"run", "--tx-mode", "abc"}, "blockhost: --tx-mode: 'abc' is not a number\n"},
        {"a module with trailing letters", {"run", "--module", "1x"}, "blockhost: --module: '1x' is not a number\n"},
        {"an empty queue length",
         {"run", "--fifo-queue-length", ""},
         "blockhost: --fifo-queue-length: '' is not a number\n"},
        {"a sample time with a bad second number",
         {"run", "--sample-time", "0.01,x"},
         "blockhost: --sample-time: 'x' is not a number\n"},
        {"a sample time with an empty item",
         {"run", "--sample-time", "0.01,"},
         "blockhost: --sample-time: '' is not a number\n"},
        {"a fractional buffer", {"run", "--buffers", "0,1.5"}, "blockhost: --buffers: '1.5' is not a 32-bit integer\n"},
        {"a buffer beyond 32 bits",
         {"run", "--buffers", "3000000000"},
         "blockhost: --buffers: '3000000000' is not a 32-bit integer\n"},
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
        {"an unknown sizes option",
         {"sizes", "--bogus"},
         "blockhost: sizes: unknown option '--bogus' (sizes takes --flag, --nlhs, --json, --module-file)\n"},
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
        {"model without its file", {"model"}, "blockhost: FILE is required\n" + HELP_HINT},
        {"a missing model file",
         {"model", "/nonexistent-directory/model.json"},
         "blockhost: model file /nonexistent-directory/model.json: no such file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult result = runBlockhost(c.args);
        EXPECT_EQ(result.exitStatus, 2) << "bad input is exit status 2";
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "") << "nothing ran, so nothing is reported";
    }
}

// Model files that are not what blockhost reads: every problem names the
// file and the entry. {file} stands for the file's path.
TEST(BlockhostBadInput, MalformedModelFilesAreNamed) {
    struct Case {
        const char* intent;
        std::string content;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an empty file", "",
         "{file}: not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end "
         "of input; expected '[', '{', or a literal"},
        {"a trailing comma", R"({"blocks": [{"name": "a",}]})",
         "{file}: not valid JSON: parse error at line 1, column 26: syntax error while parsing object key - "
         "unexpected '}'; expected string literal"},
        {"not an object", "[1, 2]", "{file}: expected an object with a \"blocks\" list, got [1,2]"},
        {"no blocks", R"({"name": "m"})", "{file}: no \"blocks\" list"},
        {"an empty block list", R"({"blocks": []})", "{file}: blocks: the model has no block"},
        {"blocks that are not a list", R"({"blocks": {"name": "a"}})",
         "{file}: blocks: expected a list of blocks, got {\"name\":\"a\"}"},
        {"an unknown top-level key", R"({"blocks": [{"name": "a"}], "solver": "fixed"})",
         "{file}: solver: unknown key (known: name, blocks)"},
        {"a block that is not an object", R"({"blocks": [3]})",
         "{file}: blocks[0]: expected an object describing a block, got 3"},
        {"a block without a name", R"({"blocks": [{"txMode": 3}]})", "{file}: blocks[0]: the block has no \"name\""},
        {"a misspelt parameter", R"({"blocks": [{"name": "a", "txmode": 3}]})",
         "{file}: blocks[0].txmode: unknown key (known: name, module, sampleTime, txMode, buffers, fifoQueueLength, "
         "input)"},
        {"a mode given as text", R"({"blocks": [{"name": "a", "txMode": "3"}]})",
         "{file}: blocks[0].txMode: expected a number, got \"3\""},
        {"a fractional buffer", R"({"blocks": [{"name": "a"}, {"name": "b", "buffers": [1, 2.5]}]})",
         "{file}: blocks[1].buffers[1]: expected a 32-bit integer, got 2.5"},
        {"a sample time holding text", R"({"blocks": [{"name": "a", "sampleTime": [0.1, "x"]}]})",
         "{file}: blocks[0].sampleTime[1]: expected a number, got \"x\""},
        {"an unknown input source", R"({"blocks": [{"name": "a", "input": "grounded"}]})",
         "{file}: blocks[0].input: unknown input source 'grounded' (expected standard, extended, inherited, "
         "double or unconnected)"},
        {"two blocks of one name", R"({"blocks": [{"name": "a"}, {"name": "a"}]})",
         "{file}: blocks[1].name: a second block named \"a\""},
        {"an empty name", R"({"blocks": [{"name": ""}]})", "{file}: blocks[0].name: a name may not be empty"},
        {"a name with a line break", R"({"blocks": [{"name": "a\nb"}]})",
         "{file}: blocks[0].name: a name may not hold control characters"},
        // Numbers the parser reads but no double holds: named like any other bad value.
        {"a module number beyond a double", R"({"blocks": [{"name": "a", "module": 1e309}]})",
         "{file}: blocks[0].module: 1e309 is out of the range of a double"},
        {"a sample time beyond a double", R"({"blocks": [{"name": "a", "sampleTime": [0.01, -1e400]}]})",
         "{file}: blocks[0].sampleTime[1]: -1e400 is out of the range of a double"},
        {"a whole file that is a number beyond a double", "1e309", "{file}: 1e309 is out of the range of a double"},
        // A repeated key would silently replace what came first.
        {"a second blocks list", R"({"blocks": [{"name": "a"}], "blocks": [{"name": "b"}]})",
         "{file}: blocks: a second \"blocks\" (each key is given once)"},
        {"a second model name", R"({"name": "m", "blocks": [{"name": "a"}], "name": "n"})",
         "{file}: name: a second \"name\" (each key is given once)"},
        {"a parameter given twice", R"({"blocks": [{"name": "a", "txMode": 1, "txMode": 3}]})",
         "{file}: blocks[0].txMode: a second \"txMode\" (each key is given once)"},
        {"a key repeated in an object the model does not read",
         R"({"blocks": [{"name": "a", "buffers": {"x": 1, "x": 2}}]})",
         "{file}: blocks[0].buffers.x: a second \"x\" (each key is given once)"},
        // Text of the file that a message quotes shows its control characters
        // as JSON writes them, so that a message stays one line and sends a
        // terminal nothing but text.
        {"an unknown key holding a line break", R"({"blocks": [{"name": "a", "tx\nMode": 3}]})",
         "{file}: blocks[0].tx\\nMode: unknown key (known: name, module, sampleTime, txMode, buffers, "
         "fifoQueueLength, input)"},
        {"an unknown top-level key holding an escape and a delete", R"({"\u001b[2J\u007f": 1, "blocks": []})",
         "{file}: \\u001b[2J\\u007f: unknown key (known: name, blocks)"},
        {"a key given twice holding a tab", R"({"blocks": [{"name": "a", "buffers": {"x\ty": 1, "x\ty": 2}}]})",
         "{file}: blocks[0].buffers.x\\ty: a second \"x\\ty\" (each key is given once)"},
        {"a number beyond a double under a key holding a carriage return",
         R"({"blocks": [{"name": "a", "b\r": 1e309}]})",
         "{file}: blocks[0].b\\r: 1e309 is out of the range of a double"},
        {"an input source holding a line break", R"({"blocks": [{"name": "a", "input": "stand\nard"}]})",
         "{file}: blocks[0].input: unknown input source 'stand\\nard' (expected standard, extended, inherited, "
         "double or unconnected)"},
        {"text that is not JSON, the part quoted from it holding deletes",
         "{\"blocks\": [{\"name\": \"a\x7f\x7f\" x}]}",
         "{file}: not valid JSON: parse error at line 1, column 28: syntax error while parsing object - invalid "
         "literal; last read: '\"a\\u007f\\u007f\" x'; expected '}'"},
        {"a mode given as text holding a delete", "{\"blocks\": [{\"name\": \"a\", \"txMode\": \"3\x7f\"}]}",
         "{file}: blocks[0].txMode: expected a number, got \"3\\u007f\""},
        // Deep nesting is refused where it passes 32 levels, whatever holds it.
        {"lists nested 100000 deep", nested("[", "]", 100000),
         "{file}: " + repeated("[0]", 32) + ": nested more than 32 levels deep"},
        {"objects nested 100000 deep", nested("{\"a\": ", "}", 100000),
         "{file}: a" + repeated(".a", 31) + ": nested more than 32 levels deep"},
        {"lists nested 100000 deep in a block's buffers",
         R"({"blocks": [{"name": "a", "buffers": )" + nested("[", "]", 100000) + "}]}",
         "{file}: blocks[0].buffers" + repeated("[0]", 29) + ": nested more than 32 levels deep"},
        {"lists nested 100000 deep as a block's name", R"({"blocks": [{"name": )" + nested("[", "]", 100000) + "}]}",
         "{file}: blocks[0].name" + repeated("[0]", 29) + ": nested more than 32 levels deep"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const std::string path = writeScratchFile("bad_model_" + std::to_string(++index) + ".json", c.content);
        std::string expected = "blockhost: " + c.message + "\n";
        replaceAll(expected, "{file}", path);
        const ProcessResult result = runBlockhost({"model", path});
        EXPECT_EQ(result.exitStatus, 2) << "a malformed model file is bad input";
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(result.out, "") << "no block of a malformed model runs";
    }
}

// A model file is read up to its bound and no further: one byte more is
// refused, as is a file without end.
TEST(BlockhostBadInput, ModelFilesPastTheBoundAreRefused) {
    const std::string model = R"({"blocks": [{"name": "a"}]})";
    const std::string atBound = writeScratchFile("at_bound.json",
                                                 model + std::string(MODEL_FILE_BOUND - model.size(), ' '));
    const ProcessResult read = runBlockhost({"model", atBound, "--json"});
    EXPECT_EQ(read.exitStatus, 0) << "a model file of exactly the bound is read\n" << read.err;

    std::vector<std::string> tooLarge = {
        writeScratchFile("past_bound.json", model + std::string(MODEL_FILE_BOUND + 1 - model.size(), ' '))};
#ifndef _WIN32
    tooLarge.push_back("/dev/zero");  // Windows has no endless file
#endif
    for (const std::string& path : tooLarge) {
        SCOPED_TRACE(path);
        const ProcessResult result = runBlockhost({"model", path});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err,
                  "blockhost: model file " + path + ": larger than 16 MiB, the most a model file may hold\n");
        EXPECT_EQ(result.out, "");
    }
}

// A model without "name" takes its file's name, which must pass the checks
// "name" passes: a line break there would end the record's Model block and
// start a block of the file name's choosing.
TEST(BlockhostBadInput, ModelNamedAfterItsFileTakesOnlyAValidName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names hold no control characters";
#else
    const std::string model = R"({"blocks": [{"name": "a"}]})";
    const std::vector<std::string> names = {
        "nl\n}\nInjected {\n  Evil  1.json",
        "tab\tname.json",
        "escape\x1b[2J.json",
    };
    int index = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = writeScratchFile(name, model);
        const std::string rtw = scratchDirectory() + "/from_file_name_" + std::to_string(++index) + ".rtw";
        const ProcessResult result = runBlockhost({"model", path, "--rtw", rtw});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, "blockhost: " + path +
                                  ": a model without a \"name\" is named after its file, and a name may not hold "
                                  "control characters\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(rtw)) << "no record is written";
    }
    // With a name of its own the file's name names nothing.
    const std::string named = writeScratchFile(names[0] + ".named.json", R"({"name": "m", "blocks": [{"name": "a"}]})");
    const ProcessResult result = runBlockhost({"model", named});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
#endif
}

// The record file is never one of the inputs, however it is named: the
// module file, which is mapped while the road runs, the model file, and the
// files the program runs from.
TEST(BlockhostBadInput, RecordFileThatIsAnInputIsRefused) {
    namespace fs = std::filesystem;
    const fs::path inputs = fs::path(scratchDirectory()) / "inputs";
    fs::create_directories(inputs);
    const std::string module = (inputs / fs::path(moduleFile()).filename()).string();
    fs::copy_file(moduleFile(), module, fs::copy_options::overwrite_existing);
    const std::string model = (inputs / "model.json").string();
    fs::copy_file(examplesDirectory() + "/can_model.json", model, fs::copy_options::overwrite_existing);
    const std::string moduleLink = (inputs / "module_link").string();
    const std::string modelLink = (inputs / "model_link.json").string();
    fs::create_hard_link(module, moduleLink);
    fs::create_hard_link(model, modelLink);
    const std::string moduleBytes = readFile(module);
    const std::string modelBytes = readFile(model);
    const std::string otherSpelling = (inputs / ".." / "inputs" / "." / fs::path(module).filename()).string();

    struct Case {
        const char* intent;
        std::vector<std::string> args;
        std::string rtw;
        const char* input;  // "module" or "model"
    };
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
        EXPECT_EQ(result.err,
                  "blockhost: --rtw: " + c.rtw + " is the " + c.input + " file; the record may not replace an input\n");
        EXPECT_EQ(result.out, "") << "nothing ran";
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
    std::vector<Loaded> loaded = {
        {"the host library", SIM_HOST_LIBRARY, SIM_HOST_LIBRARY},
        {"the program itself", BLOCKHOST_EXE, BLOCKHOST_EXE},
    };
#ifndef _WIN32
    const std::string programLink = (inputs / "program_link").string();
    fs::create_symlink(BLOCKHOST_EXE, programLink);
    loaded.push_back({"the program through a symbolic link", programLink, BLOCKHOST_EXE});
#endif
    for (const Loaded& c : loaded) {
        SCOPED_TRACE(c.intent);
        const std::string bytes = readFile(c.file);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"run"}, {"run", "--json"}, {"model", model}}) {
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--rtw", c.rtw});
            const ProcessResult result = runBlockhost(args);
            EXPECT_EQ(result.exitStatus, 2) << "bad usage";
            const std::string start = "blockhost: --rtw: " + c.rtw + " is a file blockhost has loaded (";
            EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
            EXPECT_EQ(result.err.substr(result.err.size() - 39), "); the record may not replace an input\n");
            EXPECT_EQ(result.out, "") << "nothing ran";
            EXPECT_TRUE(readFile(c.file) == bytes) << "the loaded file is left as it was";
        }
    }
}

// A module file that cannot be loaded is exit status 3, whatever the
// command; the loader's reason follows the path.
TEST(BlockhostBadInput, UnloadableModuleFileIsExitStatusThree) {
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
        const std::string path = args[0] == "run" ? args[2] : notAModule;
        EXPECT_EQ(result.err.rfind("blockhost: cannot load the module file " + path + ": ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// --help documents every command and option, each with an example, and the
// exit statuses.
TEST(BlockhostHelp, DocumentsEveryOptionWithAnExample) {
    const ProcessResult result = runBlockhost({"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    const std::vector<std::string> options = {
        "--flag",  "--nlhs", "--module", "--sample-time", "--tx-mode", "--buffers", "--fifo-queue-length",
        "--input", "--rtw",  "--json",   "--module-file"};
    for (const std::string& option : options) {
        SCOPED_TRACE(option);
        size_t lines = 0;
        for (size_t at = result.out.find("  " + option + " "); at != std::string::npos;
             at = result.out.find("  " + option + " ", at + 1)) {
            const std::string line = result.out.substr(at, result.out.find('\n', at) - at);
            EXPECT_NE(line.find("e.g. "), std::string::npos) << "no example in: " << line;
            ++lines;
        }
        EXPECT_GT(lines, 0u) << "the option is documented";
    }
    for (const char* part : {"sizes [PARAM...]", "\n  blockhost run  ", "blockhost model examples/can_model.json",
                             "  0  every step", "  1  the block reported an error", "  2  bad usage",
                             "  3  the module file cannot be loaded", "  4  output was lost"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << "missing: " << part;
    }
    const ProcessResult model = runBlockhost({"model", "--help"});
    EXPECT_EQ(model.exitStatus, 0);
    EXPECT_NE(model.out.find("\"blocks\": [{\"name\": \"tx_queued\""), std::string::npos)
        << "model --help shows the file's form";
    EXPECT_NE(model.out.find("at most 16 MiB"), std::string::npos) << "model --help states the bound of a model file";
}

}  // namespace
}  // namespace blockhost_test
