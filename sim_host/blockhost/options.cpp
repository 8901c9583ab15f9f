// The command line, through CLI11. Numeric options are taken as text and
// parsed by block_settings's parsers, so that their messages name the option and
// the value the same way as the model file's do.
#include "options.h"

#include <CLI/CLI.hpp>

#include "exit_status.h"
#include "model_file.h"
#include "module_location.h"

namespace blockhost {

namespace {

constexpr const char* DESCRIPTION =
    "blockhost loads the CAN Transmit block module as a host does (never linked in) and shows what it does:\n"
    "the sizes it declares, the data types it registers and accepts, its sample time and the code-generation\n"
    "record it writes for the target.";

constexpr const char* EXIT_STATUS_TEXT =
    "Exit status:\n"
    "  0  every step of every block ended without an error\n"
    "  1  the block reported an error (shown in the module's words) and its road stopped there,\n"
    "     or the module ended a call with a message\n"
    "  2  bad usage or bad input to blockhost: unknown option, a value that is not a number,\n"
    "     a missing or malformed model file, an unknown input source, an empty path,\n"
    "     a --rtw FILE that cannot be written (with the system's reason) or that is an input:\n"
    "     the module file, the model file or a file blockhost has loaded\n"
    "  3  the module file cannot be loaded\n"
    "  4  output was lost: standard output or standard error could not be written or was closed,\n"
    "     or writing the --rtw record file failed (a file it replaces is then left as it was)\n"
    "\n"
    "The module is the file " BLOCKHOST_DEFAULT_MODULE
    " next to blockhost, or else the one in the installed\n"
    "library folder (" BLOCKHOST_INSTALLED_MODULE_DIR
    " from blockhost's folder), unless --module-file names\n"
    "another; 'blockhost --version' names it.\n";

constexpr const char* MAIN_FOOTER =
    "Examples:\n"
    "  blockhost run                             the example road: transmit mode 3 with three buffers\n"
    "  blockhost run --tx-mode 1 --buffers 4,5 --input extended --rtw can_tx.rtw\n"
    "  blockhost run --input double              the block refuses a double input (exit status 1)\n"
    "  blockhost model examples/can_model.json   three blocks sharing one registry and one record\n"
    "  blockhost sizes 1 0.01 3 [0,1,2] 10       the command-line sizes query with five parameters\n"
    "  blockhost run --help                      a command's options, examples and input formats\n";

constexpr const char* RUN_FOOTER =
    "Examples:\n"
    "  blockhost run\n"
    "      the example road: transmit mode 3 with three buffers, fed by a CAN_MESSAGE_STANDARD source\n"
    "  blockhost run --module 2.7 --sample-time 0.01 --tx-mode 3 --buffers 0,1,2 --fifo-queue-length 10.9 --input standard\n"
    "  blockhost run --input inherited       the host proposes no type; the block's default CAN_MESSAGE_STANDARD is taken\n"
    "  blockhost run --input double          the block refuses a double input; exit status 1\n"
    "  blockhost run --sample-time 0.1,0,0   the block refuses three sample-time numbers; exit status 1\n"
    "  blockhost run --json --rtw can_tx.rtw\n";

constexpr const char* MODEL_FOOTER =
    "Model file (JSON); keys left out take the defaults of 'blockhost run':\n"
    "  {\"name\": \"can_model\",\n"
    "   \"blocks\": [{\"name\": \"tx_queued\", \"module\": 1, \"sampleTime\": 0.01, \"txMode\": 3,\n"
    "               \"buffers\": [0, 1, 2], \"fifoQueueLength\": 10, \"input\": \"standard\"},\n"
    "              {\"name\": \"tx_direct\", \"txMode\": 1, \"buffers\": [3], \"input\": \"extended\"}]}\n"
    "\"input\" takes the same source names as 'blockhost run --input'. Each key is given once.\n"
    "A model without \"name\" is named after its file.\n";

constexpr const char* MODEL_EXAMPLE =
    "Example:\n"
    "  blockhost model examples/can_model.json --rtw can_model.rtw\n";

std::string modelFileBounds() {
    return std::string("A model file holds at most ") + MODEL_FILE_BOUND_TEXT + " and nests at most " +
           std::to_string(MODEL_FILE_MAX_NESTING) + " levels deep.\n";
}

constexpr const char* SIZES_FOOTER =
    "Usage: blockhost sizes [OPTIONS] [PARAM...]\n"
    "Each PARAM is a dialog parameter, in order Module SampleTime TxMode Buffers FifoQueueLength:\n"
    "a number (3), a comma list (0.01,0.005) or a vector ([0 1 2], [0,1,2], []).\n"
    "Negative numbers are parameters too: blockhost sizes 1 0.01 -1 [] 10\n"
    "Examples:\n"
    "  blockhost sizes 1 0.01 3 [0,1,2] 10    the sizes of a block in transmit mode 3\n"
    "  blockhost sizes                        no parameters: the block stops at its parameter count\n"
    "  blockhost sizes --flag 3               the module refuses the flag and ends the call\n";

CLI::Option* addModuleFileOption(CLI::App& command, Options& options) {
    return command
        .add_option("--module-file", options.moduleFile,
                    "module file to load instead of the one blockhost finds (see --version) "
                    "(e.g. --module-file build/" BLOCKHOST_DEFAULT_MODULE ")")
        ->type_name("PATH");
}

// An empty value would otherwise read as the option left out: no record,
// or the module next to blockhost.
void refuseEmptyPath(const CLI::Option* option, const std::string& value) {
    if (option->count() > 0 && value.empty()) throw InputError(option->get_name() + ": an empty path names no file");
}

// The option texts, kept until CLI11 is done and then parsed as values.
struct BlockTexts {
    std::string module = "1";
    std::string sampleTime = "0.01";
    std::string txMode = "3";
    std::string buffers = "0,1,2";
    std::string fifoQueueLength = "10";
    std::string input = "standard";
};

BlockSettings blockOf(const BlockTexts& texts) {
    BlockSettings settings;
    settings.module = parseNumber(texts.module, "--module");
    settings.sampleTime = parseNumberList(texts.sampleTime, "--sample-time");
    settings.txMode = parseNumber(texts.txMode, "--tx-mode");
    settings.buffers = parseInt32List(texts.buffers, "--buffers");
    settings.fifoQueueLength = parseNumber(texts.fifoQueueLength, "--fifo-queue-length");
    settings.input = parseInputSource(texts.input, "--input");
    return settings;
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    Options options;
    BlockTexts blockTexts;
    std::string flagText = "0";
    std::string nlhsText = "1";

    CLI::App app{DESCRIPTION, "blockhost"};
    // The options are spelt --name on every system, so an argument such as
    // /tmp/model.json is a path on Windows too (its subcommands inherit this).
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.footer(std::string(MAIN_FOOTER) + "\n" + EXIT_STATUS_TEXT);
    const char* program = argc > 0 ? argv[0] : nullptr;
    app.set_version_flag(
        "--version", [program] { return versionText(program); },
        "print the version and the module file blockhost loads without --module-file");

    CLI::App* sizes = app.add_subcommand("sizes",
                                         "sizes [PARAM...]: the command-line sizes query, the module's "
                                         "registration call with the dialog parameters PARAM given in order "
                                         "(Module SampleTime TxMode Buffers FifoQueueLength, e.g. "
                                         "1 0.01 3 [0,1,2] 10), and the 38 sizes it returns");
    // The parameters are taken as extras, untouched: CLI11 would split a
    // bracketed vector into items of its own.
    sizes->allow_extras();
    sizes->add_option("--flag", flagText, "FLAG of the call (default 0, the registration call; e.g. --flag 3)")
        ->type_name("N");
    sizes
        ->add_option(
            "--nlhs", nlhsText,
            "left-hand count of the call, 0 to " + std::to_string(SIZES_NLHS_MAX) + " (default 1; e.g. --nlhs 2)")
        ->type_name("N");
    sizes->add_flag("--json", options.json,
                    "print one JSON document instead of text (e.g. sizes --json 1 0.01 3 [] 10)");
    const CLI::Option* sizesModuleFile = addModuleFileOption(*sizes, options);
    sizes->footer(std::string(SIZES_FOOTER) + "\n" + EXIT_STATUS_TEXT);

    CLI::App* run = app.add_subcommand("run",
                                       "one block's whole road as a host takes it: registration, input data "
                                       "type, default data type, sample time, a simulation step, "
                                       "termination and code generation");
    run->add_option("--module", blockTexts.module, "Module parameter: the CAN module (default 1; e.g. --module 2)")
        ->type_name("N");
    run->add_option("--sample-time", blockTexts.sampleTime,
                    "SampleTime parameter: period, or period and offset (default 0.01; e.g. --sample-time 0.01,0.005)")
        ->type_name("T[,OFFSET]");
    run->add_option("--tx-mode", blockTexts.txMode, "TxMode parameter: the transmit mode (default 3; e.g. --tx-mode 1)")
        ->type_name("N");
    run->add_option("--buffers", blockTexts.buffers,
                    "Buffers parameter: message buffers as 32-bit integers, may be empty "
                    "(default 0,1,2; e.g. --buffers 4,5, or --buffers \"\" for none)")
        ->type_name("A,B,...");
    run->add_option(
           "--fifo-queue-length", blockTexts.fifoQueueLength,
           "FifoQueueLength parameter: length of the transmit FIFO queue (default 10; e.g. --fifo-queue-length 16)")
        ->type_name("N");
    run->add_option("--input", blockTexts.input,
                    "what drives the block's input: standard or extended (a CAN message source of that type), "
                    "inherited (a source that leaves the type to the block, which gives its default), "
                    "double (a double signal), unconnected (no source) "
                    "(default standard; e.g. --input extended, or --input inherited)")
        ->type_name("SOURCE");
    const CLI::Option* runRtw = run->add_option("--rtw", options.rtwFile,
                                                "also write the code-generation record to FILE (e.g. --rtw can_tx.rtw)")
                                    ->type_name("FILE");
    run->add_flag("--json", options.json, "print the whole road as one JSON document (e.g. run --json)");
    const CLI::Option* runModuleFile = addModuleFileOption(*run, options);
    run->footer(std::string(RUN_FOOTER) + "\n" + EXIT_STATUS_TEXT);

    CLI::App* model = app.add_subcommand("model",
                                         "several blocks from a model file through one shared data-type "
                                         "registry and one code-generation record, as in a real model");
    model->add_option("FILE", options.modelFile, "the model file (e.g. examples/can_model.json)")->required();
    const CLI::Option* modelRtw = model
                                      ->add_option("--rtw", options.rtwFile,
                                                   "also write the model's code-generation record to FILE "
                                                   "(e.g. --rtw can_model.rtw)")
                                      ->type_name("FILE");
    model->add_flag("--json", options.json,
                    "print the whole model's road as one JSON document (e.g. model --json FILE)");
    const CLI::Option* modelModuleFile = addModuleFileOption(*model, options);
    model->footer(std::string(MODEL_FOOTER) + modelFileBounds() + MODEL_EXAMPLE + "\n" + EXIT_STATUS_TEXT);

    ParsedCommandLine parsed;
    // CLI11 would only say that a command is required.
    const std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-' && first != "sizes" && first != "run" && first != "model") {
        err << "blockhost: unknown command '" << first << "' (commands: sizes, run, model)\n"
            << "Run 'blockhost --help' for the commands and their options.\n";
        parsed.exitStatus = EXIT_BAD_INPUT;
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
        err << "blockhost: " << error.what() << "\nRun 'blockhost --help' for the commands and their options.\n";
        parsed.exitStatus = EXIT_BAD_INPUT;
        return parsed;
    }

