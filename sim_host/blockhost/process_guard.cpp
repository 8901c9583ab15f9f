#include "process_guard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <mutex>

#include "platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace blockhost {

namespace {

ClosedStreams closedStreams;

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
// The console's handler runs in a thread of its own: it takes this lock, as
// HeldSignals does, to see the pending name whole.
std::recursive_mutex pendingLock;
#else
constexpr const char* NULL_DEVICE = "/dev/null";
// The signals whose default action ends the program and that come from
// outside it (a person, a shell, a limit, a timer). The real-time signals
// join them at run time: SIGRTMIN is no constant.
constexpr int STOP_SIGNALS[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Every stop signal handled here, which HeldSignals holds and each handler
// holds while it runs; set once by guardProcess, before any handler exists.
sigset_t handledSignals;
#endif

// Read by the handler, so lock-free atomics: a plain load there is safe.
std::atomic<const char*> pendingName{nullptr};
std::atomic<int> pendingDescriptor{-1};
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void removePendingTemporary() {
    const char* name = pendingName.load();
    if (name == nullptr) return;
#ifdef _WIN32
    const int descriptor = pendingDescriptor.load();
    if (descriptor >= 0) closeFile(descriptor);
#endif
    removeFile(name);
}

#ifdef _WIN32
// Every console event ends the program once the handlers are done: the
// temporary file goes first, then FALSE hands the event on to the system's
// own handler, which ends the program as it would have.
BOOL WINAPI removeTemporaryOnConsoleEvent(DWORD) {
    const std::lock_guard<std::recursive_mutex> held(pendingLock);
    removePendingTemporary();
    withdrawTemporary();
    return FALSE;
}

extern "C" void removeTemporaryAndStop(int signalNumber) {
    removePendingTemporary();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}
#else
extern "C" void removeTemporaryAndStop(int signalNumber) {
    const int saved = errno;
    removePendingTemporary();
    // Held while this handler runs, the signal is taken again as it returns,
    // now with the system's action: the program ends as the sender meant.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    ::raise(signalNumber);
    errno = saved;
}
#endif

bool isClosed(int descriptor) {
#ifdef _WIN32
    // Asked of the system, not of the C runtime, which may treat a question
    // about a descriptor it never opened as a fault.
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const HANDLE handle = GetStdHandle(which[descriptor]);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
#else
    return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
#endif
}

// Opens the null device as the lowest free descriptor, which is the closed
// one, since the lower ones are open by then.
void openOnNullDevice(int descriptor) {
#ifdef _WIN32
    const int opened = _open(NULL_DEVICE, descriptor == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
        _dup2(opened, descriptor);
        closeFile(opened);
    }
#else
    const int opened = ::open(NULL_DEVICE, descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
        ::dup2(opened, descriptor);
        closeFile(opened);
    }
#endif
}

void installStopHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(removeTemporaryOnConsoleEvent, TRUE);
    // raise(SIGTERM) and a C runtime's abort() come by signal, not by the console.
    for (const int signalNumber : {SIGTERM, SIGABRT}) {
        if (std::signal(signalNumber, removeTemporaryAndStop) == SIG_IGN) std::signal(signalNumber, SIG_IGN);
    }
#else
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigemptyset(&handledSignals);
    for (const int signalNumber : STOP_SIGNALS) sigaddset(&handledSignals, signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        sigaddset(&handledSignals, signalNumber);
    }
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (sigismember(&handledSignals, signalNumber) != 1) continue;
        struct sigaction before {};
        if (::sigaction(signalNumber, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            sigdelset(&handledSignals, signalNumber);
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndStop;
        action.sa_mask = handledSignals;
        ::sigaction(signalNumber, &action, nullptr);
    }
#endif
}

}  // namespace

ClosedStreams guardProcess() {
    bool* const flags[] = {&closedStreams.input, &closedStreams.output, &closedStreams.error};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (!isClosed(descriptor)) continue;
        *flags[descriptor] = true;
        openOnNullDevice(descriptor);
    }
    installStopHandlers();
    return closedStreams;
}

const ClosedStreams& closedAtStart() {
    return closedStreams;
}

void publishTemporary(const char* name, int descriptor) {
    pendingDescriptor.store(descriptor);
    pendingName.store(name);
}

void withdrawTemporary() {
    pendingName.store(nullptr);
    pendingDescriptor.store(-1);
}

#ifdef _WIN32
HeldSignals::HeldSignals() {
    pendingLock.lock();
}
HeldSignals::~HeldSignals() {
    pendingLock.unlock();
}
#else
HeldSignals::HeldSignals() {
    // Before guardProcess (blockhost inside another program) the set is
    // empty, and nothing is held: no handler of ours runs there.
    pthread_sigmask(SIG_BLOCK, &handledSignals, &saved_);
}
HeldSignals::~HeldSignals() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
#endif

}  // namespace blockhost
