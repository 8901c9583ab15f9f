// What blockhost's exit status tells a script, in one place so that --help,
// the commands and the tests agree.
#pragma once

namespace blockhost {

enum ExitStatus : int {
    EXIT_ROAD_COMPLETE = 0,      // every step of every block ended without an error status
    EXIT_BLOCK_ERROR = 1,        // the module set an error status or ended a call with a message
    EXIT_BAD_INPUT = 2,          // bad usage or bad input to blockhost itself
    EXIT_MODULE_UNLOADABLE = 3,  // the module file cannot be opened or has no mexFunction
    EXIT_OUTPUT_LOST = 4,        // standard output, standard error or the record file could not be written
};

}  // namespace blockhost
