// The command line, through CLI11. Numeric options are taken as text and
// read by value_text's readers, so that their messages name the option and
// the value the same way as the model file's do, and every number is read by
// one rule. The words of the line are looked over here first, so that every
// mistake CLI11 would refuse is said in blockhost's words, and the help is
// laid out here, wrapped to the terminal.
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include <CLI/CLI.hpp>

#include "exit_status.h"
#include "model_file.h"
#include "module_location.h"
#include "platform.h"
#include "suggest.h"
#include "value_text.h"

namespace blockhost {

namespace {

// --- Help texts -------------------------------------------------------------------
// Each paragraph is one line here; the help wraps it to the width it is shown at.

constexpr const char* DESCRIPTION =
    "blockhost loads the CAN Transmit block module as a host does (never linked in) and shows what it does: "
    "the sizes it declares, the data types it registers and accepts, its sample time and the code-generation "
    "record it writes for the target.";

// Where the module comes from.
constexpr const char* MODULE_TEXT = "The module is the file " BLOCKHOST_DEFAULT_MODULE
                                    " next to blockhost, or else the one in the installed library folder "
                                    "(" BLOCKHOST_INSTALLED_MODULE_DIR
                                    " from blockhost's folder), unless --module-file names another; "
                                    "'blockhost --version' names it.";

constexpr const char* COMMON_TEXT =
    "A command's options follow its name (blockhost run --tx-mode 1). Every command takes --json (one JSON "
    "document for the run), --compact (that document on one line), --module-file PATH (the module to load) "
    "and --help; 'blockhost help COMMAND', or 'blockhost COMMAND --help', shows all of a command's options, "
    "with examples, and 'blockhost help --all' every command's.";

constexpr const char* NUMBERS_TEXT =
    "Numbers, in options and model files alike, are read as the nearest double: a number beyond the "
    "range of a double (1e309) is refused, and one too small for a double reads as the nearest, 0 or a "
    "subnormal (1e-400 is 0). Options also take a leading '+' and the words inf and nan, which JSON has not. "
    "The module reads Module, TxMode, FifoQueueLength and each Buffers element as a 32-bit integer: "
    "truncated toward zero, saturating at -2147483648 and 2147483647 (infinities too), NaN as 0. A value it "
    "reads differently from what was given is named in a warning on standard error ('TxMode 3.9 is read "
    "as 3') and shown so in the block's line ('TxMode 3.9 (read as 3)'). Warnings leave the exit status as "
    "it is; --warnings-as-errors makes them errors (status 2, before any block runs).";

constexpr const char* VECTORS_TEXT =
    "A vector (--sample-time, --buffers, a sizes PARAM) is a number (3), a comma list (0.01,0.005) or "
    "bracketed with commas or blanks ([0,1,2], '[0 1 2]', []).";

constexpr const char* PROBLEMS_TEXT =
    "Every problem of the command line's values and of a model file is named in one run, in their order, "
    "as 'file:line:column: entry: message' (a column counts characters), up to 100 errors and 100 "
    "warnings and then how many more there are. An unknown option, command, key or input source is named "
    "with the known one nearest to it ('did you mean --tx-mode?').";

constexpr const char* JSON_TEXT =
    "With --json the output is one JSON document for every outcome, exit statuses 2, 3 and 4 too: the "
    "road, the record as text and as structure, the summary, and the warnings and errors with their codes, "
    "of the shape blockhost-output.schema.json describes (installed beside the example). Problems are also "
    "printed on standard error, as without --json.";

constexpr const char* WIDTH_TEXT =
    "Help is wrapped to COLUMNS columns when that is set, else to the terminal's width, else to 80.";

struct Example {
    const char* command;  // the command line, never wrapped
    const char* shows;    // what it shows; may be empty
};

constexpr Example MAIN_EXAMPLES[] = {
    {"blockhost run", "the example road: transmit mode 3 with three buffers"},
    {"blockhost run --tx-mode 1 --buffers 4,5 --input extended --rtw can_tx.rtw",
     "transmit mode 1 on an extended source, its record written to can_tx.rtw"},
    {"blockhost run --input double", "the block refuses a double input (exit status 1)"},
    {"blockhost model examples/can_model.json", "three blocks sharing one registry and one record"},
    {"blockhost model - --quiet < examples/can_model.json",
     "the same model from standard input, only its problems and summary shown"},
    {"blockhost sizes 1 0.01 3 [0,1,2] 10", "the command-line sizes query with five parameters"},
    {"blockhost help run", "a command's options, examples and input formats"},
};

constexpr Example RUN_EXAMPLES[] = {
    {"blockhost run", "the example road: transmit mode 3 with three buffers, fed by a CAN_MESSAGE_STANDARD source"},
    {"blockhost run --module 2.7 --tx-mode 3 --buffers [0,1,2] --fifo-queue-length 10.9",
     "the module reads Module 2.7 as 2 and FifoQueueLength 10.9 as 10, and says so in two warnings"},
    {"blockhost run --input inherited", "the host proposes no type; the block's default CAN_MESSAGE_STANDARD is taken"},
    {"blockhost run --input double", "the block refuses a double input; exit status 1"},
    {"blockhost run --sample-time 0.1,0,0", "the block refuses three sample-time numbers; exit status 1"},
    {"blockhost run --json --rtw can_tx.rtw", "one JSON document, and the record written to can_tx.rtw"},
    {"blockhost run --tx-mode 3.9", "warns that the module reads TxMode 3.9 as 3; exit status 0"},
    {"blockhost run --name tx_left", "the block is named tx_left in the report and the record"},
    {"blockhost run --quiet --input double", "only the step that ended in an error and the block's outcome"},
};

constexpr Example MODEL_EXAMPLES[] = {
    {"blockhost model examples/can_model.json --rtw can_model.rtw", "three blocks, their record in can_model.rtw"},
    {"blockhost model - --warnings-as-errors < examples/can_model.json",
     "the model from standard input; a value the module reads differently is an error"},
    {"blockhost model examples/can_model.json --quiet", "only problems and the summary"},
};

constexpr Example SIZES_EXAMPLES[] = {
    {"blockhost sizes 1 0.01 3 [0,1,2] 10", "the sizes of a block in transmit mode 3"},
    {"blockhost sizes 1 0.01 -1 [] 10", "a negative number is a parameter too"},
    {"blockhost sizes", "no parameters: the block stops at its parameter count"},
    {"blockhost sizes --flag 3", "a call with FLAG 3, which the module refuses, ending the call"},
};

// The model file's form, each line as it stands.
constexpr const char* MODEL_FILE_LINES[] = {
    R"(  {"name": "can_model",)",
    R"(   "blocks": [{"name": "tx_queued", "module": 1, "sampleTime": 0.01, "txMode": 3,)",
    R"(               "buffers": [0, 1, 2], "fifoQueueLength": 10, "input": "standard"},)",
    R"(              {"name": "tx_direct", "txMode": 1, "buffers": [3], "input": "extended"}]})",
};

constexpr const char* MODEL_FILE_TEXT =
    "\"input\" takes the same source names as 'blockhost run --input'. Each key is given once, written as "
    "here, letter case and all. A model without \"name\" is named after its file; FILE - reads the model "
    "from standard input, and a model read there without \"name\" is named \"stdin\".";

std::string modelFileBounds() {
    return "A model file holds at most " + sizeText(MODEL_FILE_BOUND) +
           " unless --max-model-size says otherwise, and nests at most " + std::to_string(MODEL_FILE_MAX_NESTING) +
           " levels deep. It is read as a stream: blockhost keeps the blocks' settings, not the file's text.";
}

constexpr const char* SIZES_TEXT =
    "Each PARAM is a dialog parameter, in order Module SampleTime TxMode Buffers FifoQueueLength. "
    "Negative numbers are parameters too.";

// --- Laying out the help --------------------------------------------------------------

constexpr size_t NOT_A_TERMINAL_WIDTH = 80;  // help that goes to a file or a pipe, the man page's among it
constexpr size_t NARROWEST_HELP = 40;        // narrower, and an option's description has no room beside it
// Where an option's description starts. help2man takes a description that
// starts on the line after its option for one only from 20 columns in.
constexpr size_t DESCRIPTION_COLUMN = 24;

// COLUMNS when it is a number of columns, else the terminal's width, else 80.
size_t helpWidth() {
    if (const char* columns = std::getenv("COLUMNS")) {
        const std::string_view text = columns;
        size_t width = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
        if (error == std::errc() && end == text.data() + text.size() && width > 0) {
            return std::max(width, NARROWEST_HELP);
        }
    }
    const size_t terminal = terminalColumns();
    return terminal > 0 ? std::max(terminal, NARROWEST_HELP) : NOT_A_TERMINAL_WIDTH;
}

// Help text of a given width: paragraphs wrapped at blanks, two-column
// entries whose second column wraps under itself, and lines kept whole (a
// command line, a line of JSON), in the layout help2man reads as a man page.
class HelpText {
public:
    explicit HelpText(size_t width) : width_(width) {}

