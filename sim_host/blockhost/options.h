// blockhost's command line: three commands, their options, the help command
// and --help. Option values are checked here, so that every command starts
// from values that are known good and bad input never reaches the module.
// Every problem of the option values is named, not only the first; so is
// every mistake of the words themselves (an unknown option, with the known
// one nearest to it, a missing value, an option given twice), which ends the
// reading before any value is read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "block_settings.h"
#include "command.h"
#include "diagnostics.h"
#include "model_file.h"
#include "output.h"

namespace blockhost {

// The most left-hand values `sizes --nlhs` passes. A host gives the module a
// slot for each value its caller asks for, so blockhost allocates every one
// of them too; a person names each value at a host's command line, and no
// call names more than a few. The module itself takes 0 or 1 and says so.
constexpr int SIZES_NLHS_MAX = 1024;

struct Options {
    Command command = Command::Run;
    std::string moduleFile;                      // --module-file; empty: the module next to blockhost
    bool json = false;                           // --json: one JSON document instead of text
    bool compact = false;                        // --compact: with --json, the document on one line
    std::string rtwFile;                         // --rtw: where the code-generation record goes; empty: nowhere
    BlockSettings block;                         // run: the block's parameters, input source and --name
    std::string modelFile;                       // model: the model file; "-" for standard input
    size_t modelBound = MODEL_FILE_BOUND;        // model: --max-model-size, the largest model file read
    bool warningsAsErrors = false;               // run, model: --warnings-as-errors
    bool quiet = false;                          // run, model: --quiet, only problems and the summary
    DiagnosticList warnings;                     // run: option values the module will read differently
    std::vector<std::string> sizesParamTexts;    // sizes: the dialog parameters as typed
    std::vector<simhost::ArrayPtr> sizesParams;  // sizes: the same as host arrays
    int nlhs = 1;                                // sizes: left-hand count of the call
    double flag = 0;                             // sizes: FLAG of the call
};

struct ParsedCommandLine {
    std::optional<Options> options;  // absent when the program is done (help shown) or the line was not understood
    int exitStatus = 0;              // the status to end with when options is absent and errors empty
    DiagnosticList errors;           // the command line's problems, in its order; the options hold what was good
};

// Help and the version go to out, the help wrapped to COLUMNS, else to the
// width of the terminal standard output is, else to 80 columns; problems
// are handed back, not printed.
ParsedCommandLine parseCommandLine(int argc, const char* const argv[], Output& out);

}  // namespace blockhost