    try {
        for (const CLI::Option* option : {runRtw, modelRtw}) refuseEmptyPath(option, options.rtwFile);
        for (const CLI::Option* option : {sizesModuleFile, runModuleFile, modelModuleFile}) {
            refuseEmptyPath(option, options.moduleFile);
        }
        if (sizes->parsed()) {
            options.command = Command::Sizes;
            options.sizesParamTexts = sizes->remaining();
            options.flag = parseNumber(flagText, "--flag");
            options.nlhs = parseInt32(nlhsText, "--nlhs");
            if (options.nlhs < 0) {
                throw InputError("--nlhs: '" + nlhsText +
                                 "' is negative; a sizes query has a left-hand count of 0 or more");
            }
            if (options.nlhs > SIZES_NLHS_MAX) {
                throw InputError("--nlhs: '" + nlhsText + "' is above " + std::to_string(SIZES_NLHS_MAX) +
                                 ", the most left-hand values blockhost passes");
            }
            for (size_t i = 0; i < options.sizesParamTexts.size(); ++i) {
                const std::string& text = options.sizesParamTexts[i];
                try {
                    options.sizesParams.push_back(parseParameterArray(text, "parameter " + std::to_string(i + 1)));
                } catch (const InputError&) {
                    // Extras are whatever CLI11 did not know, misspelt options too.
                    if (text.starts_with("-")) {
                        throw InputError("sizes: unknown option '" + text +
                                         "' (sizes takes --flag, --nlhs, --json, --module-file)");
                    }
                    throw;
                }
            }
        } else if (run->parsed()) {
            options.command = Command::Run;
            options.block = blockOf(blockTexts);
        } else {
            options.command = Command::Model;
        }
    } catch (const InputError& error) {
        err << "blockhost: " << error.what() << '\n';
        parsed.exitStatus = EXIT_BAD_INPUT;
        return parsed;
    }
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace blockhost
