// blockhost's command line: three commands, their options, and --help.
// Option values are checked here, so that every command starts from values
// that are known good and bad input never reaches the module.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "block_settings.h"

namespace blockhost {

enum class Command { Sizes, Run, Model };

// The most left-hand values `sizes --nlhs` passes. A host gives the module a
// slot for each value its caller asks for, so blockhost allocates every one
// of them too; a person names each value at a host's command line, and no
// call names more than a few. The module itself takes 0 or 1 and says so.
constexpr int SIZES_NLHS_MAX = 1024;

struct Options {
    Command command = Command::Run;
    std::string moduleFile;                      // --module-file; empty: the module next to blockhost
    bool json = false;                           // --json: one JSON document instead of text
    std::string rtwFile;                         // --rtw: where the code-generation record goes; empty: nowhere
    BlockSettings block;                         // run: the block's parameters and input source
    std::string modelFile;                       // model: the model file
    std::vector<std::string> sizesParamTexts;    // sizes: the dialog parameters as typed
    std::vector<simhost::ArrayPtr> sizesParams;  // sizes: the same as host arrays
    int nlhs = 1;                                // sizes: left-hand count of the call
    double flag = 0;                             // sizes: FLAG of the call
};

struct ParsedCommandLine {
    std::optional<Options> options;  // absent when the program is done (help shown, or bad usage)
    int exitStatus = 0;              // the status to end with when options is absent
};

// Help goes to out, usage errors (with their message) to err.
ParsedCommandLine parseCommandLine(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

}  // namespace blockhost
