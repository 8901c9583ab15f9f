// The command line in blockhost's own words: every mistake the parser would
// refuse named as blockhost names it, with the known word nearest to an
// unknown one; the help command and the help's width; one vector syntax.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blockhost_process.h"
#include "sim_host/blockhost/suggest.h"

namespace blockhost_test {
namespace {

// Usage errors end with one of two hints: this one when no command's own options are in question
// (no command, an unknown one, a program option, a mistake in help's argument), hintOf's when the
// command was recognised. The final newline belongs to both, because the tests compare standard
// error whole.
const std::string PROGRAM_HINT = "Run 'blockhost --help' for the commands and their options.\n";
// Answers a std::string, which lets a row of the table join its literal message to the hint with
// +. Adjacent literals are joined first, so a message of several lines needs only one + at its
// end.
std::string hintOf(const std::string& command) {
    return "Run 'blockhost " + command + " --help' for its options.\n";
}

// Each kind of mistake the parser would refuse: exit status 2, the exact
// message, the hint naming the command's own help, and nothing run.
TEST(BlockhostCommandLine, EveryParserMistakeInTheProgramsWords) {
    // One mistyped command line. err holds everything the program may print there, so an
    // additional line fails the row as surely as a missing one.
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        std::string err;  // all of standard error
    };
    // Messages stand in the order of the arguments. One mistake is followed directly by the hint;
    // two or more get a count line between them, as '3' and '--txmode' do with "2 errors; no block
    // ran". The sizes row has no hint: its message already lists the options sizes takes.
    const std::vector<Case> cases = {
        {"a misspelt option, its value not taken for an argument",
         {"run", "--txmode", "3"},
         "blockhost: run: unknown option '--txmode'; did you mean --tx-mode?\n" + hintOf("run")},
        {"misspelt options with negative numbers, neither value taken for an option",
         {"run", "--txmode", "-1", "--modul", "-.5"},
         "blockhost: run: unknown option '--txmode'; did you mean --tx-mode?\n"
         "blockhost: run: unknown option '--modul'; did you mean --module?\n"
         "blockhost: 2 errors; no block ran\n" +
             hintOf("run")},
        {"a misspelt option written with its value",
         {"run", "--fifo-queue-lenght=4"},
         "blockhost: run: unknown option '--fifo-queue-lenght'; did you mean --fifo-queue-length?\n" + hintOf("run")},
        {"an option differing in letter case only",
         {"model", "-", "--JSON"},
         "blockhost: model: unknown option '--JSON'; did you mean --json?\n" + hintOf("model")},
        {"an option of another command",
         {"run", "--max-model-size", "4G"},
         "blockhost: run: unknown option '--max-model-size'; it is an option of model\n" + hintOf("run")},
        {"an option far from any", {"run", "--bogus"}, "blockhost: run: unknown option '--bogus'\n" + hintOf("run")},
        {"an unknown short option", {"run", "-x"}, "blockhost: run: unknown option '-x'\n" + hintOf("run")},
        {"an argument run does not take, then an unknown option",
         {"run", "3", "--txmode"},
         "blockhost: run: unexpected argument '3' (run takes options only)\n"
         "blockhost: run: unknown option '--txmode'; did you mean --tx-mode?\n"
         "blockhost: 2 errors; no block ran\n" +
             hintOf("run")},
        {"an argument after the options' end",
         {"run", "--", "--quiet"},
         "blockhost: run: unexpected argument '--quiet' (run takes options only)\n" + hintOf("run")},
        {"a second model file",
         {"model", "a.json", "b.json"},
         "blockhost: model: unexpected argument 'b.json' (model takes one FILE)\n" + hintOf("model")},
        {"no model file",
         {"model", "--json"},
         "blockhost: model: no FILE given (the model file, or - for standard input)\n" + hintOf("model")},
        {"an option at the end without its value",
         {"model", "-", "--max-model-size"},
         "blockhost: --max-model-size: no value given (--max-model-size SIZE)\n" + hintOf("model")},
        {"an empty value after '='",
         {"run", "--tx-mode="},
         "blockhost: --tx-mode: no value given after '=' (--tx-mode N)\n" + hintOf("run")},
        {"an option where a value belongs: no file named --json is written",
         {"run", "--rtw", "--json"},
         "blockhost: --rtw: no value given before the option '--json' (--rtw FILE)\n" + hintOf("run")},
        {"an option given twice, whichever would win",
         {"run", "--tx-mode", "1", "--tx-mode", "2"},
         "blockhost: --tx-mode: given twice; give it once\n" + hintOf("run")},
        {"a flag given a value, which would turn it off",
         {"run", "--json=false"},
         "blockhost: --json: takes no value, as in '--json=false'\n" + hintOf("run")},
        {"--compact without --json",
         {"run", "--compact"},
         "blockhost: --compact: only with --json, whose document it lays out\n" + hintOf("run")},
        {"no command", {}, "blockhost: no command given (commands: run, model, sizes, help)\n" + PROGRAM_HINT},
        {"a misspelt command",
         {"modle", "-"},
         "blockhost: unknown command 'modle' (commands: run, model, sizes, help); did you mean model?\n" +
             PROGRAM_HINT},
        {"a command in capitals",
         {"RUN"},
         "blockhost: unknown command 'RUN' (commands: run, model, sizes, help); did you mean run?\n" + PROGRAM_HINT},
        {"a command far from any",
         {"walk"},
         "blockhost: unknown command 'walk' (commands: run, model, sizes, help)\n" + PROGRAM_HINT},
        {"a command's option before the command",
         {"--json", "run"},
         "blockhost: unknown option '--json'; it is an option of run, model and sizes, written after the command "
         "(blockhost run --json)\n" +
             PROGRAM_HINT},
        {"a misspelt program option",
         {"--verison"},
         "blockhost: unknown option '--verison'; did you mean --version?\n" + PROGRAM_HINT},
        {"help of an unknown command",
         {"help", "rnu"},
         "blockhost: help: unknown command 'rnu' (commands: run, model, sizes, help); did you mean run?\n" +
             PROGRAM_HINT},
        {"help of two commands",
         {"help", "run", "model"},
         "blockhost: help: unexpected argument 'model' (help takes one COMMAND)\n" + PROGRAM_HINT},
        {"a misspelt sizes option among its parameters",
         {"sizes", "1", "--nlsh", "2"},
         "blockhost: sizes: unknown option '--nlsh' (sizes takes --flag, --nlhs, --json, --compact, --module-file); "
         "did you mean --nlhs?\n"},
    };
    // The checks on status and error text are EXPECTs, so a row that fails still lets the later
    // rows run, and the trace names the row by its intent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult result = runInProcess(c.args);
        EXPECT_EQ(result.exitStatus, 2) << "bad usage";
        EXPECT_EQ(result.err, c.err);
        // A line that asks for --json gets its document, of errors alone.
        if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end()) {
            // The search matches the exact argument, so '--JSON' and '--json=false' go to the
            // other branch and must print nothing. It matches at any position: '--rtw --json' gets
            // a document even though --json stood where a file name was expected. Text that is not
            // JSON makes parse throw, which fails the test and ends the loop.
            EXPECT_FALSE(nlohmann::json::parse(result.out).contains("steps")) << "nothing ran";
        } else {
            EXPECT_EQ(result.out, "") << "nothing ran";
        }
    }
}