    void line(std::string_view text = {}) {
        text_ += text;
        text_ += '\n';
    }

    void paragraph(std::string_view words, size_t indent = 0) { wrap(std::string(indent, ' '), words, indent); }

    // "  term  description", the description from `column`, or from the
    // next line when the term reaches it.
    void entry(std::string_view term, std::string_view description, size_t indent, size_t column) {
        std::string start = std::string(indent, ' ') + std::string(term);
        if (description.empty()) return line(start);
        if (start.size() + 2 > column) {
            line(start);
            start.clear();
        }
        start.resize(column, ' ');
        wrap(std::move(start), description, column);
    }

    void examples(std::span<const Example> examples) {
        line("Examples:");
        for (const Example& example : examples) entry(example.command, example.shows, 2, 6);
    }

    std::string text() && { return std::move(text_); }

private:
    void wrap(std::string current, std::string_view words, size_t hang) {
        bool bare = true;  // no word on the current line yet
        size_t at = 0;
        while (at < words.size()) {
            size_t end = words.find(' ', at);
            if (end == std::string_view::npos) end = words.size();
            const std::string_view word = words.substr(at, end - at);
            at = end + 1;
            if (word.empty()) continue;
            if (!bare && current.size() + 1 + word.size() > width_) {
                line(current);
                current.assign(hang, ' ');
                bare = true;
            }
            if (!bare) current += ' ';
            current += word;
            bare = false;
        }
        line(current);
    }

