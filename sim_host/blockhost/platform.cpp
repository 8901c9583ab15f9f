// The system calls behind platform.h, for Linux and Windows.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace blockhost {

std::filesystem::path runningProgramFile() {
#ifdef _WIN32
    wchar_t name[MAX_PATH + 1] = {};
    // When the name does not fit, the call fills the buffer and answers its full size, MAX_PATH +
    // 1, so the upper bound turns a cut-off path away as well as a failure (0).
    const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH) return std::filesystem::path(name);
    return {};
#else
    std::error_code error;
    // The overload with an error code reports a link that cannot be read through error instead of
    // throwing.
    std::filesystem::path program = std::filesystem::read_symlink(RUNNING_PROGRAM_LINK, error);
    return error ? std::filesystem::path() : program;
#endif
}

#ifdef _WIN32

int openToRead(const std::string& path) {
    // Without _O_BINARY the C runtime would turn CR LF into LF and take a Ctrl-Z as the end of the
    // file.
    return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int openToWrite(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
int closeFile(int descriptor) {
    return _close(descriptor);
}
void removeFile(const char* path) {
    _unlink(path);
}
bool isTerminal(int descriptor) {
    return _isatty(descriptor) != 0;
}

#else

int openToRead(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
}
int openToWrite(const std::string& path) {
    // Neither O_CREAT nor O_TRUNC: a missing file fails with ENOENT, and the old bytes stay until
    // they are written over.
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}
int closeFile(int descriptor) {
    return ::close(descriptor);
}
void removeFile(const char* path) {
    ::unlink(path);
}
bool isTerminal(int descriptor) {
    return ::isatty(descriptor) != 0;
}

#endif

namespace {

constexpr int FRESH_NAME_TRIES = 100;  // names tried before a fresh one is given up
constexpr size_t READ_BYTES = 65536;   // read at a time when a file is read back

#ifdef _WIN32
// _read and _write take an unsigned count: a larger size goes a GiB at a time.
unsigned countOfOneCall(size_t size) {
    // A GiB also fits the int that _read and _write answer with, so a full count never looks
    // negative. 2.5 GiB takes three writes: 1, 1 and 0.5.
    return static_cast<unsigned>(size < 0x40000000 ? size : 0x40000000);
}
#else
// A descriptor opened non-blocking by whoever handed it over (a pipe that
// another program shares) answers EAGAIN where a blocking one would wait:
// wait here instead until it is ready for events. False, with errno, when
// the waiting itself fails.
bool waitUntilReady(int descriptor, short events) {
    pollfd watched{descriptor, events, 0};
    // The timeout of -1 waits without limit. poll also answers for a hang-up or an error on the
    // descriptor; the caller's next read or write then meets that condition itself.
    while (::poll(&watched, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}
#endif

}  // namespace

bool writeAll(int descriptor, std::string_view text) {
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
#ifdef _WIN32
        const int written = _write(descriptor, data, countOfOneCall(size));
#else
        const ssize_t written = ::write(descriptor, data, size);
#endif
        if (written < 0 && errno == EINTR) continue;
#ifndef _WIN32
        if (written < 0 && wouldBlock(errno)) {
            if (!waitUntilReady(descriptor, POLLOUT)) return false;
            continue;
        }
#endif
        // A write that takes nothing sets no errno, so one is given here; going round again could
        // loop forever.
        if (written == 0) errno = EIO;
        if (written <= 0) return false;
        // After a partial write only the rest is offered: of 10 bytes with 4 taken, the next call
        // gets the last 6.
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

long readSome(int descriptor, char* data, size_t size) {
    while (true) {
#ifdef _WIN32
        const int got = _read(descriptor, data, countOfOneCall(size));
#else
        const ssize_t got = ::read(descriptor, data, size);
        if (got < 0 && wouldBlock(errno)) {
            if (!waitUntilReady(descriptor, POLLIN)) return -1;
            continue;
        }
#endif
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

int createUnderFreshName(const std::function<std::string(const std::string& tag)>& nameFor,
                         const std::function<int(const std::string& name)>& create, std::string& name) {
    // The random tag only makes a clash unlikely; that the file is new rests on create being
    // exclusive.
    std::mt19937 random(std::random_device{}());
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < FRESH_NAME_TRIES; ++attempt) {
        std::string tag;
        for (size_t i = 0; i < FRESH_TAG_LENGTH; ++i) tag += digits[random() % 36];
        std::string candidate = nameFor(tag);
        const int descriptor = create(candidate);
        if (descriptor >= 0) {
            name = std::move(candidate);
            return descriptor;
        }
        // Only a taken name is worth another try. Any other failure, such as a folder that is
        // missing, would meet the next name too, so its errno goes back to the caller.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

size_t terminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO console;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &console)) return 0;
    // Both edges are inside the window, hence the + 1: columns 0 to 79 make 80.
    return static_cast<size_t>(console.srWindow.Right - console.srWindow.Left + 1);
#else
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
#endif
}

int createScratchFile(std::string& folder) {
#ifdef _WIN32
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH + 1, path);
    // A length above MAX_PATH is the size the call would have needed, not a path, so the current
    // folder stands in. The path Windows gives ends in a backslash, which is why the name below is
    // added without a separator.
    folder = length > 0 && length <= MAX_PATH ? std::string(path, length) : std::string(".\\");
    std::string name;
    return createUnderFreshName([&folder](const std::string& tag) { return folder + "blockhost-" + tag + ".tmp"; },
                                [](const std::string& candidate) {
                                    return _open(candidate.c_str(),
                                                 _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY,
                                                 _S_IREAD | _S_IWRITE);
                                },
                                name);
#else
    const char* variable = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
#ifdef O_TMPFILE
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Any failure leads on to the named file, so the errno a caller sees comes from that second
    // attempt.
    if (unnamed >= 0) return unnamed;
        // A file system without unnamed files: a named one, its name gone at once.
#endif
    std::string name;
    const int descriptor = createUnderFreshName(
        [&folder](const std::string& tag) { return folder + "/.blockhost-" + tag + ".tmp"; },
        [](const std::string& candidate) {
            return ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        },
        name);
    // The open descriptor keeps the file alive without its name; its space is freed when the last
    // descriptor closes.
    if (descriptor >= 0) removeFile(name.c_str());
    return descriptor;
#endif
}

bool readFileFromStart(int from, const std::function<bool(std::string_view piece)>& write) {
#ifdef _WIN32
    if (_lseeki64(from, 0, SEEK_SET) != 0) return false;
#else
    // The seek moves the descriptor's own position, which is not put back afterwards. A pipe
    // cannot seek and fails here.
    if (::lseek(from, 0, SEEK_SET) != 0) return false;
#endif
    std::vector<char> buffer(READ_BYTES);
    for (;;) {
        const long got = readSome(from, buffer.data(), buffer.size());
        // 0 is the end of the file and a success, so an empty file answers true without a call to
        // write; -1 is a failed read.
        if (got <= 0) return got == 0;
        if (!write(std::string_view(buffer.data(), static_cast<size_t>(got)))) return false;
    }
}

}  // namespace blockhost
