// The command line, read once by blockhost's own reader from one table of
// the options. A library's reader stops at the first mistake and words it
// itself, while blockhost names every mistake of the line in its own words;
// with a library's reader behind its own this file was 942 lines at d9cc1b5,
// with its own alone 882 at 2508a52 (wc -l both). Option values are kept as
// text and read by value_text's readers, so that their messages name the
// option and the value the same way as the model file's do, and every number
// is read by one rule. The help is laid out from the same table, wrapped to
// the terminal.
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>
#include <string_view>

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

// --- The table of the options ------------------------------------------------------------

// What the words of a line set: the options, and the help they ask for.
struct Settings {
    Options options;        // run, model, sizes
    std::string helpTopic;  // help: COMMAND
    bool helpAll = false;   // help: --all
};

// Where an option's text goes: into the settings, or refused by an
// InputError that names the option, the row's names. A flag's text is empty.
using Apply = std::function<void(Settings& settings, const std::string& option, const std::string& text)>;

// An option of a command, or one of its arguments (named in capitals, no
// dashes). The help lists a command's rows in the table's order.
struct Row {
    std::string names;        // as the help shows them: "--tx-mode", "-h,--help", "FILE"
    std::string valueName;    // what an option takes (N, VECTOR, PATH, FILE, SIZE, SOURCE, NAME); empty: a flag
    std::string description;  // the help's, with an example
    Apply apply = nullptr;    // none for the help, which is shown whatever else the line says
};

struct CommandRows {
    std::string name;         // as typed; empty for the program's own options
    std::string usage;        // the help's usage line
    std::string description;  // what the command does, for the help
    std::vector<Row> rows;    // its arguments first, then its options
};

// A number of bytes, or of KiB, MiB or GiB with the suffix K, M or G.
size_t parseSize(const std::string& text, const std::string& what) {
    const auto refuse = [&](const char* why) {
        refuseValue(DiagnosticCode::BadSize, what, quotedForMessage(text) + " " + why);
    };
    constexpr const char* NOT_A_SIZE = "is not a size (a number of bytes, or with K, M or G: 512K, 16M, 1G)";
    constexpr const char* TOO_LARGE = "is larger than any size this system can read";
    size_t i = 0;
    size_t value = 0;
    constexpr size_t largest = std::numeric_limits<size_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<size_t>(text[i] - '0');
        if (value > (largest - digit) / 10) refuse(TOO_LARGE);
        value = value * 10 + digit;
    }
    if (i == 0 || text.size() > i + 1) refuse(NOT_A_SIZE);
    int shift = 0;
    if (i < text.size()) {
        switch (text[i]) {
        case 'K':
        case 'k': shift = 10; break;
        case 'M':
        case 'm': shift = 20; break;
        case 'G':
        case 'g': shift = 30; break;
        default: refuse(NOT_A_SIZE);
        }
    }
    if (value > (largest >> shift)) refuse(TOO_LARGE);
    if (value == 0) refuse("holds no model; a model file has at least one byte");
    return value << shift;
}

// A value the module reads differently from what was given is named where
// it was given.
void warnIfReadDifferently(Options& options, const std::string& option, const std::string& parameter, double value) {
    if (std::optional<Diagnostic> warning = readDifferentlyWarning(parameter, value)) {
        warning->entry = option;
        options.warnings.add(std::move(*warning));
    }
}

Apply flag(bool Options::*field) {
    return [field](Settings& settings, const std::string&, const std::string&) { settings.options.*field = true; };
}

// An empty path would otherwise read as the option left out: no record, or
// the module next to blockhost.
Apply path(std::string Options::*field) {
    return [field](Settings& settings, const std::string& option, const std::string& text) {
        if (text.empty()) refuseValue(DiagnosticCode::EmptyPath, option, "an empty path names no file");
        settings.options.*field = text;
    };
}

// A parameter the module reads as a 32-bit integer.
Apply wholeNumber(double BlockSettings::*field, const char* parameter) {
    return [field, parameter](Settings& settings, const std::string& option, const std::string& text) {
        const double value = settings.options.block.*field = parseNumber(text, option);
        warnIfReadDifferently(settings.options, option, parameter, value);
    };
}

Row helpRow(const std::string& command) {
    return {"-h,--help", "", "print this help and exit (e.g. blockhost " + command + " --help)"};
}

Row jsonRow(const std::string& contents) {
    return {"--json", "", "print one JSON document for the run, whatever its outcome: " + contents,
            flag(&Options::json)};
}

