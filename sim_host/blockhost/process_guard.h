// What blockhost does for itself as a process: standard streams that are
// always open, a reader that went away counted as lost output rather than
// death, a file too large a failed write rather than death, and no
// temporary file of the record left behind by a stop.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

namespace blockhost {

// Which of the standard descriptors were closed when the program started.
struct ClosedStreams {
    bool input = false;   // descriptor 0
    bool output = false;  // descriptor 1: the report has nowhere to go
    bool error = false;   // descriptor 2: neither have the messages
};

// Called once, first thing in main. Each of descriptors 0, 1 and 2 that is
// closed is opened on the null device, so that no file blockhost opens later
// (the record's temporary file, say) can take its number and receive the
// report. A write to a reader that has gone (a closed pipe) fails instead of
// killing the program (SIGPIPE ignored), so it is lost output, status 4; so
// does a write past the file size limit (SIGXFSZ ignored: "File too large").
// Every signal sent to stop the program (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
// the real-time signals, SIGABRT), unless it was ignored when the program
// started, removes the pending temporary file and then ends the program by
// the same signal, so that whoever sent it sees it. The faults of a crash
// (SIGSEGV, SIGBUS, ...) are left to the system and to the sanitizers. On
// Windows, Ctrl+C, Ctrl+Break, closing the console, logging off and shutting
// down remove it too, before the system ends the program.
ClosedStreams guardProcess();

// What guardProcess found; all false when it was not called (blockhost run
// inside another program, whose streams are its own).
const ClosedStreams& closedAtStart();

// The temporary file a stop must remove; one at a time. The name must stay
// alive and unchanged until it is withdrawn; descriptor is its open file
// (Windows cannot remove an open file, so the handler closes it first).
// Both are called with the stops held (HeldSignals), so that a handler sees
// the name whole or not at all.
void publishTemporary(const char* name, int descriptor);
void withdrawTemporary();

// Holds the stops back for its lifetime, around the few steps that create,
// rename or remove the temporary file together with publishing or
// withdrawing its name: the stop signals on Linux, the console's handler
// (which runs in a thread of its own) on Windows.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
#ifndef _WIN32
    sigset_t saved_;  // the signal mask before
#endif
};

}  // namespace blockhost