    size_t width_;
    std::string text_;
};

// The commands in the order the help lists them.
constexpr std::string_view COMMAND_NAMES[] = {"run", "model", "sizes", "help"};
constexpr const char* COMMAND_LIST = "commands: run, model, sizes, help";

std::string commandUsage(std::string_view command) {
    if (command == "run") return "blockhost run [OPTIONS]";
    if (command == "model") return "blockhost model [OPTIONS] FILE";
    if (command == "sizes") return "blockhost sizes [OPTIONS] [PARAM...]";
    if (command == "help") return "blockhost help [--all] [COMMAND]";
    return "blockhost [OPTIONS] COMMAND";
}

// An option's left column: its names and the kind of value it takes.
std::string optionTerm(const CLI::Option& option) {
    if (option.get_positional()) return option.get_name(true);
    std::string term = option.get_name(false, true);
    if (!option.get_type_name().empty() && option.get_expected_min() > 0) term += " " + option.get_type_name();
    return term;
}

void optionEntries(HelpText& help, const CLI::App& command, size_t indent) {
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional()) continue;
        help.entry(optionTerm(*option), option->get_description(), indent, DESCRIPTION_COLUMN + indent - 2);
    }
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) continue;
        help.entry(optionTerm(*option), option->get_description(), indent, DESCRIPTION_COLUMN + indent - 2);
    }
}

void exitStatusEntries(HelpText& help) {
    help.line("Exit status:");
    for (size_t i = 0; i < EXIT_STATUS_COUNT; ++i) {
        help.entry(std::to_string(EXIT_STATUS_MEANINGS[i].status), EXIT_STATUS_MEANINGS[i].meaning, 2, 5);
    }
}

void usageLines(HelpText& help, bool everyCommand) {
    help.line("Usage: " + commandUsage(""));
    if (!everyCommand) return;
    for (const std::string_view command : COMMAND_NAMES) help.line("  or:  " + commandUsage(command));
}

// The program's help: what it is, its commands and its own options; with
// every, also the rules of every command and each one's options (the man
// page is made of that).
std::string programHelp(const CLI::App& app, bool every, size_t width) {
    HelpText help(width);
    usageLines(help, true);
    help.line();
    help.paragraph(DESCRIPTION);
    help.line();
    help.line("Commands:");
    for (const std::string_view name : COMMAND_NAMES) {
        help.entry(name, app.get_subcommand(std::string(name))->get_description(), 2, DESCRIPTION_COLUMN);
    }
    help.line();
    help.line("Options:");
    optionEntries(help, app, 2);
    help.line();
    help.paragraph(COMMON_TEXT);
    help.line();
    if (every) {
        for (const char* text : {NUMBERS_TEXT, VECTORS_TEXT, PROBLEMS_TEXT, JSON_TEXT, WIDTH_TEXT}) {
            help.paragraph(text);
            help.line();
        }
    }
    help.paragraph(MODULE_TEXT);
    help.line();
    if (every) {
        // Each command a subsection: its usage and a colon, then indented lines.
        for (const std::string_view name : COMMAND_NAMES) {
            const CLI::App& command = *app.get_subcommand(std::string(name));
            help.line(commandUsage(name) + ":");
            help.paragraph(command.get_description(), 2);
            optionEntries(help, command, 4);
            help.line();
        }
    }
    help.examples(MAIN_EXAMPLES);
    return std::move(help).text();
}

// A command's help: its usage, options and examples, and the rules its
// values follow.
std::string commandHelp(const CLI::App& command, size_t width) {
    const std::string name = command.get_name();
    HelpText help(width);
    help.line("Usage: " + commandUsage(name));
    help.line();
    help.paragraph(command.get_description());
    help.line();
    if (name == "model" || name == "help") {
        help.line("Arguments:");
        for (const CLI::Option* option : command.get_options()) {
            if (option->get_positional())
                help.entry(optionTerm(*option), option->get_description(), 2, DESCRIPTION_COLUMN);
        }
        help.line();
    }
    help.line("Options:");
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional())
            help.entry(optionTerm(*option), option->get_description(), 2, DESCRIPTION_COLUMN);
    }
    help.line();
    if (name == "help") return std::move(help).text();
    if (name == "model") {
        help.paragraph("Model file (JSON); keys left out take the defaults of 'blockhost run':");
        for (const char* line : MODEL_FILE_LINES) help.line(line);
        help.paragraph(MODEL_FILE_TEXT);
        help.paragraph(modelFileBounds());
        help.line();
    }
    if (name == "sizes") {
        help.paragraph(SIZES_TEXT);
        help.line();
    }
    help.examples(name == "run"     ? std::span<const Example>(RUN_EXAMPLES)
                  : name == "model" ? std::span<const Example>(MODEL_EXAMPLES)
                                    : std::span<const Example>(SIZES_EXAMPLES));
    help.line();
    for (const char* text : {NUMBERS_TEXT, VECTORS_TEXT}) {
        help.paragraph(text);
        help.line();
    }
    if (name != "sizes") {
        for (const char* text : {PROBLEMS_TEXT, JSON_TEXT}) {
            help.paragraph(text);
            help.line();
        }
    }
    exitStatusEntries(help);
    help.line();
    help.paragraph(MODULE_TEXT);
    return std::move(help).text();
}

