// The meanings of the exit statuses, true to where the program answers each.
#include "exit_status.h"

#include <iterator>

namespace blockhost {

// Pairs each exit status with the sentence that explains it, as constant data with no logic of its
// own. The rows run in the order of the status values, 0 to 4, and the compiler does not check
// them against the enum, so a new status needs its row added here by hand. Adjacent literals join
// into one text, which is why a piece that goes on ends in a space.
const ExitStatusMeaning EXIT_STATUS_MEANINGS[] = {
    {EXIT_ROAD_COMPLETE,
     "Every step of every block ended without an error, or the sizes query returned without a message; also "
     "--help and --version."},
    {EXIT_BLOCK_ERROR,
     "A block's road stopped at a step that ended in an error (in the module's words; the other blocks of a model "
     "still run), or the module ended the sizes query's call with a message. Each stop is named on standard error "
     "and in the document's errors (block.stopped), and a --rtw target is left as it was."},
    {EXIT_BAD_INPUT,
     "Bad usage or bad input to blockhost, found before any block runs: an unknown command or option, a value that "
     "is not a number, a missing or malformed model file, an unknown input source, an empty path, a warning with "
     "--warnings-as-errors, or a --rtw FILE that cannot be written (with the system's reason), that is an input "
     "(the module file, the model file, a file blockhost has loaded), or that is standard output with --json. Also "
     "when blockhost cannot go on (out of memory, say)."},
    {EXIT_MODULE_UNLOADABLE, "The module file cannot be loaded (with the system's reason) or has no mexFunction."},
    {EXIT_OUTPUT_LOST,
     "Output was lost: standard output or standard error could not be written or was closed, or writing the --rtw "
     "record file failed (a file it replaces is then left as it was). This status wins over the others, since what "
     "was reported is incomplete."},
};
// Counted from the rows, so five rows give 5 and an added one is included. The header declares the
// array without a bound, so std::size works only here, where the initializer completes the type.
const size_t EXIT_STATUS_COUNT = std::size(EXIT_STATUS_MEANINGS);

}  // namespace blockhost