Row compactRow() {
    return {"--compact", "", "with --json, write the document on one line (e.g. --json --compact)",
            flag(&Options::compact)};
}

Row quietRow(const std::string& example) {
    return {"--quiet", "",
            "print only the warnings, the errors (a step that ended in one among them) and the closing summary; "
            "with --json, a document without the blocks' roads and the record (e.g. " +
                example + ")",
            flag(&Options::quiet)};
}

Row warningsAsErrorsRow(const std::string& example) {
    return {"--warnings-as-errors", "",
            "make every warning an error: a value the module reads differently from what was given ends blockhost "
            "with exit status 2 before any block runs (e.g. " +
                example + ")",
            flag(&Options::warningsAsErrors)};
}

Row moduleFileRow() {
    return {"--module-file", "PATH",
            "module file to load instead of the one blockhost finds (see --version) (e.g. --module-file "
            "build/" BLOCKHOST_DEFAULT_MODULE ")",
            path(&Options::moduleFile)};
}

// The program's own options: the help and the version are all it shows
// without a command.
const CommandRows& programRows() {
    static const CommandRows program = {
        "",
        "blockhost [OPTIONS] COMMAND",
        DESCRIPTION,
        {{"-h,--help", "",
          "print this help and exit; 'blockhost COMMAND --help' shows a command's (e.g. blockhost --help)"},
         {"--version", "",
          "print the version and the module file blockhost loads without --module-file (e.g. blockhost --version)"}}};
    return program;
}

