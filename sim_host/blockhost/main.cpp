// blockhost: the project's host program for the CAN Transmit block module.
//
// It loads the module file with dlopen (LoadLibrary on Windows), as a host
// does, and never links it in; the host functions the module calls come from
// the sim_host library in this process. See `blockhost --help` for the commands.
#include <iostream>
#include <memory>

#include "model_file.h"
#include "output.h"
#include "platform.h"
#include "process_guard.h"
#include "program.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Refuses every write, as a closed descriptor did.
class RefusingSink : public blockhost::OutputSink {
public:
    bool write(const char*, size_t) override { return false; }
};

// Standard output or error, written with the system's write calls; a
// terminal gets each block's report as soon as the block is done.
std::unique_ptr<blockhost::OutputSink> standardSink(int descriptor, bool wasClosed) {
    if (wasClosed) return std::make_unique<RefusingSink>();
    return blockhost::descriptorSink(descriptor);
}

}  // namespace

int main(int argc, char* argv[]) {
    // A descriptor that was closed is now the null device, which takes every
    // write; what goes there is lost all the same, so its stream refuses the
    // writes, and a run that had something to say there ends with lost
    // output, as it did before.
    const blockhost::ClosedStreams closed = blockhost::guardProcess();
#ifdef _WIN32
    // Reports end their lines with "\n" on every system, so that one set of
    // expected outputs serves both and a script reads the same bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    // A model read from standard input is read as its bytes, as a file is.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    blockhost::Output out(standardSink(1, closed.output), blockhost::isTerminal(1));
    blockhost::Output err(standardSink(2, closed.error), blockhost::isTerminal(2));
    // Standard input read with the system's calls, so that a refused read
    // names its reason and a closed one reads as closed.
    blockhost::DescriptorInput input(0, closed.input);
    std::istream in(&input);
    return blockhost::runBlockhost(argc, argv, in, out, err);
}
