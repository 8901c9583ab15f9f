// What blockhost's exit status tells a script, in one place: the statuses
// the commands answer, and the one table of their meanings that --help, the
// man page (made from --help) and the README's table all show (a test
// compares the README's with it).
#pragma once

#include <cstddef>

namespace blockhost {

enum ExitStatus : int {
    EXIT_ROAD_COMPLETE = 0,      // every step of every block ended without an error status
    EXIT_BLOCK_ERROR = 1,        // the module set an error status or ended a call with a message
    EXIT_BAD_INPUT = 2,          // bad usage or bad input to blockhost itself
    EXIT_MODULE_UNLOADABLE = 3,  // the module file cannot be opened or has no mexFunction
    EXIT_OUTPUT_LOST = 4,        // standard output, standard error or the record file could not be written
};

struct ExitStatusMeaning {
    ExitStatus status;
    const char* meaning;  // one sentence for a person, as --help and the README give it
};

// Every status, in order.
extern const ExitStatusMeaning EXIT_STATUS_MEANINGS[];
extern const size_t EXIT_STATUS_COUNT;

}  // namespace blockhost