// --- The options -----------------------------------------------------------------------

CLI::Option* addModuleFileOption(CLI::App& command, Options& options) {
    return command
        .add_option("--module-file", options.moduleFile,
                    "module file to load instead of the one blockhost finds (see --version) "
                    "(e.g. --module-file build/" BLOCKHOST_DEFAULT_MODULE ")")
        ->type_name("PATH");
}

CLI::Option* addQuietFlag(CLI::App& command, Options& options, const std::string& example) {
    return command.add_flag("--quiet", options.quiet,
                            "print only the warnings, the errors (a step that ended in one among them) and the "
                            "closing summary; with --json, a document without the blocks' roads and the record "
                            "(e.g. " +
                                example + ")");
}

void addCompactFlag(CLI::App& command, Options& options, CLI::Option* json) {
    command
        .add_flag("--compact", options.compact, "with --json, write the document on one line (e.g. --json --compact)")
        ->needs(json);
}

CLI::Option* addWarningsAsErrorsFlag(CLI::App& command, Options& options, const std::string& example) {
    return command.add_flag("--warnings-as-errors", options.warningsAsErrors,
                            "make every warning an error: a value the module reads differently from what was given "
                            "ends blockhost with exit status 2 before any block runs (e.g. " +
                                example + ")");
}

Diagnostic optionProblem(DiagnosticCode code, const std::string& option, const std::string& message) {
    Diagnostic diagnostic;
    diagnostic.code = code;
    diagnostic.entry = option;
    diagnostic.message = message;
    return diagnostic;
}

// An empty value would otherwise read as the option left out: no record,
// or the module next to blockhost.
void refuseEmptyPath(const CLI::Option* option, const std::string& value) {
    if (value.empty()) {
        refuseValue(DiagnosticCode::EmptyPath, option->get_name(), "an empty path names no file");
    }
}

// A number of bytes, or of KiB, MiB or GiB with the suffix K, M or G.
size_t parseSize(const std::string& text, const std::string& what) {
    const auto refuse = [&](const std::string& why) {
        refuseValue(DiagnosticCode::BadSize, what, quotedForMessage(text) + " " + why);
    };
    size_t i = 0;
    size_t value = 0;
    constexpr size_t largest = std::numeric_limits<size_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<size_t>(text[i] - '0');
        if (value > (largest - digit) / 10) refuse("is larger than any size this system can read");
        value = value * 10 + digit;
    }
    if (i == 0) refuse("is not a size (a number of bytes, or with K, M or G: 512K, 16M, 1G)");
    int shift = 0;
    if (i + 1 == text.size()) {
        switch (text[i]) {
        case 'K':
        case 'k': shift = 10; break;
        case 'M':
        case 'm': shift = 20; break;
        case 'G':
        case 'g': shift = 30; break;
        default: refuse("is not a size (a number of bytes, or with K, M or G: 512K, 16M, 1G)");
        }
    } else if (i != text.size()) {
        refuse("is not a size (a number of bytes, or with K, M or G: 512K, 16M, 1G)");
    }
    if (value > (largest >> shift)) refuse("is larger than any size this system can read");
    if (value == 0) refuse("holds no model; a model file has at least one byte");
    return value << shift;
}

// The option texts, kept until CLI11 is done and then read as values.
struct OptionTexts {
    std::string module;
    std::string sampleTime;
    std::string txMode;
    std::string buffers;
    std::string fifoQueueLength;
    std::string input;
    std::string name;
    std::string flag;
    std::string nlhs;
    std::string modelBound;
};

// The checks of one command's options, run in the order the options were
// given; each problem is noted, and the next option checked all the same.
class OptionChecks {
public:
    explicit OptionChecks(const CLI::App& command) : command_(command) {}

    void add(const CLI::Option* option, std::function<void()> check) {
        checks_.push_back(Check{option, std::move(check)});
    }

    void run(DiagnosticList& errors) {
        const std::vector<CLI::Option*>& order = command_.parse_order();
        const auto firstUse = [&](const CLI::Option* option) {
            return std::find(order.begin(), order.end(), option) - order.begin();
        };
        std::stable_sort(checks_.begin(), checks_.end(),
                         [&](const Check& a, const Check& b) { return firstUse(a.option) < firstUse(b.option); });
        for (const Check& check : checks_) {
            if (check.option->count() == 0) continue;  // the default, good as it is
            try {
                check.run();
            } catch (const InputError& error) {
                errors.add(error.diagnostic());
            }
        }
    }

private:
    struct Check {
        const CLI::Option* option;
        std::function<void()> run;
    };

    const CLI::App& command_;
    std::vector<Check> checks_;
};

