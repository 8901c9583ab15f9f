#include "process_guard.h"

#include <atomic>
#include <cerrno>
#include <csignal>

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

#ifdef _WIN32
constexpr int STOP_SIGNALS[] = {SIGINT, SIGBREAK, SIGTERM};
constexpr const char* NULL_DEVICE = "NUL";
#else
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr const char* NULL_DEVICE = "/dev/null";
#endif

// Read by the handler, so lock-free atomics: a plain load there is safe.
std::atomic<const char*> pendingName{nullptr};
std::atomic<int> pendingDescriptor{-1};
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void removeTemporaryAndStop(int signalNumber) {
    const char* name = pendingName.load();
    if (name != nullptr) {
#ifdef _WIN32
        const int descriptor = pendingDescriptor.load();
        if (descriptor >= 0) _close(descriptor);
        _unlink(name);
#else
        ::unlink(name);
#endif
    }
    // Held while this handler runs, the signal is taken again as it returns,
    // now with the system's action: the program ends as the sender meant.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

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
        _close(opened);
    }
#else
    const int opened = ::open(NULL_DEVICE, descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
        ::dup2(opened, descriptor);
        ::close(opened);
    }
#endif
}

void installStopHandlers() {
    for (const int signalNumber : STOP_SIGNALS) {
#ifdef _WIN32
        if (std::signal(signalNumber, removeTemporaryAndStop) == SIG_IGN) std::signal(signalNumber, SIG_IGN);
#else
        struct sigaction before {};
        if (::sigaction(signalNumber, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndStop;
        sigemptyset(&action.sa_mask);
        for (const int other : STOP_SIGNALS) sigaddset(&action.sa_mask, other);
        ::sigaction(signalNumber, &action, nullptr);
#endif
    }
}

}  // namespace

ClosedStreams guardProcess() {
    ClosedStreams closed;
    bool* const flags[] = {&closed.input, &closed.output, &closed.error};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (!isClosed(descriptor)) continue;
        *flags[descriptor] = true;
        openOnNullDevice(descriptor);
    }
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
    installStopHandlers();
    return closed;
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
HeldSignals::HeldSignals() {}
HeldSignals::~HeldSignals() {}
#else
HeldSignals::HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : STOP_SIGNALS) sigaddset(&held, signalNumber);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}
HeldSignals::~HeldSignals() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
#endif

}  // namespace blockhost
