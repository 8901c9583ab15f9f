// The program behind main: the command line, the model file and the module
// loaded, the command run, and the streams checked at the end.
#include "program.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "diagnostics.h"
#include "exit_status.h"
#include "loaded_files.h"
#include "model_file.h"
#include "module_location.h"
#include "options.h"
#include "outcome.h"
#include "record_file.h"
#include "sim_host/mx_array.h"
#include "value_text.h"

namespace blockhost {

namespace {

// The files the record may never replace: the inputs by name, and whatever
// the process runs from (the program, the host library, the module).
std::vector<InputFile> filesNotToReplace(const Options& options, const std::string& modulePath) {
    std::vector<InputFile> files{{modulePath, "the module file"}};
    if (options.command == Command::Model) {
        std::string modelPath = options.modelFile;
#ifndef _WIN32
        // Standard input may be a file too: `model - < model.json`.
        if (modelPath == STANDARD_INPUT_PATH) modelPath = "/dev/stdin";
#endif
        if (modelPath != STANDARD_INPUT_PATH) files.push_back({modelPath, "the model file"});
    }
    for (const std::string& file : loadedFiles())
        files.push_back({file, "a file blockhost has loaded (" + printablePath(file) + ")"});
    return files;
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

// Whether a command line that could not be read asks for a document (or a
// compact one): any of its words before "--" that is the flag.
bool asksFor(int argc, const char* const argv[], std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i] != nullptr ? argv[i] : "";
        if (word == "--") break;
        if (word == flag) return true;
    }
    return false;
}

std::optional<Command> commandNamed(int argc, const char* const argv[]) {
    const std::string_view word = argc > 1 && argv[1] != nullptr ? argv[1] : "";
    for (const Command command : {Command::Sizes, Command::Run, Command::Model}) {
        if (word == commandName(command)) return command;
    }
    return std::nullopt;
}

// The first bytes of a module file built for the other system: a Windows
// module's "MZ" header, or an ELF file's.
#ifdef _WIN32
constexpr std::string_view OTHER_SYSTEMS_MODULE =
    "\x7f"
    "ELF";
constexpr const char* OTHER_SYSTEMS_HINT =
    " (it is a Linux module, an ELF file; blockhost on Windows loads Windows modules)";
#else
constexpr std::string_view OTHER_SYSTEMS_MODULE = "MZ";
constexpr const char* OTHER_SYSTEMS_HINT = " (it is a Windows module, a DLL; blockhost on Linux loads Linux modules)";
#endif

// Why a module file cannot be loaded, as one message: the path once, the
// system's reason without the path the loader may repeat at its start, and
// a hint when the file is a module for the other system.
std::string unloadableMessage(const std::string& path, std::string reason) {
    for (const std::string& prefix : {path + ": ", absolutePath(path) + ": "}) {
        if (reason.rfind(prefix, 0) == 0) {
            reason.erase(0, prefix.size());
            break;
        }
    }
    std::string message = "cannot load the module file " + printablePath(path) + ": " +
                          printableText(reason, SHOWN_PATH_LENGTH);
    std::ifstream file(path, std::ios::binary);
    char head[4] = {};
    file.read(head, sizeof head);
    if (std::string_view(head, static_cast<size_t>(file.gcount())).starts_with(OTHER_SYSTEMS_MODULE)) {
        message += OTHER_SYSTEMS_HINT;
    }
    return message;
}

// The module loaded, the record's target opened, and the command run. A
// record that goes to standard output has it to itself: the text report
// goes to standard error then.
int runCommand(const Options& options, Model* model, const char* argv0, Outcome& outcome, Output& out, Output& err) {
    const std::string path = options.moduleFile.empty() ? defaultModulePath(argv0) : options.moduleFile;
    outcome.setModuleFile(absolutePath(path));
    std::string error;
    const std::unique_ptr<simhost::LoadedModule> module = simhost::LoadedModule::open(path, error);
    if (!module) {
        outcome.error(Diagnostic{.code = DiagnosticCode::ModuleUnloadable, .message = unloadableMessage(path, error)});
        return EXIT_MODULE_UNLOADABLE;
    }
    // The record's target is decided once the module and what it needs are
    // loaded, so that it can be none of them, and before the first call into
    // the module, so that a target that cannot be written costs no work.
    std::unique_ptr<RecordFile> record;
    if (!options.rtwFile.empty()) {
        record = std::make_unique<RecordFile>(options.rtwFile, filesNotToReplace(options, path), out, err,
                                              options.json);
    }
    Output& report = record && record->toStandardOutput() ? err : out;
    if (&report == &err) outcome.setOutputIsRecord();
    switch (options.command) {
    case Command::Sizes: return runSizesCommand(*module, options, outcome, out);
    case Command::Run: return runRoadCommand(*module, options, record.get(), outcome, report);
    case Command::Model: return runModelCommand(*module, options, *model, record.get(), outcome, report);
    }
    return EXIT_BAD_INPUT;
}

// The command line and the model file are read whole, and every problem of
// both named, before the module is touched, so that bad input is reported
// as such even when the module is missing too.
int runParsed(ParsedCommandLine& parsed, int argc, const char* const argv[], std::istream& in, Outcome& outcome,
              Output& out, Output& err) {
    if (!parsed.options) {
        outcome.inputProblems(parsed.errors, DiagnosticList{});
        return EXIT_BAD_INPUT;
    }
    const Options& options = *parsed.options;
    DiagnosticList errors = parsed.errors;
    DiagnosticList warnings = options.warnings;
    std::optional<Model> model;
    if (options.command == Command::Model) {
        try {
            model = loadModelFile(options.modelFile, in, options.modelBound);
            warnings.append(model->warnings);
        } catch (const InputErrors& problems) {
            errors.append(problems.errors());
            warnings.append(problems.warnings());
        } catch (const InputError& problem) {
            errors.add(problem.diagnostic());
        }
        outcome.setModel(options.modelFile, model ? &*model : nullptr);
    }
    if (options.warningsAsErrors) {
        for (Diagnostic warning : warnings.items()) {
            warning.fromWarning = true;
            errors.add(std::move(warning));
        }
        errors.countOmitted(warnings.omitted());
        warnings = DiagnosticList{};
    }
    outcome.inputProblems(errors, warnings);
    if (!errors.empty()) return EXIT_BAD_INPUT;
    return runCommand(options, model ? &*model : nullptr, argc > 0 ? argv[0] : nullptr, outcome, out, err);
}

}  // namespace