// --- Reading the words of the line ----------------------------------------------------

Diagnostic usageProblem(const std::string& entry, const std::string& message,
                        DiagnosticCode code = DiagnosticCode::Usage) {
    return optionProblem(code, entry, message);
}

// A word that names an option, as opposed to a value or an argument: "-1"
// and "-.5" are numbers, and "-" is standard input.
bool looksLikeOption(std::string_view word) {
    if (word.size() < 2 || word[0] != '-') return false;
    const char next = word[1];
    return !(next >= '0' && next <= '9') && next != '.';
}

// "--tx-mode" of "--tx-mode=3".
std::string_view optionNameOf(std::string_view word) {
    return word.substr(0, std::min(word.find('='), word.size()));
}

const CLI::Option* optionNamed(const CLI::App& command, std::string_view name) {
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) continue;
        for (const std::string& shortName : option->get_snames()) {
            if (name == "-" + shortName) return option;
        }
        for (const std::string& longName : option->get_lnames()) {
            if (name == "--" + longName) return option;
        }
    }
    return nullptr;
}

std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& longName : option->get_lnames()) names.push_back("--" + longName);
    }
    return names;
}

// "; did you mean --tx-mode?", or the commands that do take the option.
std::string unknownOptionTail(const CLI::App& app, const CLI::App* command, std::string_view name) {
    const std::vector<std::string> names = optionNames(command != nullptr ? *command : app);
    const std::vector<std::string_view> candidates(names.begin(), names.end());
    std::string tail = didYouMean(name, candidates);
    if (!tail.empty()) return tail;
    std::vector<std::string> takers;
    for (const std::string_view other : COMMAND_NAMES) {
        const CLI::App* taker = app.get_subcommand(std::string(other));
        if (taker != command && optionNamed(*taker, name) != nullptr) takers.emplace_back(other);
    }
    if (takers.empty()) return {};
    std::string list;
    for (size_t i = 0; i < takers.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == takers.size() ? " and " : ", ") + takers[i];
    }
    if (command == nullptr) {
        return "; it is an option of " + list + ", written after the command (blockhost " + takers[0] + " " +
               std::string(name) + ")";
    }
    return "; it is an option of " + list;
}

// The mistakes of a command's words that CLI11 would refuse, each in
// blockhost's words: an unknown option, an argument the command does not
// take, an option without its value or with a value it does not take, an
// option given twice. sizes takes what it does not know as its parameters
// and names unknown options there.
DiagnosticList commandWordProblems(const CLI::App& app, const CLI::App& command,
                                   const std::vector<std::string_view>& words) {
    const std::string name = command.get_name();
    const size_t arguments = name == "model" || name == "help" ? 1 : 0;  // positionals taken
    DiagnosticList problems;
    std::vector<const CLI::Option*> given;
    size_t positionals = 0;
    bool optionsEnd = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (!optionsEnd && word == "--") {
            optionsEnd = true;
            continue;
        }
        if (optionsEnd || !looksLikeOption(word)) {
            if (name == "sizes") continue;
            if (++positionals > arguments) {
                problems.add(usageProblem(
                    name,
                    "unexpected argument " + quotedForMessage(word) + " (" + name +
                        (arguments == 0 ? " takes options only)"
                                        : " takes one " + std::string(name == "model" ? "FILE" : "COMMAND") + ")")));
            }
            continue;
        }
        const std::string_view optionName = optionNameOf(word);
        const bool valueAttached = optionName.size() < word.size();
        const CLI::Option* option = optionNamed(command, optionName);
        if (option == nullptr) {
            if (name == "sizes") continue;
            problems.add(usageProblem(
                name, "unknown option " + quotedForMessage(optionName) + unknownOptionTail(app, &command, optionName)));
            // What follows is most likely its value, and no argument of the command.
            if (!valueAttached && i + 1 < words.size() && !looksLikeOption(words[i + 1])) ++i;
            continue;
        }
        const std::string optionText = std::string(optionName);
        if (option == command.get_help_ptr()) continue;  // the help is shown, whatever else the line says
        if (std::count(given.begin(), given.end(), option) == 1 && option->get_expected_min() > 0) {
            problems.add(usageProblem(option->get_name(), "given twice; give it once"));
        }
        given.push_back(option);
        if (option->get_expected_min() == 0) {
            if (valueAttached) {
                problems.add(usageProblem(option->get_name(), "takes no value, as in " + quotedForMessage(word)));
            }
            continue;
        }
        const std::string form = option->get_name() + " " + option->get_type_name();
        if (valueAttached) {
            if (word.size() == optionName.size() + 1) {
                problems.add(usageProblem(option->get_name(), "no value given after '=' (" + form + ")"));
            }
            continue;
        }
        if (i + 1 == words.size()) {
            problems.add(usageProblem(option->get_name(), "no value given (" + form + ")"));
            continue;
        }
        const std::string_view value = words[++i];
        if (looksLikeOption(value) && optionNamed(command, optionNameOf(value)) != nullptr) {
            problems.add(usageProblem(
                option->get_name(), "no value given before the option " + quotedForMessage(value) + " (" + form + ")"));
            --i;
        }
    }
    return problems;
}

