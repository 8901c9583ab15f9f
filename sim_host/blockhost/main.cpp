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
    RefusingBuffer refusing;
    std::streambuf* const outBuffer = closed.output ? std::cout.rdbuf(&refusing) : nullptr;
    std::streambuf* const errBuffer = closed.error ? std::cerr.rdbuf(&refusing) : nullptr;
#ifdef _WIN32
    // Reports end their lines with "\n" on every system, so that one set of
    // expected outputs serves both and a script reads the same bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const int status = blockhost::runBlockhost(argc, argv, std::cout, std::cerr);
    // The streams are flushed once more as the program ends, after this
    // buffer is gone: they get their own back.
    if (outBuffer != nullptr) std::cout.rdbuf(outBuffer);
    if (errBuffer != nullptr) std::cerr.rdbuf(errBuffer);
    return status;
}
