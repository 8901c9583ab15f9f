// The command line, through CLI11. Numeric options are taken as text and
// read by value_text's readers, so that their messages name the option and
// the value the same way as the model file's do, and every number is read by
// one rule.
#include "options.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include <CLI/CLI.hpp>

#include "exit_status.h"
#include "model_file.h"
#include "module_location.h"
#include "value_text.h"

namespace blockhost {

namespace {

constexpr const char* DESCRIPTION =
    "blockhost loads the CAN Transmit block module as a host does (never linked in) and shows what it does:\n"
    "the sizes it declares, the data types it registers and accepts, its sample time and the code-generation\n"
    "record it writes for the target.";

// Where the module comes from, for the main help.
constexpr const char* MODULE_TEXT = "The module is the file " BLOCKHOST_DEFAULT_MODULE
                                    " next to blockhost, or else the one in the installed\n"
                                    "library folder (" BLOCKHOST_INSTALLED_MODULE_DIR
                                    " from blockhost's folder), unless --module-file names\n"
                                    "another; 'blockhost --version' names it.\n";

// "Exit status:" and the table of exit_status.h, each meaning wrapped at
// about 100 columns under its status.
std::string exitStatusText() {
    constexpr size_t WIDTH = 100;
    std::string text = "Exit status:\n";
    for (size_t i = 0; i < EXIT_STATUS_COUNT; ++i) {
        const std::string_view meaning = EXIT_STATUS_MEANINGS[i].meaning;
        std::string line = "  " + std::to_string(EXIT_STATUS_MEANINGS[i].status) + "  ";
        size_t at = 0;
        while (at < meaning.size()) {
            size_t end = meaning.find(' ', at);
            if (end == std::string_view::npos) end = meaning.size();
            const std::string_view word = meaning.substr(at, end - at);
            if (line.size() > 5 && line.size() + 1 + word.size() > WIDTH) {
                text += line + "\n";
                line = "     ";
            } else if (line.size() > 5) {
                line += ' ';
            }
            line += word;
            at = end + 1;
        }
        text += line + "\n";
    }
    return text;
}

constexpr const char* NUMBERS_TEXT =
    "Numbers, in options and model files alike, are read as the nearest double: a number beyond the\n"
    "range of a double (1e309) is refused, and one too small for a double reads as the nearest, 0 or a\n"
    "subnormal (1e-400 is 0). Options also take a leading '+' and the words inf and nan, which JSON has not.\n"
    "The module reads Module, TxMode, FifoQueueLength and each Buffers element as a 32-bit integer:\n"
    "truncated toward zero, saturating at -2147483648 and 2147483647 (infinities too), NaN as 0. A value it\n"
    "reads differently from what was given is named in a warning on standard error ('TxMode 3.9 is read\n"
    "as 3') and shown so in the block's line ('TxMode 3.9 (read as 3)'). Warnings leave the exit status as\n"
    "it is; --warnings-as-errors makes them errors (status 2, before any block runs).\n";

constexpr const char* PROBLEMS_TEXT =
    "Every problem of the command line's values and of a model file is named in one run, in their order,\n"
    "as 'file:line:column: entry: message' (a column counts characters), up to 100 errors and 100\n"
    "warnings and then how many more there are.\n";

// Each example: the command line, and under it what it shows (the form
// help2man makes a man page's examples of).
constexpr const char* MAIN_EXAMPLES =
    "Examples:\n"
    "  blockhost run\n"
    "                        the example road: transmit mode 3 with three buffers\n"
    "  blockhost run --tx-mode 1 --buffers 4,5 --input extended --rtw can_tx.rtw\n"
    "                        transmit mode 1 on an extended source, its record written to can_tx.rtw\n"
    "  blockhost run --input double\n"
    "                        the block refuses a double input (exit status 1)\n"
    "  blockhost model examples/can_model.json\n"
    "                        three blocks sharing one registry and one record\n"
    "  blockhost model - --quiet < examples/can_model.json\n"
    "                        the same model from standard input, only its problems and summary shown\n"
    "  blockhost sizes 1 0.01 3 [0,1,2] 10\n"
    "                        the command-line sizes query with five parameters\n"
    "  blockhost run --help\n"
    "                        a command's options, examples and input formats\n";

constexpr const char* JSON_TEXT =
    "With --json the output is one JSON document for every outcome, exit statuses 2, 3 and 4 too: the\n"
    "road, the record as text and as structure, the summary, and the warnings and errors with their codes,\n"
    "of the shape blockhost-output.schema.json describes (installed beside the example). Problems are also\n"
    "printed on standard error, as without --json.\n";

constexpr const char* RUN_FOOTER =
    "Examples:\n"
    "  blockhost run\n"
    "      the example road: transmit mode 3 with three buffers, fed by a CAN_MESSAGE_STANDARD source\n"
    "  blockhost run --module 2.7 --sample-time 0.01 --tx-mode 3 --buffers 0,1,2 --fifo-queue-length 10.9 --input standard\n"
    "  blockhost run --input inherited       the host proposes no type; the block's default CAN_MESSAGE_STANDARD is taken\n"
    "  blockhost run --input double          the block refuses a double input; exit status 1\n"
    "  blockhost run --sample-time 0.1,0,0   the block refuses three sample-time numbers; exit status 1\n"
    "  blockhost run --json --rtw can_tx.rtw\n"
    "  blockhost run --tx-mode 3.9           warns that the module reads TxMode 3.9 as 3; exit status 0\n"
    "  blockhost run --name tx_left          the block is named tx_left in the report and the record\n"
    "  blockhost run --quiet --input double  only the step that ended in an error and the block's outcome\n";

constexpr const char* MODEL_FOOTER =
    "Model file (JSON); keys left out take the defaults of 'blockhost run':\n"
    "  {\"name\": \"can_model\",\n"
    "   \"blocks\": [{\"name\": \"tx_queued\", \"module\": 1, \"sampleTime\": 0.01, \"txMode\": 3,\n"
    "               \"buffers\": [0, 1, 2], \"fifoQueueLength\": 10, \"input\": \"standard\"},\n"
    "              {\"name\": \"tx_direct\", \"txMode\": 1, \"buffers\": [3], \"input\": \"extended\"}]}\n"
    "\"input\" takes the same source names as 'blockhost run --input'. Each key is given once.\n"
    "A model without \"name\" is named after its file; FILE - reads the model from standard input,\n"
    "and a model read there without \"name\" is named \"stdin\".\n";

constexpr const char* MODEL_EXAMPLE =
    "Examples:\n"
    "  blockhost model examples/can_model.json --rtw can_model.rtw\n"
    "  blockhost model - --warnings-as-errors < examples/can_model.json\n"
    "  blockhost model examples/can_model.json --quiet   only problems and the summary\n";

std::string modelFileBounds() {
    return "A model file holds at most " + sizeText(MODEL_FILE_BOUND) +
           " unless --max-model-size says otherwise, and nests at most " + std::to_string(MODEL_FILE_MAX_NESTING) +
           " levels deep.\nIt is read as a stream: blockhost keeps the blocks' settings, not the file's text.\n";
}

constexpr const char* SIZES_FOOTER =
    "Each PARAM is a dialog parameter, in order Module SampleTime TxMode Buffers FifoQueueLength:\n"
    "a number (3), a comma list (0.01,0.005) or a vector ([0 1 2], [0,1,2], []).\n"
    "Negative numbers are parameters too: blockhost sizes 1 0.01 -1 [] 10\n"
    "Examples:\n"
    "  blockhost sizes 1 0.01 3 [0,1,2] 10    the sizes of a block in transmit mode 3\n"
    "  blockhost sizes                        no parameters: the block stops at its parameter count\n"
    "  blockhost sizes --flag 3               a call with FLAG 3, which the module refuses, ending the call\n";

// Each command's usage with every argument it takes, in the order the
// program's help lists them.
constexpr const char* COMMAND_ORDER[] = {"run", "model", "sizes"};
std::string commandUsage(const std::string& command) {
    if (command == "run") return "blockhost run [OPTIONS]";
    if (command == "model") return "blockhost model [OPTIONS] FILE";
    if (command == "sizes") return "blockhost sizes [OPTIONS] [PARAM...]";
    return "blockhost [OPTIONS] COMMAND";
}

// blockhost's help, laid out to read well at a terminal and as the man page
// help2man makes of it: one usage line per command (the program's "or:"
// lines list them all), a command's block in the program's help a
// subsection (its usage and a colon, then indented lines), each example a
// command line with what it shows under it.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        if (app->get_parent() != nullptr) return "Usage: " + commandUsage(app->get_name()) + "\n";
        std::string text = "Usage: " + commandUsage("") + "\n";
        for (const char* command : COMMAND_ORDER) text += std::string("  or:  ") + commandUsage(command) + "\n";
        return text;
    }