// With --json the same mistakes are the document's errors, with the
// usage code and the same message.
TEST(BlockhostCommandLine, MistakesAreTheDocumentsErrorsToo) {
    // Three things could be miscounted here: the 3 after the misspelt option must not become an
    // error of its own, and the repeated --buffers counts once, which leaves two errors.
    const ProcessResult result = runInProcess({"run", "--json", "--txmode", "3", "--buffers", "1", "--buffers", "2"});
    EXPECT_EQ(result.exitStatus, 2);
    const nlohmann::json document = nlohmann::json::parse(result.out);
    // An ASSERT, because the document is const and reading an element that is not there would be
    // undefined in the JSON library; the test has to stop before the lines below index it.
    ASSERT_EQ(document["errors"].size(), 2u) << result.out;
    EXPECT_EQ(document["errors"][0]["code"], "usage.command-line");
    // The message stands without the "blockhost: run: " prefix and without the hint, which belong
    // to the text on standard error.
    EXPECT_EQ(document["errors"][0]["message"], "unknown option '--txmode'; did you mean --tx-mode?");
    // The option that the text form puts before the message is a field of its own here, so the
    // message starts at "given twice".
    EXPECT_EQ(document["errors"][1]["entry"], "--buffers");
    EXPECT_EQ(document["errors"][1]["message"], "given twice; give it once");
}

