// The program behind main: the command line, the model file and the module
// loaded, the command run, and the streams checked at the end.
#include "program.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block_settings.h"
#include "commands.h"
#include "exit_status.h"
#include "loaded_files.h"
#include "model_file.h"
#include "module_location.h"
#include "options.h"
#include "record_file.h"
#include "sim_host/mx_array.h"

namespace blockhost {

namespace {

// The files the record may never replace: the inputs by name, and whatever
// the process runs from (the program, the host library, the module).
std::vector<InputFile> filesNotToReplace(const Options& options, const std::string& modulePath) {
    std::vector<InputFile> files{{modulePath, "the module file"}};
    if (options.command == Command::Model) files.push_back({options.modelFile, "the model file"});
    for (const std::string& file : loadedFiles()) files.push_back({file, "a file blockhost has loaded (" + file + ")"});
    return files;
}

int runCommand(const Options& options, const char* argv0, Output& out, Output& err) {
    // The model file is checked before the module is touched, so that bad
    // input is reported as such even when the module is missing too.
    std::optional<Model> model;
    if (options.command == Command::Model) model = loadModelFile(options.modelFile);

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

int runProgram(int argc, const char* const argv[], Output& out, Output& err) {
    try {
        const ParsedCommandLine parsed = parseCommandLine(argc, argv, out.stream(), err.stream());
        if (!parsed.options) return parsed.exitStatus;
        return runCommand(*parsed.options, argc > 0 ? argv[0] : nullptr, out, err);
    } catch (const InputError& error) {
        err << "blockhost: " << error.what() << '\n';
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

int runBlockhost(int argc, const char* const argv[], Output& out, Output& err) {
    return checkedOutput(runProgram(argc, argv, out, err), out, err);
}

int runBlockhost(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    Output outBuffer(streamSink(out), false);
    Output errBuffer(streamSink(err), false);
    return runBlockhost(argc, argv, outBuffer, errBuffer);
}

}  // namespace blockhost