    // A positional is shown by its name alone ("FILE", not "FILE TEXT REQUIRED").
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_positional() ? std::string() : Formatter::make_option_opts(option);
    }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode != CLI::AppFormatMode::All || app->get_parent() != nullptr) {
            return Formatter::make_help(app, name, mode);
        }
        std::string text = make_description(app) + "\n" + make_usage(app, name) + "\n" + NUMBERS_TEXT + "\n" +
                           PROBLEMS_TEXT + "\n" + JSON_TEXT + "\n" + MODULE_TEXT +
                           make_groups(app, CLI::AppFormatMode::Normal) + "\n";
        for (const char* command : COMMAND_ORDER) text += "\n" + commandBlock(*app->get_subcommand(command));
        return text + "\n" + make_footer(app);
    }

private:
    // The command's options two columns in from its description, so that
    // help2man takes each for an option and not for more of the text.
    std::string commandBlock(const CLI::App& command) const {
        std::string text = commandUsage(command.get_name()) + ":\n  " + command.get_description() + "\n";
        for (const CLI::Option* option : command.get_options()) {
            if (option == command.get_help_ptr()) continue;
            text += "  " + make_option(option, option->get_positional());
        }
        return text;
    }
};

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

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const argv[], std::ostream& out) {
    Options options;
    OptionTexts texts;

    CLI::App app{DESCRIPTION, "blockhost"};
    // The options are spelt --name on every system, so an argument such as
    // /tmp/model.json is a path on Windows too (its subcommands inherit this).
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(exitStatusText() + "\n" + MAIN_EXAMPLES);
    const char* program = argc > 0 ? argv[0] : nullptr;
    app.set_version_flag(
        "--version", [program] { return versionText(program); },
        "print the version and the module file blockhost loads without --module-file");

    CLI::App* sizes = app.add_subcommand("sizes",
                                         "the command-line sizes query: the module's registration call with "
                                         "the dialog parameters PARAM given in order (Module SampleTime TxMode "
                                         "Buffers FifoQueueLength, e.g. 1 0.01 3 [0,1,2] 10), and the 38 sizes "
                                         "it returns");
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
    sizes->footer(std::string(SIZES_FOOTER) + "\n" + NUMBERS_TEXT + "\n" + exitStatusText() + "\n" + MODULE_TEXT);

    CLI::App* run = app.add_subcommand("run",
                                       "one block's whole road as a host takes it: registration, input data "
                                       "type, default data type, sample time, a simulation step, "
                                       "termination and code generation");
    const CLI::Option* module = run->add_option("--module", texts.module,
                                                "Module parameter: the CAN module (default 1; e.g. --module 2)")
                                    ->type_name("N");
    const CLI::Option* sampleTime =
        run->add_option(
               "--sample-time", texts.sampleTime,
               "SampleTime parameter: period, or period and offset (default 0.01; e.g. --sample-time 0.01,0.005)")
            ->type_name("T[,OFFSET]");
    const CLI::Option* txMode = run->add_option("--tx-mode", texts.txMode,
                                                "TxMode parameter: the transmit mode (default 3; e.g. --tx-mode 1)")
                                    ->type_name("N");
    const CLI::Option* buffers =
        run->add_option("--buffers", texts.buffers,
                        "Buffers parameter: message buffers, numbers the module reads as 32-bit integers, may be "
                        "empty (default 0,1,2; e.g. --buffers 4,5, or --buffers \"\" for none)")
            ->type_name("A,B,...");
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
    run->footer(std::string(RUN_FOOTER) + "\n" + NUMBERS_TEXT + PROBLEMS_TEXT + JSON_TEXT + "\n" + exitStatusText() +
                "\n" + MODULE_TEXT);

    CLI::App* model = app.add_subcommand("model",
                                         "several blocks from a model file through one shared data-type "
                                         "registry and one code-generation record, as in a real model");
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
    model->footer(std::string(MODEL_FOOTER) + modelFileBounds() + MODEL_EXAMPLE + "\n" + NUMBERS_TEXT + PROBLEMS_TEXT +
                  JSON_TEXT + "\n" + exitStatusText() + "\n" + MODULE_TEXT);

    ParsedCommandLine parsed;
    // CLI11 would only say that a command is required.
    const std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-' && first != "sizes" && first != "run" && first != "model") {
        parsed.errors.add(
            optionProblem(DiagnosticCode::UnknownCommand, "",
                          "unknown command " + quotedForMessage(first) + " (commands: sizes, run, model)"));
        return parsed;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        parsed.exitStatus = EXIT_ROAD_COMPLETE;
        return parsed;
    } catch (const CLI::CallForHelp&) {
        // Without a command, --help documents every command's options.
        out << (app.get_subcommands().empty() ? app.help("", CLI::AppFormatMode::All) : app.help());
        parsed.exitStatus = EXIT_ROAD_COMPLETE;
        return parsed;
    } catch (const CLI::ParseError& error) {
        parsed.errors.add(optionProblem(DiagnosticCode::Usage, "", error.what()));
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
                    parsed.errors.add(optionProblem(DiagnosticCode::UnknownSizesOption, "sizes",
                                                    "unknown option " + quotedForMessage(text) +
                                                        " (sizes takes --flag, --nlhs, --json, --module-file)"));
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
