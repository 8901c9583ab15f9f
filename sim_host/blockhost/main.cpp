// blockhost: the project's host program for the CAN Transmit block module.
//
// It loads the module file with dlopen (LoadLibrary on Windows), as a host
// does, and never links it in; the host functions the module calls come from
// the sim_host library in this process. See `blockhost --help` for the commands.
#include <iostream>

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
    // A model read from standard input is read as its bytes, as a file is.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    return blockhost::runBlockhost(argc, argv, std::cout, std::cerr);
}
