// Runs octave-cli on a script of the differential tests, with a deadline.
#pragma once

#include <string>
#include <vector>

namespace differential {

struct OctaveRun {
    int exitStatus = -1;    // -1 when Octave did not exit by itself (a signal, or the deadline)
    bool timedOut = false;  // stopped at the deadline
    std::string err;        // what it wrote to standard error
};

// octave-cli --norc --no-gui -q script args..., standard output discarded
// (the scripts write their answers to a file), stopped after
// timeoutSeconds.
OctaveRun runOctave(const std::string& script, const std::vector<std::string>& args, int timeoutSeconds);

// A directory of this test process's own, removed when it ends.
const std::string& scratchDirectory();

}  // namespace differential