// The nearest known word: by edit distance (a swap of neighbours is one
// edit), letter case aside, at most one edit per three letters typed.
TEST(BlockhostCommandLine, TheNearestKnownWord) {
    // The keys are written in mixed case and the options with dashes, so the two lists try the
    // letter case rule and the dash rule separately.
    const std::vector<std::string_view> keys = {"name",    "module",          "sampleTime", "txMode",
                                                "buffers", "fifoQueueLength", "input"};
    const std::vector<std::string_view> options = {"--tx-mode", "--module", "--module-file", "--rtw", "--name"};
    // A row points to one of the two lists above instead of copying it, so both lists must outlive
    // the rows.
    struct Case {
        const char* intent;
        std::string typed;
        const std::vector<std::string_view>* candidates;
        std::string nearest;  // "" for none
    };
    // "ipnut" reaches "input" by one swap, where plain substitutions would need two edits.
    // "--modul" is one edit from "--module" but six from "--module-file", so the shorter word
    // wins. "xyz" shares no letter with "name" and is four edits away, more than three letters
    // allow. The word of 100000 letters is at least 99985 edits from the longest key, which has 15
    // letters, while a third of its length allows about 33333; the difference in length alone
    // settles it.
    const std::vector<Case> cases = {
        {"letter case only", "sampletime", &keys, "sampleTime"},
        {"letter case only, all capitals", "FIFOQUEUELENGTH", &keys, "fifoQueueLength"},
        {"a letter left out", "bufers", &keys, "buffers"},
        {"two neighbours swapped", "ipnut", &keys, "input"},
        {"a dash left out", "--txmode", &options, "--tx-mode"},
        {"the nearer of two that share a start", "--modul", &options, "--module"},
        {"one dash for two", "-rtw", &options, "--rtw"},
        {"too far for its length", "xyz", &keys, ""},
        {"a short word one edit from a short key", "rt", &options, "--rtw"},
        {"one letter matches nothing", "x", &options, ""},
        {"nothing typed", "", &keys, ""},
        {"a long word is compared by its length first", std::string(100000, 'n'), &keys, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        // No match is an empty optional, turned into "" below to compare with the row. No
        // candidate is an empty word, so "" cannot be mistaken for a match.
        const std::optional<std::string_view> nearest = blockhost::nearestWord(c.typed, *c.candidates);
        EXPECT_EQ(nearest ? std::string(*nearest) : std::string(), c.nearest);
    }
}

// --sample-time and --buffers take every vector form a sizes parameter
// takes, and refuse what it refuses with the same codes.
TEST(BlockhostCommandLine, OneVectorSyntaxInEveryCommand) {
    struct Case {
        const char* intent;
        std::string text;
        nlohmann::json values;  // what the block is given, as the document states it
    };
    // In braces, {4} builds the JSON array [4], so a lone number is expected as a vector of one.
    // The empty vector has to be spelled json::array(), since empty braces would build null.
    const std::vector<Case> cases = {
        {"a number", "4", {4}},
        {"a comma list", "4,5", {4, 5}},
        {"bracketed with commas", "[4,5]", {4, 5}},
        {"bracketed with blanks", "[4 5]", {4, 5}},
        {"bracketed with both and blanks around", " [ 4, 5 ] ", {4, 5}},
        {"an empty vector", "[]", nlohmann::json::array()},
        {"an empty text", "", nlohmann::json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        // Every form must be accepted for --buffers, hence the ASSERT on the status before the
        // document is read.
        const ProcessResult result = runInProcess({"run", "--json", "--buffers", c.text});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(nlohmann::json::parse(result.out)["block"]["parameters"]["Buffers"], c.values);
        // The exit status is not checked here: the block may refuse a sample time such as [4 5],
        // and only the vector it was given, as the document states it, is compared.
        const ProcessResult sampleTime = runInProcess({"run", "--json", "--sample-time", c.text});
        EXPECT_EQ(nlohmann::json::parse(sampleTime.out)["block"]["parameters"]["SampleTime"], c.values)
            << "the same vector, whatever the block then makes of it";
    }
    struct Refusal {
        const char* intent;
        std::string text;
        std::string code;
        std::string message;
    };
    // A missing bracket is reported with the whole text, a bad item with that item alone. "1,"
    // splits into "1" and an empty item, so the message quotes ''.
    const std::vector<Refusal> refusals = {
        {"no closing bracket", "[1,2", "value.no-closing-bracket", "'[1,2' has no closing ']'"},
        {"an item that is no number", "[1,x]", "value.not-a-number", "'x' is not a number"},
        {"an empty item of a comma list", "1,", "value.not-a-number", "'' is not a number"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.intent);
        for (const std::string option : {"--buffers", "--sample-time"}) {
            const ProcessResult result = runInProcess({"run", "--json", option, c.text});
            EXPECT_EQ(result.exitStatus, 2);
            const nlohmann::json document = nlohmann::json::parse(result.out);
            // Exactly one error: the refused value brings no further ones after it.
            ASSERT_EQ(document["errors"].size(), 1u) << result.out;
            EXPECT_EQ(document["errors"][0]["code"], c.code);
            EXPECT_EQ(document["errors"][0]["entry"], option);
            EXPECT_EQ(document["errors"][0]["message"], c.message);
        }
        // The text takes the fourth parameter's place, with valid values around it, so the first
        // error can only be its own. Only the code is compared, not the entry or the message.
        const ProcessResult sizes = runInProcess({"sizes", "--json", "1", "0.01", "3", c.text, "10"});
        EXPECT_EQ(nlohmann::json::parse(sizes.out)["errors"][0]["code"], c.code) << "sizes refuses it alike";
    }
}

// `blockhost help [COMMAND]` is `blockhost [COMMAND] --help`; the program's
// own help is short, naming the commands and not their options, which
// `help --all` adds.
TEST(BlockhostCommandLine, TheHelpCommand) {
    // The three spellings are compared with each other and not with a fixed text, so the wording
    // of the help can change freely as long as all of them change together.
    for (const std::string command : {"run", "model", "sizes", "help"}) {
        SCOPED_TRACE(command);
        const ProcessResult help = runBlockhost({"help", command});
        EXPECT_EQ(help.exitStatus, 0);
        EXPECT_EQ(help.out, runBlockhost({command, "--help"}).out);
        EXPECT_EQ(help.out, runBlockhost({command, "-h"}).out);
    }
    const ProcessResult program = runBlockhost({"--help"});
    EXPECT_EQ(program.exitStatus, 0);
    EXPECT_EQ(program.out, runBlockhost({"help"}).out);
    EXPECT_EQ(program.out.find("  --tx-mode"), std::string::npos) << "a command's options are in its own help";
    for (const std::string command : {"run", "model", "sizes", "help"}) {
        // The line break and two blanks before the name, and two blanks after it, match a row of
        // the command table, not a mention of the command inside a sentence.
        EXPECT_NE(program.out.find("\n  " + command + "  "), std::string::npos) << "the commands are listed";
    }
    // One option of run and one of model are looked for, each with its value's name, to show that
    // the options of more than one command are added.
    const ProcessResult all = runBlockhost({"help", "--all"});
    EXPECT_NE(all.out.find("  --tx-mode N"), std::string::npos);
    EXPECT_NE(all.out.find("  --max-model-size SIZE"), std::string::npos);
    EXPECT_EQ(all.out.substr(0, 7), "Usage: ") << "help2man's man page starts at the usage";
}

// Help is wrapped to COLUMNS when that is a number, else to the terminal's
// width, and to 80 columns on a pipe, as here; only lines that cannot be
// broken (a usage or example command line, a line of JSON, one long word)
// are longer.
TEST(BlockhostCommandLine, HelpIsWrappedToTheWidth) {
    // columns is text because it goes into the environment as it stands, even when it is no
    // number; width is the longest line then allowed.
    struct Case {
        const char* intent;
        std::string columns;
        size_t width;
    };
    const std::vector<Case> cases = {
        {"COLUMNS", "60", 60},
        {"a wide COLUMNS", "132", 132},
        {"COLUMNS narrower than the option table: its narrowest", "10", 40},
        {"COLUMNS that is no number, on a pipe", "wide", 80},
        {"an empty COLUMNS, on a pipe", "", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        RunSettings settings;
        // Every case sets COLUMNS, the empty one too, so a value in the environment of whoever
        // runs the tests does not change the result.
        settings.environment = {{"COLUMNS", c.columns}};
        // The first list spells out its type because a nested brace list has none to deduce from;
        // the others follow it.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                     {"help", "--all"},
                                                     {"run", "--help"},
                                                     {"model", "--help"},
                                                     {"sizes", "--help"}}) {
            const ProcessResult help = runBlockhost(args, settings);
            ASSERT_EQ(help.exitStatus, 0);
            std::istringstream lines(help.out);
            size_t longest = 0;
            for (std::string line; std::getline(lines, line);) {
                const size_t text = line.find_first_not_of(' ');
                // The test for a blank line comes first: text is then npos, and line[text] further
                // on would read outside the line. The last condition lets through a line of one
                // word, which has no blank to break at.
                const bool whole = text == std::string::npos || line.starts_with("  blockhost ") ||
                                   line.starts_with("Usage: ") || line.starts_with("  or:  ") || line[text] == '{' ||
                                   line[text] == '"' || line.find(' ', text) == std::string::npos;
                if (!whole) {
                    EXPECT_LE(line.size(), c.width) << line;
                }
                longest = std::max(longest, line.size());
            }
            // A lower limit catches help that is wrapped too early: at width 60 the longest line
            // must pass 45 characters, at 80 it must pass 65. The case of 132 columns has only the
            // upper limit.
            if (c.width < 100) {
                EXPECT_GT(longest, c.width - 15) << "the lines fill the width";
            }
        }
    }
}

}  // namespace
}  // namespace blockhost_test
