// blockhost: the project's host program for the CAN Transmit block module.
//
// It loads the module file with dlopen (LoadLibrary on Windows), as a host
// does, and never links it in; the host functions the module calls come from
// the sim_host library in this process. See `blockhost --help` for the commands.
#include <iostream>

#include "process_guard.h"
#include "program.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Refuses every write, as a closed descriptor did.
class RefusingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

}  // namespace

int main(int argc, char* argv[]) {
    // A descriptor that was closed is now the null device, which takes every
    // write; what goes there is lost all the same, so its stream refuses the
    // writes, and a run that had something to say there ends with lost
    // output, as it did before.
    const blockhost::ClosedStreams closed = blockhost::guardProcess();
    static RefusingBuffer refusing;
    if (closed.output) std::cout.rdbuf(&refusing);
    if (closed.error) std::cerr.rdbuf(&refusing);
#ifdef _WIN32
    // Reports end their lines with "\n" on every system, so that one set of
    // expected outputs serves both and a script reads the same bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    return blockhost::runBlockhost(argc, argv, std::cout, std::cerr);
}