int runBlockhost(int argc, const char* const argv[], std::istream& in, Output& out, Output& err) {
    ParsedCommandLine parsed = parseCommandLine(argc, argv, out);
    // Help and the version are no outcome of a command: no document, and
    // nothing on standard error unless standard output was lost.
    if (!parsed.options && parsed.errors.empty()) return Outcome(out, err, false, false).finish(parsed.exitStatus);
    Outcome outcome(out, err, parsed.options ? parsed.options->json : asksFor(argc, argv, "--json"),
                    parsed.options ? parsed.options->compact : asksFor(argc, argv, "--compact"));
    if (parsed.options) {
        outcome.setCommand(parsed.options->command);
        outcome.setQuiet(parsed.options->quiet);
    } else if (const std::optional<Command> command = commandNamed(argc, argv)) {
        outcome.setCommand(*command);
    }
    int status = EXIT_BAD_INPUT;
    try {
        status = runParsed(parsed, argc, argv, in, outcome, out, err);
    } catch (const InputError& error) {
        outcome.error(error.diagnostic());
        status = EXIT_BAD_INPUT;
    } catch (const OutputError& error) {
        outcome.error(Diagnostic{.code = error.code(), .message = error.what()});
        status = EXIT_OUTPUT_LOST;
    } catch (const std::exception& error) {
        // Nothing the module or the input can do should get here; if it
        // does, say so instead of dying on an uncaught exception.
        outcome.error(
            Diagnostic{.code = DiagnosticCode::ProgramFailed, .message = std::string("cannot go on: ") + error.what()});
        status = EXIT_BAD_INPUT;
    }
    return outcome.finish(status);
}

int runBlockhost(int argc, const char* const argv[], std::istream& in, std::ostream& out, std::ostream& err) {
    Output outBuffer(streamSink(out), false);
    Output errBuffer(streamSink(err), false);
    return runBlockhost(argc, argv, in, outBuffer, errBuffer);
}

}  // namespace blockhost
