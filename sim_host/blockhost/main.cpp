// blockhost: the project's host program for the CAN Transmit block module.
//
// It loads the module file with dlopen (LoadLibrary on Windows), as a host
// does, and never links it in; the host functions the module calls come from
// the sim_host library in this process. See `blockhost --help` for the commands.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "block_settings.h"
#include "commands.h"
#include "exit_status.h"
#include "model_file.h"
#include "module_location.h"
#include "options.h"
#include "record_file.h"
#include "sim_host/mx_array.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int runCommand(const blockhost::Options& options, const char* argv0) {
    // The model file is checked before the module is touched, so that bad
    // input is reported as such even when the module is missing too.
    std::optional<blockhost::Model> model;
    if (options.command == blockhost::Command::Model) model = blockhost::loadModelFile(options.modelFile);

    const std::string path = options.moduleFile.empty() ? blockhost::defaultModulePath(argv0) : options.moduleFile;
    // The record is written while the module file is mapped and after the
    // model file is read; neither may be what it replaces.
    if (!options.rtwFile.empty()) {
        const char* input = nullptr;
        if (blockhost::sameFile(options.rtwFile, path)) input = "module";
        if (options.command == blockhost::Command::Model && blockhost::sameFile(options.rtwFile, options.modelFile)) {
            input = "model";
        }
        if (input != nullptr) {
            throw blockhost::InputError("--rtw: " + options.rtwFile + " is the " + input +
                                        " file; the record may not replace an input");
        }
    }
    std::string error;
    const std::unique_ptr<simhost::LoadedModule> module = simhost::LoadedModule::open(path, error);
    if (!module) {
        std::cerr << "blockhost: cannot load the module file " << path << ": " << error << '\n';
        return blockhost::EXIT_MODULE_UNLOADABLE;
    }
    switch (options.command) {
    case blockhost::Command::Sizes: return blockhost::runSizesCommand(*module, options, std::cout);
    case blockhost::Command::Run: return blockhost::runRoadCommand(*module, options, std::cout);
    case blockhost::Command::Model: return blockhost::runModelCommand(*module, options, *model, std::cout);
    }
    return blockhost::EXIT_BAD_INPUT;
}

int runProgram(int argc, char* argv[]) {
    try {
        const blockhost::ParsedCommandLine parsed = blockhost::parseCommandLine(argc, argv, std::cout, std::cerr);
        if (!parsed.options) return parsed.exitStatus;
        return runCommand(*parsed.options, argc > 0 ? argv[0] : nullptr);
    } catch (const blockhost::InputError& error) {
        std::cerr << "blockhost: " << error.what() << '\n';
        return blockhost::EXIT_BAD_INPUT;
    } catch (const blockhost::OutputError& error) {
        std::cerr << "blockhost: " << error.what() << '\n';
        return blockhost::EXIT_OUTPUT_LOST;
    } catch (const std::exception& error) {
        // Nothing the module or the input can do should get here; if it
        // does, say so instead of dying on an uncaught exception.
        std::cerr << "blockhost: cannot go on: " << error.what() << '\n';
        return blockhost::EXIT_BAD_INPUT;
    }
}

// A report that did not reach standard output, or a message that did not
// reach standard error, is lost output whatever the command ended with:
// a script must not take it for the whole story.
int checkedOutput(int status) {
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "blockhost: cannot write to standard output; the report is lost\n";
        status = blockhost::EXIT_OUTPUT_LOST;
    }
    std::cerr.flush();
    if (!std::cerr) status = blockhost::EXIT_OUTPUT_LOST;
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
    // Reports end their lines with "\n" on every system, so that one set of
    // expected outputs serves both and a script reads the same bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    return checkedOutput(runProgram(argc, argv));
}
