// blockhost: the project's host program for the CAN Transmit block module.
//
// It loads the module file with dlopen (LoadLibrary on Windows), as a host
// does, and never links it in; the host functions the module calls come from
// the sim_host library in this process. See `blockhost --help` for the commands.
#include "output.h"
#include "program.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char* argv[]) {
#ifdef _WIN32
    // Reports end their lines with "\n" on every system, so that one set of
    // expected outputs serves both and a script reads the same bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Standard output and error are written through blockhost's own
    // buffers, with the system's write calls; a terminal gets each block's
    // report as soon as the block is done.
    blockhost::Output out(blockhost::descriptorSink(1), blockhost::isTerminal(1));
    blockhost::Output err(blockhost::descriptorSink(2), blockhost::isTerminal(2));
    return blockhost::runBlockhost(argc, argv, out, err);
}
