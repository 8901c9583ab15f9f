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
void printProblems(const InputProblems& problems, std::ostream& err) {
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

// The record is written while the module file is mapped and after the
// model file is read; neither may be what it replaces.
void refuseRecordOverInput(const Options& options, const std::string& modulePath) {
    if (options.rtwFile.empty()) return;
    const char* input = nullptr;
    if (sameFile(options.rtwFile, modulePath)) input = "module";
    if (options.command == Command::Model) {
        std::string modelPath = options.modelFile;
#ifndef _WIN32
        // Standard input may be a file too: `model - < model.json`.
        if (modelPath == STANDARD_INPUT_PATH) modelPath = "/dev/stdin";
#endif
        if (modelPath != STANDARD_INPUT_PATH && sameFile(options.rtwFile, modelPath)) input = "model";
    }
    if (input != nullptr) {
        Diagnostic diagnostic;
        diagnostic.code = DiagnosticCode::RecordIsInput;
        diagnostic.entry = "--rtw";
        diagnostic.message = options.rtwFile + " is the " + input + " file; the record may not replace an input";
        throw InputError(std::move(diagnostic));
    }
}

int runCommand(const Options& options, const Model* model, const char* argv0, std::ostream& out, std::ostream& err) {
    const std::string path = options.moduleFile.empty() ? defaultModulePath(argv0) : options.moduleFile;
    refuseRecordOverInput(options, path);
    std::string error;
    const std::unique_ptr<simhost::LoadedModule> module = simhost::LoadedModule::open(path, error);
    if (!module) {
        err << "blockhost: cannot load the module file " << path << ": " << error << '\n';
        return EXIT_MODULE_UNLOADABLE;
    }
    switch (options.command) {
    case Command::Sizes: return runSizesCommand(*module, options, out);
    case Command::Run: return runRoadCommand(*module, options, out);
    case Command::Model: return runModelCommand(*module, options, *model, out);
    }
    return EXIT_BAD_INPUT;
}

// The command line and the model file are read whole, and every problem of
// both named, before the module is touched, so that bad input is reported
// as such even when the module is missing too.
int runProgram(int argc, const char* const argv[], std::istream& in, std::ostream& out, std::ostream& err) {
    InputProblems problems;
    try {
        ParsedCommandLine parsed = parseCommandLine(argc, argv, out);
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
int checkedOutput(int status, std::ostream& out, std::ostream& err) {
    out.flush();
    if (!out) {
        err << "blockhost: cannot write to standard output; the report is lost\n";
        status = EXIT_OUTPUT_LOST;
    }
    err.flush();
    if (!err) status = EXIT_OUTPUT_LOST;
    return status;
}

}  // namespace

int runBlockhost(int argc, const char* const argv[], std::istream& in, std::ostream& out, std::ostream& err) {
    return checkedOutput(runProgram(argc, argv, in, out, err), out, err);
}

int runBlockhost(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    return runBlockhost(argc, argv, std::cin, out, err);
}

}  // namespace blockhost
