// The program behind main: the command line, the model file and the module
// loaded, the command run, and the streams checked at the end.
#include "program.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "block_settings.h"
#include "commands.h"
#include "diagnostics.h"
#include "exit_status.h"
#include "loaded_files.h"
#include "model_file.h"
#include "module_location.h"
#include "options.h"
#include "record_file.h"
#include "sim_host/mx_array.h"

namespace blockhost {

namespace {

const char* const HELP_HINT = "Run 'blockhost --help' for the commands and their options.\n";

// Everything found wrong with the input before any block runs.
struct InputProblems {
    DiagnosticList errors;
    DiagnosticList warnings;
};

std::string moreText(size_t count, const char* kind) {
    return "blockhost: and " + std::to_string(count) + " more " + kind + (count == 1 ? "" : "s") + "\n";
}

// Errors and warnings on standard error, one line each, together in the
// order of the input; a warning made an error says so as a compiler does.
void printProblems(const InputProblems& problems, Output& err) {
    struct Line {
        const Diagnostic* diagnostic;
        bool warning;
    };
    std::vector<Line> lines;
    for (const Diagnostic& error : problems.errors.items()) lines.push_back(Line{&error, false});
    for (const Diagnostic& warning : problems.warnings.items()) lines.push_back(Line{&warning, true});
    const auto key = [](const Line& line) {
        const Diagnostic& d = *line.diagnostic;
        return std::make_tuple(!d.file.empty(), d.line, d.column);
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) { return key(a) < key(b); });
    bool usage = false;
    for (const Line& line : lines) {
        const Diagnostic& diagnostic = *line.diagnostic;
        err << "blockhost: " << (line.warning ? "warning: " : "") << diagnosticText(diagnostic)
            << (diagnostic.fromWarning ? " [--warnings-as-errors]" : "") << '\n';
        usage = usage || isUsageCode(diagnostic.code);
    }
    if (problems.errors.omitted() > 0) err << moreText(problems.errors.omitted(), "error");
    if (problems.warnings.omitted() > 0) err << moreText(problems.warnings.omitted(), "warning");
    if (usage) err << HELP_HINT;
}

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
    for (const std::string& file : loadedFiles()) files.push_back({file, "a file blockhost has loaded (" + file + ")"});
    return files;
}

int runCommand(const Options& options, const Model* model, const char* argv0, Output& out, Output& err) {
    const std::string path = options.moduleFile.empty() ? defaultModulePath(argv0) : options.moduleFile;
    std::string error;
    const std::unique_ptr<simhost::LoadedModule> module = simhost::LoadedModule::open(path, error);
    if (!module) {
        err << "blockhost: cannot load the module file " << path << ": " << error << '\n';
        return EXIT_MODULE_UNLOADABLE;
    }
    // The record's target is decided once the module and what it needs are
    // loaded, so that it can be none of them, and before the first call into
    // the module, so that a target that cannot be written costs no work.
    std::unique_ptr<RecordFile> record;
    if (!options.rtwFile.empty()) {
        record = std::make_unique<RecordFile>(options.rtwFile, filesNotToReplace(options, path), out, err);
    }
    int status = EXIT_BAD_INPUT;
    switch (options.command) {
    case Command::Sizes: status = runSizesCommand(*module, options, out); break;
    case Command::Run: status = runRoadCommand(*module, options, record.get(), out); break;
    case Command::Model: status = runModelCommand(*module, options, *model, record.get(), out); break;
    }
    // A record that goes to our own standard output or error comes after
    // the whole report.
    if (record) record->writeAfterReport();
    return status;
}

// The command line and the model file are read whole, and every problem of
// both named, before the module is touched, so that bad input is reported
// as such even when the module is missing too.
int runProgram(int argc, const char* const argv[], std::istream& in, Output& out, Output& err) {
    InputProblems problems;
    try {
        ParsedCommandLine parsed = parseCommandLine(argc, argv, out.stream());
        problems.errors = parsed.errors;
        if (!parsed.options) {
            printProblems(problems, err);
            return parsed.errors.empty() ? parsed.exitStatus : EXIT_BAD_INPUT;
        }
        const Options& options = *parsed.options;
        problems.warnings = options.warnings;
        std::optional<Model> model;
        if (options.command == Command::Model) {
            try {
                model = loadModelFile(options.modelFile, in, options.modelBound);
                problems.warnings.append(model->warnings);
            } catch (const InputErrors& errors) {
                problems.errors.append(errors.errors());
                problems.warnings.append(errors.warnings());
            } catch (const InputError& error) {
                problems.errors.add(error.diagnostic());
            }
        }
        if (options.warningsAsErrors) {
            for (Diagnostic warning : problems.warnings.items()) {
                warning.fromWarning = true;
                problems.errors.add(std::move(warning));
            }
            problems.errors.countOmitted(problems.warnings.omitted());
            problems.warnings = DiagnosticList{};
        }
        printProblems(problems, err);
        if (!problems.errors.empty()) return EXIT_BAD_INPUT;
        return runCommand(options, model ? &*model : nullptr, argc > 0 ? argv[0] : nullptr, out, err);
    } catch (const InputError& error) {
        InputProblems refused;
        refused.errors.add(error.diagnostic());
        printProblems(refused, err);
        return EXIT_BAD_INPUT;
    } catch (const OutputError& error) {
        err << "blockhost: " << error.what() << '\n';
        return EXIT_OUTPUT_LOST;
    } catch (const std::exception& error) {
        // Nothing the module or the input can do should get here; if it
        // does, say so instead of dying on an uncaught exception.
        err << "blockhost: cannot go on: " << error.what() << '\n';
        return EXIT_BAD_INPUT;
    }
}

// A report that did not reach standard output, or a message that did not
// reach standard error, is lost output whatever the command ended with:
// a script must not take it for the whole story.
int checkedOutput(int status, Output& out, Output& err) {
    out.flush();
    if (out.lost()) {
        err << "blockhost: cannot write to standard output; the report is lost\n";
        status = EXIT_OUTPUT_LOST;
    }
    err.flush();
    if (err.lost()) status = EXIT_OUTPUT_LOST;
    return status;
}

}  // namespace

int runBlockhost(int argc, const char* const argv[], std::istream& in, Output& out, Output& err) {
    return checkedOutput(runProgram(argc, argv, in, out, err), out, err);
}

int runBlockhost(int argc, const char* const argv[], std::istream& in, std::ostream& out, std::ostream& err) {
    Output outBuffer(streamSink(out), false);
    Output errBuffer(streamSink(err), false);
    return runBlockhost(argc, argv, in, outBuffer, errBuffer);
}

int runBlockhost(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    return runBlockhost(argc, argv, std::cin, out, err);
}

}  // namespace blockhost