// The commands, in the order the help lists them.
const std::vector<CommandRows>& commandRows() {
    static const std::vector<CommandRows> commands = {
        {"run",
         "blockhost run [OPTIONS]",
         "one block's whole road as a host takes it: registration, input data type, default data type, sample "
         "time, a simulation step, termination and code generation",
         {helpRow("run"),
          {"--module", "N", "Module parameter: the CAN module (default 1; e.g. --module 2)",
           wholeNumber(&BlockSettings::module, "Module")},
          {"--sample-time", "VECTOR",
           "SampleTime parameter: period, or period and offset, as a vector (default 0.01; e.g. --sample-time "
           "0.01,0.005, or --sample-time [0.01,0.005])",
           [](Settings& settings, const std::string& option, const std::string& text) {
               settings.options.block.sampleTime = parseNumberList(text, option);
           }},
          {"--tx-mode", "N", "TxMode parameter: the transmit mode (default 3; e.g. --tx-mode 1)",
           wholeNumber(&BlockSettings::txMode, "TxMode")},
          {"--buffers", "VECTOR",
           "Buffers parameter: message buffers, a vector of numbers the module reads as 32-bit integers, may be "
           "empty (default [0,1,2]; e.g. --buffers 4,5, or --buffers [4,5], or --buffers [] for none)",
           [](Settings& settings, const std::string& option, const std::string& text) {
               const std::vector<double>& buffers = settings.options.block.buffers = parseNumberList(text, option);
               for (size_t i = 0; i < buffers.size(); ++i) {
                   warnIfReadDifferently(settings.options, option, "Buffers[" + std::to_string(i) + "]", buffers[i]);
               }
           }},
          {"--fifo-queue-length", "N",
           "FifoQueueLength parameter: length of the transmit FIFO queue (default 10; e.g. --fifo-queue-length 16)",
           wholeNumber(&BlockSettings::fifoQueueLength, "FifoQueueLength")},
          {"--input", "SOURCE",
           "what drives the block's input: standard or extended (a CAN message source of that type), inherited (a "
           "source that leaves the type to the block, which gives its default), double (a double signal), "
           "unconnected (no source) (default standard; e.g. --input extended, or --input inherited)",
           [](Settings& settings, const std::string& option, const std::string& text) {
               settings.options.block.input = parseInputSource(text, option);
           }},
          {"--name", "NAME",
           "the block's name in the report and the record: not empty, no control characters (default can_tx; "
           "e.g. --name tx_left)",
           [](Settings& settings, const std::string& option, const std::string& text) {
               if (std::optional<Diagnostic> problem = nameProblem(text)) {
                   problem->entry = option;
                   throw InputError(std::move(*problem));
               }
               settings.options.block.name = text;
           }},
          {"--rtw", "FILE", "also write the code-generation record to FILE (e.g. --rtw can_tx.rtw)",
           path(&Options::rtwFile)},
          jsonRow("the road, the record, the summary, the warnings and errors (e.g. run --json)"),
          compactRow(),
          quietRow("run --quiet --input double"),
          warningsAsErrorsRow("run --warnings-as-errors --tx-mode 3.9"),
          moduleFileRow()}},
        {"model",
         "blockhost model [OPTIONS] FILE",
         "several blocks from a model file through one shared data-type registry and one code-generation record, "
         "as in a real model",
         {{"FILE", "", "the model file, or - for standard input (e.g. examples/can_model.json)",
           [](Settings& settings, const std::string&, const std::string& text) { settings.options.modelFile = text; }},
          helpRow("model"),
          {"--rtw", "FILE", "also write the model's code-generation record to FILE (e.g. --rtw can_model.rtw)",
           path(&Options::rtwFile)},
          jsonRow("the blocks' roads, the record, the summary, the warnings and errors (e.g. model --json FILE)"),
          compactRow(),
          {"--max-model-size", "SIZE",
           "the largest model file read, in bytes or with K, M or G for KiB, MiB or GiB (default " +
               sizeText(MODEL_FILE_BOUND) + "; e.g. --max-model-size 4G)",
           [](Settings& settings, const std::string& option, const std::string& text) {
               settings.options.modelBound = parseSize(text, option);
           }},
          quietRow("model --quiet FILE"),
          warningsAsErrorsRow("model --warnings-as-errors FILE"),
          moduleFileRow()}},
        {"sizes",
         "blockhost sizes [OPTIONS] [PARAM...]",
         "the command-line sizes query: the module's registration call with the dialog parameters PARAM given in "
         "order (Module SampleTime TxMode Buffers FifoQueueLength, e.g. 1 0.01 3 [0,1,2] 10), and the 38 sizes it "
         "returns",
         {helpRow("sizes"),
          {"--flag", "N",
           "FLAG of the call: 0, the default, is the registration call, and the module refuses any other (e.g. "
           "--flag 3)",
           [](Settings& settings, const std::string& option, const std::string& text) {
               settings.options.flag = parseNumber(text, option);
           }},
          {"--nlhs", "N",
           "left-hand count of the call, 0 to " + std::to_string(SIZES_NLHS_MAX) + " (default 1; e.g. --nlhs 2)",
           [](Settings& settings, const std::string& option, const std::string& text) {
               settings.options.nlhs = parseInt32(text, option);
               if (settings.options.nlhs < 0) {
                   refuseValue(
                       DiagnosticCode::NegativeCount, option,
                       quotedForMessage(text) + " is negative; a sizes query has a left-hand count of 0 or more");
               }
               if (settings.options.nlhs > SIZES_NLHS_MAX) {
                   refuseValue(DiagnosticCode::CountTooLarge, option,
                               quotedForMessage(text) + " is above " + std::to_string(SIZES_NLHS_MAX) +
                                   ", the most left-hand values blockhost passes");
               }
           }},
          jsonRow("the call, the sizes, the module's message, the warnings and errors (e.g. sizes --json 1 0.01 3 [] "
                  "10)"),
          compactRow(),
          moduleFileRow()}},
        {"help",
         "blockhost help [--all] [COMMAND]",
         "the help of COMMAND, the same as 'blockhost COMMAND --help'; without COMMAND this help, and with --all "
         "every command's options too",
         {{"COMMAND", "", "the command whose help is shown (e.g. run)",
           [](Settings& settings, const std::string&, const std::string& text) { settings.helpTopic = text; }},
          helpRow("help"),
          {"--all", "", "with no COMMAND, every command's options too (e.g. help --all)",
           [](Settings& settings, const std::string&, const std::string&) { settings.helpAll = true; }}}},
    };
    return commands;
}

// --- Reading the words of the line ------------------------------------------------------

Diagnostic usageProblem(const std::string& entry, const std::string& message,
                        DiagnosticCode code = DiagnosticCode::Usage) {
    return {.code = code, .message = message, .entry = entry};
}

// "run, model, sizes, help"; with last " and ", "run, model and sizes".
std::string joined(const std::vector<std::string_view>& words, const char* last = ", ") {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += std::string(i == 0 ? "" : i + 1 == words.size() ? last : ", ") + std::string(words[i]);
    }
    return text;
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

bool isArgument(const Row& row) {
    return !row.names.starts_with('-');
}

// The row an option's name names ("-h,--help" names -h and --help), or none.
const Row* rowNamed(const CommandRows& command, std::string_view name) {
    for (const Row& row : command.rows) {
        std::string_view names = row.names;
        for (size_t comma; (comma = names.find(',')) != std::string_view::npos; names.remove_prefix(comma + 1)) {
            if (names.substr(0, comma) == name) return &row;
        }
        if (names == name) return &row;
    }
    return nullptr;
}