// The help a `help` command or --help asks for, else nothing; unknown
// commands named are problems.
std::optional<std::string> helpAskedFor(const CLI::App& app, const std::string& topic, bool all,
                                        DiagnosticList& problems) {
    if (topic.empty()) return programHelp(app, all, helpWidth());
    if (std::find(std::begin(COMMAND_NAMES), std::end(COMMAND_NAMES), topic) != std::end(COMMAND_NAMES)) {
        return commandHelp(*app.get_subcommand(topic), helpWidth());
    }
    problems.add(usageProblem(
        "help",
        "unknown command " + quotedForMessage(topic) + " (" + COMMAND_LIST + ")" + didYouMean(topic, COMMAND_NAMES),
        DiagnosticCode::UnknownCommand));
    return std::nullopt;
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const argv[], std::ostream& out) {
    Options options;
    OptionTexts texts;

    CLI::App app{DESCRIPTION, "blockhost"};
    // The options are spelt --name on every system, so an argument such as
    // /tmp/model.json is a path on Windows too (its subcommands inherit this).
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    // An option given twice is named as a mistake (commandWordProblems), not
    // refused by CLI11 in its own words.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("-h,--help",
                      "print this help and exit; 'blockhost COMMAND --help' shows a command's (e.g. "
                      "blockhost --help)");
    const char* program = argc > 0 ? argv[0] : nullptr;
    app.set_version_flag(
        "--version", [program] { return versionText(program); },
        "print the version and the module file blockhost loads without --module-file (e.g. blockhost --version)");

    CLI::App* run = app.add_subcommand("run",
                                       "one block's whole road as a host takes it: registration, input data "
                                       "type, default data type, sample time, a simulation step, "
                                       "termination and code generation");
    CLI::App* model = app.add_subcommand("model",
                                         "several blocks from a model file through one shared data-type "
                                         "registry and one code-generation record, as in a real model");
    CLI::App* sizes = app.add_subcommand("sizes",
                                         "the command-line sizes query: the module's registration call with "
                                         "the dialog parameters PARAM given in order (Module SampleTime TxMode "
                                         "Buffers FifoQueueLength, e.g. 1 0.01 3 [0,1,2] 10), and the 38 sizes "
                                         "it returns");
    CLI::App* help = app.add_subcommand("help",
                                        "the help of COMMAND, the same as 'blockhost COMMAND --help'; without "
                                        "COMMAND this help, and with --all every command's options too");
    for (CLI::App* command : {run, model, sizes, help}) {
        command->set_help_flag("-h,--help",
                               "print this help and exit (e.g. blockhost " + command->get_name() + " --help)");
    }

    // The parameters are taken as extras, untouched: CLI11 would split a
    // bracketed vector into items of its own.
    sizes->allow_extras();
    const CLI::Option* flag = sizes
                                  ->add_option("--flag", texts.flag,
                                               "FLAG of the call: 0, the default, is the registration call, and "
                                               "the module refuses any other (e.g. --flag 3)")
                                  ->type_name("N");
    const CLI::Option* nlhs = sizes
                                  ->add_option("--nlhs", texts.nlhs,
                                               "left-hand count of the call, 0 to " + std::to_string(SIZES_NLHS_MAX) +
                                                   " (default 1; e.g. --nlhs 2)")
                                  ->type_name("N");
    CLI::Option* sizesJson = sizes->add_flag(
        "--json", options.json,
        "print one JSON document for the run, whatever its outcome: the call, the sizes, the module's "
        "message, the warnings and errors (e.g. sizes --json 1 0.01 3 [] 10)");
    addCompactFlag(*sizes, options, sizesJson);
    const CLI::Option* sizesModuleFile = addModuleFileOption(*sizes, options);

    const CLI::Option* module = run->add_option("--module", texts.module,
                                                "Module parameter: the CAN module (default 1; e.g. --module 2)")
                                    ->type_name("N");
    const CLI::Option* sampleTime =
        run->add_option("--sample-time", texts.sampleTime,
                        "SampleTime parameter: period, or period and offset, as a vector (default 0.01; e.g. "
                        "--sample-time 0.01,0.005, or --sample-time [0.01,0.005])")
            ->type_name("VECTOR");
    const CLI::Option* txMode = run->add_option("--tx-mode", texts.txMode,
                                                "TxMode parameter: the transmit mode (default 3; e.g. --tx-mode 1)")
                                    ->type_name("N");
    const CLI::Option* buffers =
        run->add_option("--buffers", texts.buffers,
                        "Buffers parameter: message buffers, a vector of numbers the module reads as 32-bit "
                        "integers, may be empty (default [0,1,2]; e.g. --buffers 4,5, or --buffers [4,5], or "
                        "--buffers [] for none)")
            ->type_name("VECTOR");
    const CLI::Option* fifoQueueLength =
        run->add_option(
               "--fifo-queue-length", texts.fifoQueueLength,
               "FifoQueueLength parameter: length of the transmit FIFO queue (default 10; e.g. --fifo-queue-length 16)")
            ->type_name("N");
    const CLI::Option* input =
        run->add_option("--input", texts.input,
                        "what drives the block's input: standard or extended (a CAN message source of that type), "
                        "inherited (a source that leaves the type to the block, which gives its default), "
                        "double (a double signal), unconnected (no source) "
                        "(default standard; e.g. --input extended, or --input inherited)")
            ->type_name("SOURCE");
    const CLI::Option* name = run->add_option(
                                     "--name", texts.name,
                                     "the block's name in the report and the record: not empty, no control characters "
                                     "(default can_tx; e.g. --name tx_left)")
                                  ->type_name("NAME");
    const CLI::Option* runRtw = run->add_option("--rtw", options.rtwFile,
                                                "also write the code-generation record to FILE (e.g. --rtw can_tx.rtw)")
                                    ->type_name("FILE");
    CLI::Option* runJson = run->add_flag(
        "--json", options.json,
        "print one JSON document for the run, whatever its outcome: the road, the record, the summary, "
        "the warnings and errors (e.g. run --json)");
    addCompactFlag(*run, options, runJson);
    addQuietFlag(*run, options, "run --quiet --input double");
    addWarningsAsErrorsFlag(*run, options, "run --warnings-as-errors --tx-mode 3.9");
    const CLI::Option* runModuleFile = addModuleFileOption(*run, options);

    model
        ->add_option("FILE", options.modelFile,
                     "the model file, or - for standard input (e.g. examples/can_model.json)")
        ->required();
    const CLI::Option* modelRtw = model
                                      ->add_option("--rtw", options.rtwFile,
                                                   "also write the model's code-generation record to FILE "
                                                   "(e.g. --rtw can_model.rtw)")
                                      ->type_name("FILE");
    CLI::Option* modelJson = model->add_flag(
        "--json", options.json,
        "print one JSON document for the run, whatever its outcome: the blocks' roads, the record, the "
        "summary, the warnings and errors (e.g. model --json FILE)");
    addCompactFlag(*model, options, modelJson);
    const CLI::Option* modelBound =
        model
            ->add_option("--max-model-size", texts.modelBound,
                         "the largest model file read, in bytes or with K, M or G for KiB, MiB or GiB (default " +
                             sizeText(MODEL_FILE_BOUND) + "; e.g. --max-model-size 4G)")
            ->type_name("SIZE");
    addQuietFlag(*model, options, "model --quiet FILE");
    addWarningsAsErrorsFlag(*model, options, "model --warnings-as-errors FILE");
    const CLI::Option* modelModuleFile = addModuleFileOption(*model, options);

    std::string helpTopic;
    bool helpAll = false;
    help->add_option("COMMAND", helpTopic, "the command whose help is shown (e.g. run)");
    help->add_flag("--all", helpAll, "with no COMMAND, every command's options too (e.g. help --all)");

    ParsedCommandLine parsed;
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i] != nullptr ? argv[i] : "");
    const std::string_view first = words.empty() ? std::string_view() : words[0];
    const auto refused = [&](Diagnostic problem) -> ParsedCommandLine {
        parsed.errors.add(std::move(problem));
        return std::move(parsed);
    };
    if (words.empty()) return refused(usageProblem("", std::string("no command given (") + COMMAND_LIST + ")"));
    if (looksLikeOption(first) && optionNamed(app, optionNameOf(first)) == nullptr) {
        return refused(usageProblem("", "unknown option " + quotedForMessage(optionNameOf(first)) +
                                            unknownOptionTail(app, nullptr, optionNameOf(first))));
    }
    CLI::App* command = nullptr;
    if (!looksLikeOption(first)) {
        if (std::find(std::begin(COMMAND_NAMES), std::end(COMMAND_NAMES), first) == std::end(COMMAND_NAMES)) {
            return refused(usageProblem("",
                                        "unknown command " + quotedForMessage(first) + " (" + COMMAND_LIST + ")" +
                                            didYouMean(first, COMMAND_NAMES),
                                        DiagnosticCode::UnknownCommand));
        }
        command = app.get_subcommand(std::string(first));
        DiagnosticList problems = commandWordProblems(app, *command,
                                                      std::vector<std::string_view>(words.begin() + 1, words.end()));
        if (!problems.empty()) {
            parsed.errors = std::move(problems);
            return parsed;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        parsed.exitStatus = EXIT_ROAD_COMPLETE;
        return parsed;
    } catch (const CLI::CallForHelp&) {
        out << (command != nullptr ? commandHelp(*command, helpWidth()) : programHelp(app, false, helpWidth()));
        parsed.exitStatus = EXIT_ROAD_COMPLETE;
        return parsed;
    } catch (const CLI::RequiredError&) {
        // The one required argument (the command is there, else the line
        // was refused above).
        return refused(usageProblem("model", "no FILE given (the model file, or - for standard input)"));
    } catch (const CLI::RequiresError&) {
        return refused(usageProblem("--compact", "only with --json, whose document it lays out"));
    } catch (const CLI::ParseError& error) {
        // Nothing else should reach here: every other mistake is named above.
        return refused(usageProblem("", "the command line is not understood (" + printableText(error.what()) + ")"));
    }

    if (help->parsed()) {
        if (std::optional<std::string> text = helpAskedFor(app, helpTopic, helpAll, parsed.errors)) {
            out << *text;
            parsed.exitStatus = EXIT_ROAD_COMPLETE;
        }
        return parsed;
    }

    // Whole numbers the module reads differently are named where they were given.
    const auto warnIfReadDifferently = [&](const char* option, const std::string& parameter, double value) {
        if (std::optional<Diagnostic> warning = readDifferentlyWarning(parameter, value)) {
            warning->entry = option;
            options.warnings.add(std::move(*warning));
        }
    };
    BlockSettings& block = options.block;
    if (sizes->parsed()) {
        options.command = Command::Sizes;
        OptionChecks checks(*sizes);
        checks.add(flag, [&] { options.flag = parseNumber(texts.flag, "--flag"); });
        checks.add(nlhs, [&] {
            options.nlhs = parseInt32(texts.nlhs, "--nlhs");
            if (options.nlhs < 0) {
                refuseValue(
                    DiagnosticCode::NegativeCount, "--nlhs",
                    quotedForMessage(texts.nlhs) + " is negative; a sizes query has a left-hand count of 0 or more");
            }
            if (options.nlhs > SIZES_NLHS_MAX) {
                refuseValue(DiagnosticCode::CountTooLarge, "--nlhs",
                            quotedForMessage(texts.nlhs) + " is above " + std::to_string(SIZES_NLHS_MAX) +
                                ", the most left-hand values blockhost passes");
            }
        });
        checks.add(sizesModuleFile, [&] { refuseEmptyPath(sizesModuleFile, options.moduleFile); });
        checks.run(parsed.errors);
        options.sizesParamTexts = sizes->remaining();
        for (size_t i = 0; i < options.sizesParamTexts.size(); ++i) {
            const std::string& text = options.sizesParamTexts[i];
            try {
                options.sizesParams.push_back(parseParameterArray(text, "parameter " + std::to_string(i + 1)));
            } catch (const InputError& error) {
                // Extras are whatever CLI11 did not know, misspelt options too.
                if (text.starts_with("-") && error.diagnostic().code == DiagnosticCode::NotANumber) {
                    std::string known;
                    for (const std::string& option : optionNames(*sizes)) {
                        if (option != "--help") known += (known.empty() ? "" : ", ") + option;
                    }
                    parsed.errors.add(optionProblem(DiagnosticCode::UnknownSizesOption, "sizes",
                                                    "unknown option " + quotedForMessage(optionNameOf(text)) +
                                                        " (sizes takes " + known + ")" +
                                                        unknownOptionTail(app, sizes, optionNameOf(text))));
                } else {
                    parsed.errors.add(error.diagnostic());
                }
            }
        }
    } else if (run->parsed()) {
        options.command = Command::Run;
        OptionChecks checks(*run);
        checks.add(module, [&] {
            block.module = parseNumber(texts.module, "--module");
            warnIfReadDifferently("--module", "Module", block.module);
        });
        checks.add(sampleTime, [&] { block.sampleTime = parseNumberList(texts.sampleTime, "--sample-time"); });
        checks.add(txMode, [&] {
            block.txMode = parseNumber(texts.txMode, "--tx-mode");
            warnIfReadDifferently("--tx-mode", "TxMode", block.txMode);
        });
        checks.add(buffers, [&] {
            block.buffers = parseNumberList(texts.buffers, "--buffers");
            for (size_t i = 0; i < block.buffers.size(); ++i) {
                warnIfReadDifferently("--buffers", "Buffers[" + std::to_string(i) + "]", block.buffers[i]);
            }
        });
        checks.add(fifoQueueLength, [&] {
            block.fifoQueueLength = parseNumber(texts.fifoQueueLength, "--fifo-queue-length");
            warnIfReadDifferently("--fifo-queue-length", "FifoQueueLength", block.fifoQueueLength);
        });
        checks.add(input, [&] { block.input = parseInputSource(texts.input, "--input"); });
        checks.add(name, [&] {
            if (std::optional<Diagnostic> problem = nameProblem(texts.name)) {
                problem->entry = "--name";
                throw InputError(std::move(*problem));
            }
            block.name = texts.name;
        });
        checks.add(runRtw, [&] { refuseEmptyPath(runRtw, options.rtwFile); });
        checks.add(runModuleFile, [&] { refuseEmptyPath(runModuleFile, options.moduleFile); });
        checks.run(parsed.errors);
    } else {
        options.command = Command::Model;
        OptionChecks checks(*model);
        checks.add(modelRtw, [&] { refuseEmptyPath(modelRtw, options.rtwFile); });
        checks.add(modelBound, [&] { options.modelBound = parseSize(texts.modelBound, "--max-model-size"); });
        checks.add(modelModuleFile, [&] { refuseEmptyPath(modelModuleFile, options.moduleFile); });
        checks.run(parsed.errors);
    }
    parsed.exitStatus = parsed.errors.empty() ? EXIT_ROAD_COMPLETE : EXIT_BAD_INPUT;
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace blockhost