// A command's options by their long names ("--help" of "-h,--help"), in
// the table's order.
std::vector<std::string_view> longNames(const CommandRows& command) {
    std::vector<std::string_view> names;
    for (const Row& row : command.rows) {
        std::string_view name = row.names;
        name.remove_prefix(name.rfind(',') + 1);  // the last name, or the only one (npos + 1 is 0)
        if (name.starts_with("--")) names.push_back(name);
    }
    return names;
}

const CommandRows* commandNamed(std::string_view name) {
    for (const CommandRows& command : commandRows()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::vector<std::string_view> commandNames() {
    std::vector<std::string_view> names;
    for (const CommandRows& command : commandRows()) names.push_back(command.name);
    return names;
}

// "(commands: run, model, sizes, help)"
std::string commandList() {
    return "(commands: " + joined(commandNames()) + ")";
}

// "unknown command 'rnu' (commands: run, model, sizes, help); did you mean run?"
std::string unknownCommand(std::string_view name) {
    return "unknown command " + quotedForMessage(name) + " " + commandList() + didYouMean(name, commandNames());
}

// "unknown option '--tx-mod'", then known when given, then "; did you mean
// --tx-mode?" or else the commands that do take the option; command is none
// for the program's own options.
std::string unknownOption(const CommandRows* command, std::string_view name, const std::string& known = "") {
    const std::string message = "unknown option " + quotedForMessage(name) + known;
    const std::string guess = didYouMean(name, longNames(command != nullptr ? *command : programRows()));
    if (!guess.empty()) return message + guess;
    std::vector<std::string_view> takers;
    for (const CommandRows& other : commandRows()) {
        if (&other != command && rowNamed(other, name) != nullptr) takers.push_back(other.name);
    }
    if (takers.empty()) return message;
    const std::string taken = message + "; it is an option of " + joined(takers, " and ");
    if (command != nullptr) return taken;
    return taken + ", written after the command (blockhost " + std::string(takers[0]) + " " + std::string(name) + ")";
}

// A command's words as read: their mistakes, and what they give.
struct Reading {
    struct Given {
        const Row* row;    // the option or argument
        std::string text;  // its value as typed; empty for a flag
    };
    DiagnosticList problems;                // each mistake of the words, in their order
    std::vector<Given> given;               // options and arguments with their texts, in the line's order
    std::vector<std::string> parameters;    // sizes: every word it does not know, in order
    size_t parametersBeforeEnd = SIZE_MAX;  // of them, how many came before "--" and may be misspelt options
    bool help = false;                      // --help or -h among the words

    bool gave(std::string_view names) const {
        return std::any_of(given.begin(), given.end(), [&](const Given& g) { return g.row->names == names; });
    }
};

// Reads a command's words once, naming each mistake in blockhost's words:
// an unknown option, an argument the command does not take, an option
// without its value or with a value it does not take, an option given
// twice. sizes takes the words it does not know as its parameters.
Reading readWords(const CommandRows& command, std::span<const std::string_view> words) {
    const bool takesParameters = command.name == "sizes";
    const auto argument = std::find_if(command.rows.begin(), command.rows.end(), isArgument);
    Reading reading;
    bool optionsEnd = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (!optionsEnd && word == "--") {
            optionsEnd = true;
            reading.parametersBeforeEnd = reading.parameters.size();
            continue;
        }
        if (optionsEnd || !looksLikeOption(word)) {
            if (takesParameters) {
                reading.parameters.emplace_back(word);
            } else if (argument != command.rows.end() && !reading.gave(argument->names)) {
                reading.given.push_back({&*argument, std::string(word)});
            } else {
                reading.problems.add(usageProblem(
                    command.name, "unexpected argument " + quotedForMessage(word) + " (" + command.name +
                                      (argument == command.rows.end() ? " takes options only)"
                                                                      : " takes one " + argument->names + ")")));
            }
            continue;
        }
        const std::string_view name = optionNameOf(word);
        const bool valueAttached = name.size() < word.size();
        const Row* row = rowNamed(command, name);
        if (row == nullptr && takesParameters) {
            reading.parameters.emplace_back(word);
        } else if (row == nullptr) {
            reading.problems.add(usageProblem(command.name, unknownOption(&command, name)));
            // What follows is most likely its value, and no argument of the command.
            if (!valueAttached && i + 1 < words.size() && !looksLikeOption(words[i + 1])) ++i;
        } else if (row->apply == nullptr) {
            reading.help = true;
        } else if (row->valueName.empty()) {
            if (valueAttached) {
                reading.problems.add(usageProblem(row->names, "takes no value, as in " + quotedForMessage(word)));
            }
            reading.given.push_back({row, ""});
        } else {
            const std::string form = " (" + row->names + " " + row->valueName + ")";
            if (std::count_if(reading.given.begin(), reading.given.end(),
                              [&](const Reading::Given& g) { return g.row == row; }) == 1) {
                reading.problems.add(usageProblem(row->names, "given twice; give it once"));
            }
            std::string text;
            if (valueAttached) {
                text = word.substr(name.size() + 1);
                if (text.empty()) reading.problems.add(usageProblem(row->names, "no value given after '='" + form));
            } else if (i + 1 == words.size()) {
                reading.problems.add(usageProblem(row->names, "no value given" + form));
            } else if (looksLikeOption(words[i + 1]) && rowNamed(command, optionNameOf(words[i + 1])) != nullptr) {
                reading.problems.add(usageProblem(
                    row->names, "no value given before the option " + quotedForMessage(words[i + 1]) + form));
            } else {
                text = words[++i];
            }
            reading.given.push_back({row, text});
        }
    }
    return reading;
}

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

    // Each a paragraph, followed by a blank line.
    void paragraphs(std::initializer_list<std::string_view> texts) {
        for (const std::string_view words : texts) {
            paragraph(words);
            line();
        }
    }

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

// The help's entries of a command's arguments, or else of its options: the
// names and the value taken, then the description.
void rowEntries(HelpText& help, const CommandRows& command, size_t indent, bool arguments) {
    for (const Row& row : command.rows) {
        if (isArgument(row) != arguments) continue;
        const std::string term = row.valueName.empty() ? row.names : row.names + " " + row.valueName;
        help.entry(term, row.description, indent, DESCRIPTION_COLUMN + indent - 2);
    }
}

// The program's help: what it is, its commands and its own options; with
// every, also the rules of every command and each one's options (the man
// page is made of that).
std::string programHelp(bool every) {
    HelpText help(helpWidth());
    help.line("Usage: " + programRows().usage);
    for (const CommandRows& command : commandRows()) help.line("  or:  " + command.usage);
    help.line();
    help.paragraphs({programRows().description});
    help.line("Commands:");
    for (const CommandRows& command : commandRows()) {
        help.entry(command.name, command.description, 2, DESCRIPTION_COLUMN);
    }
    help.line();
    help.line("Options:");
    rowEntries(help, programRows(), 2, false);
    help.line();
    help.paragraphs({COMMON_TEXT});
    if (every) help.paragraphs({NUMBERS_TEXT, VECTORS_TEXT, PROBLEMS_TEXT, JSON_TEXT, WIDTH_TEXT});
    help.paragraphs({MODULE_TEXT});
    if (every) {
        // Each command a subsection: its usage and a colon, then indented lines.
        for (const CommandRows& command : commandRows()) {
            help.line(command.usage + ":");
            help.paragraph(command.description, 2);
            rowEntries(help, command, 4, true);
            rowEntries(help, command, 4, false);
            help.line();
        }
    }
    help.examples(MAIN_EXAMPLES);
    return std::move(help).text();
}

// A command's help: its usage, options and examples, and the rules its
// values follow.
std::string commandHelp(const CommandRows& command) {
    const std::string& name = command.name;
    HelpText help(helpWidth());
    help.line("Usage: " + command.usage);
    help.line();
    help.paragraphs({command.description});
    if (std::any_of(command.rows.begin(), command.rows.end(), isArgument)) {
        help.line("Arguments:");
        rowEntries(help, command, 2, true);
        help.line();
    }
    help.line("Options:");
    rowEntries(help, command, 2, false);
    help.line();
    if (name == "help") return std::move(help).text();
    if (name == "model") {
        help.paragraph("Model file (JSON); keys left out take the defaults of 'blockhost run':");
        for (const char* line : MODEL_FILE_LINES) help.line(line);
        help.paragraph(MODEL_FILE_TEXT);
        help.paragraph(modelFileBounds());
        help.line();
    }
    if (name == "sizes") help.paragraphs({SIZES_TEXT});
    help.examples(name == "run"     ? std::span<const Example>(RUN_EXAMPLES)
                  : name == "model" ? std::span<const Example>(MODEL_EXAMPLES)
                                    : std::span<const Example>(SIZES_EXAMPLES));
    help.line();
    help.paragraphs({NUMBERS_TEXT, VECTORS_TEXT});
    if (name != "sizes") help.paragraphs({PROBLEMS_TEXT, JSON_TEXT});
    help.line("Exit status:");
    for (size_t i = 0; i < EXIT_STATUS_COUNT; ++i) {
        help.entry(std::to_string(EXIT_STATUS_MEANINGS[i].status), EXIT_STATUS_MEANINGS[i].meaning, 2, 5);
    }
    help.line();
    help.paragraph(MODULE_TEXT);
    return std::move(help).text();
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const argv[], Output& out) {
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i] != nullptr ? argv[i] : "");
    ParsedCommandLine parsed;
    const auto refused = [&](Diagnostic problem) -> ParsedCommandLine {
        parsed.errors.add(std::move(problem));
        return std::move(parsed);
    };
    const auto shown = [&](const std::string& text) -> ParsedCommandLine {
        out << text;
        parsed.exitStatus = EXIT_ROAD_COMPLETE;
        return std::move(parsed);
    };
    if (words.empty()) return refused(usageProblem("", "no command given " + commandList()));

    const std::string_view first = words[0];
    if (looksLikeOption(first)) {
        const std::string_view name = optionNameOf(first);
        if (rowNamed(programRows(), name) == nullptr) {
            return refused(usageProblem("", unknownOption(nullptr, name)));
        }
        // The program's own options come before any command; the version
        // is shown when they ask for it, else the help.
        for (const std::string_view word : words) {
            if (word == "--" || commandNamed(word) != nullptr) break;
            if (optionNameOf(word) == "--version") return shown(versionText(argc > 0 ? argv[0] : nullptr) + "\n");
        }
        return shown(programHelp(false));
    }
    const CommandRows* command = commandNamed(first);
    if (command == nullptr) return refused(usageProblem("", unknownCommand(first), DiagnosticCode::UnknownCommand));

    Reading reading = readWords(*command, std::span(words).subspan(1));
    if (!reading.problems.empty()) {
        parsed.errors = std::move(reading.problems);
        return parsed;
    }
    if (reading.help) return shown(commandHelp(*command));
    if (command->name == "model" && !reading.gave("FILE")) {
        return refused(usageProblem("model", "no FILE given (the model file, or - for standard input)"));
    }
    if (reading.gave("--compact") && !reading.gave("--json")) {
        return refused(usageProblem("--compact", "only with --json, whose document it lays out"));
    }
    // Each option's value is checked in the order given; every problem is
    // noted, and the next option checked all the same.
    Settings settings;
    for (const Reading::Given& given : reading.given) {
        try {
            given.row->apply(settings, given.row->names, given.text);
        } catch (const InputError& error) {
            parsed.errors.add(error.diagnostic());
        }
    }
    if (command->name == "help") {
        if (settings.helpTopic.empty()) return shown(programHelp(settings.helpAll));
        if (const CommandRows* topic = commandNamed(settings.helpTopic)) return shown(commandHelp(*topic));
        return refused(usageProblem("help", unknownCommand(settings.helpTopic), DiagnosticCode::UnknownCommand));
    }

    Options& options = settings.options;
    for (const Command each : {Command::Run, Command::Model, Command::Sizes}) {
        if (command->name == commandName(each)) options.command = each;
    }
    options.sizesParamTexts = reading.parameters;
    for (size_t i = 0; i < reading.parameters.size(); ++i) {
        const std::string& text = reading.parameters[i];
        try {
            options.sizesParams.push_back(parseParameterArray(text, "parameter " + std::to_string(i + 1)));
        } catch (const InputError& error) {
            // sizes takes what it does not know as parameters, misspelt options too.
            if (i < reading.parametersBeforeEnd && text.starts_with("-") &&
                error.diagnostic().code == DiagnosticCode::NotANumber) {
                std::vector<std::string_view> known = longNames(*command);
                std::erase(known, "--help");
                parsed.errors.add(usageProblem(
                    "sizes", unknownOption(command, optionNameOf(text), " (sizes takes " + joined(known) + ")"),
                    DiagnosticCode::UnknownSizesOption));
            } else {
                parsed.errors.add(error.diagnostic());
            }
        }
    }
    parsed.exitStatus = parsed.errors.empty() ? EXIT_ROAD_COMPLETE : EXIT_BAD_INPUT;
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace blockhost
