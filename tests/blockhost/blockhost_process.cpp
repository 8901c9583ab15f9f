#include "blockhost_process.h"

#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
extern char** environ;
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim_host/blockhost/program.h"
#include "sim_host/codegen_record.h"
#include "tests/support/record_file_check.h"

namespace blockhost_test {

namespace {

std::string scratchPath(const std::string& name) {
    return scratchDirectory() + "/" + name;
}

}  // namespace

// Removed with everything in it when the test process ends.
struct ScratchDirectory {
    std::string path;
    ScratchDirectory() {
        path = (std::filesystem::temp_directory_path() / "blockhost_tests_XXXXXX").string();
#ifdef _WIN32
        const bool made = _mktemp(path.data()) != nullptr && std::filesystem::create_directory(path);
#else
        const bool made = mkdtemp(path.data()) != nullptr;
#endif
        if (!made) throw std::runtime_error("cannot make a scratch directory");
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& scratchDirectory() {
    static const ScratchDirectory directory;
    return directory.path;
}

std::string writeScratchFile(const std::string& name, const std::string& text) {
    const std::string path = scratchPath(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

namespace {

// Where one of the child's output streams goes.
struct Stream {
    std::string path;
    bool readOnly = false;  // opened for reading only, so that every write fails
    bool closed = false;    // no stream at all: the descriptor is closed
    int descriptor = -1;    // Linux: an open descriptor of this process handed over instead of a file
};

// How the child is started, besides its streams.
struct Launch {
    std::vector<std::string> argv;
    std::string workingDirectory;                                  // empty: this process's own
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of this process's
    bool asOtherUser = false;
    std::string in;         // standard input's file; empty: the null device
    bool inClosed = false;  // no standard input at all: descriptor 0 is closed
    int inDescriptor = -1;  // Linux: an open descriptor of this process handed over as standard input instead
};

#ifdef _WIN32

// One argument as the C runtime's command-line parser reads it back: quoted,
// with the backslashes before a quote doubled and the quote escaped.
std::string quotedArgument(const std::string& text) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

HANDLE inheritableFile(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path + " for blockhost");
    return file;
}

// This process's environment with the launch's variables set on top, as
// the block CreateProcess takes: NAME=VALUE strings, each ended by a NUL,
// and one more NUL at the end.
std::string environmentBlock(const Launch& launch) {
    std::vector<std::string> entries;
    char* own = GetEnvironmentStringsA();
    for (const char* entry = own; *entry != '\0'; entry += std::strlen(entry) + 1) entries.emplace_back(entry);
    FreeEnvironmentStringsA(own);
    for (const auto& [name, value] : launch.environment) {
        std::erase_if(entries, [&name](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
        entries.push_back(name + "=" + value);
    }
    std::string block;
    for (const std::string& entry : entries) block += entry + '\0';
    return block + '\0';
}

// The exit status; -1 for an exception that ended the process (a crash),
// whose codes are NTSTATUS errors, 0xC0000000 and above.
int runProgram(const Launch& launch, const Stream& out, const Stream& err) {
    std::string commandLine;
    for (const std::string& text : launch.argv) commandLine += (commandLine.empty() ? "" : " ") + quotedArgument(text);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritableFile(launch.in.empty() ? "NUL" : launch.in, GENERIC_READ, OPEN_EXISTING);
    const auto open = [](const Stream& stream) -> HANDLE {
        if (stream.closed) return nullptr;
        return stream.readOnly ? inheritableFile(stream.path, GENERIC_READ, OPEN_ALWAYS)
                               : inheritableFile(stream.path, GENERIC_WRITE, CREATE_ALWAYS);
    };
    startup.hStdOutput = open(out);
    startup.hStdError = open(err);
    std::string environment = environmentBlock(launch);
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessA(
        launch.argv[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, environment.data(),
        launch.workingDirectory.empty() ? nullptr : launch.workingDirectory.c_str(), &startup, &child);
    const DWORD startError = GetLastError();
    for (HANDLE file : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (file != nullptr) CloseHandle(file);
    }
    if (!started) {
        throw std::runtime_error("cannot start " + launch.argv[0] + ": error " + std::to_string(startError));
    }
    DWORD code = 0;
    const bool ended = WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (!ended) throw std::runtime_error("lost the blockhost child process");
    return code >= 0xC0000000u ? -1 : static_cast<int>(code);
}

#else

// The child's side of a start: only calls that are safe between fork and
// exec, on what the parent prepared. Exit status 127 when a step fails.
[[noreturn]] void becomeChild(char* const argv[], char* const envp[], const char* workingDirectory,
                              const char* const paths[3], const int flags[3], const int handed[3], bool asOtherUser) {
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (handed[descriptor] >= 0) {
            if (dup2(handed[descriptor], descriptor) < 0) _exit(127);
            continue;
        }
        close(descriptor);
        if (paths[descriptor] == nullptr) continue;  // stays closed
        const int opened = open(paths[descriptor], flags[descriptor], 0644);
        if (opened < 0 || (opened != descriptor && (dup2(opened, descriptor) < 0 || close(opened) < 0))) _exit(127);
    }
    if (workingDirectory != nullptr && chdir(workingDirectory) != 0) _exit(127);
    if (asOtherUser && (setgroups(0, nullptr) != 0 || setgid(OTHER_GROUP_ID) != 0 || setuid(OTHER_USER_ID) != 0)) {
        _exit(127);
    }
    // The test process may have ignored or blocked signals; the program
    // starts as from a shell.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signalNumber : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, SIG_DFL);
    execve(argv[0], argv, envp);
    _exit(127);
}

pid_t startProgram(const Launch& launch, const Stream& out, const Stream& err) {
    std::vector<std::string> argvTexts = launch.argv;
    std::vector<char*> argv;
    for (std::string& text : argvTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    for (const auto& [name, value] : launch.environment) {
        std::erase_if(environment, [&name](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
        environment.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const char* paths[3] = {launch.inClosed     ? nullptr
                            : launch.in.empty() ? "/dev/null"
                                                : launch.in.c_str(),
                            nullptr, nullptr};
    int flags[3] = {O_RDONLY, 0, 0};
    int handed[3] = {launch.inDescriptor, -1, -1};
    for (const auto& [descriptor, stream] : {std::pair<int, const Stream&>{STDOUT_FILENO, out}, {STDERR_FILENO, err}}) {
        handed[descriptor] = stream.descriptor;
        paths[descriptor] = stream.closed ? nullptr : stream.path.c_str();
        flags[descriptor] = stream.readOnly ? O_RDONLY | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC;
    }
    const char* workingDirectory = launch.workingDirectory.empty() ? nullptr : launch.workingDirectory.c_str();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error(std::string("cannot start blockhost: ") + std::strerror(errno));
    if (child == 0) becomeChild(argv.data(), envp.data(), workingDirectory, paths, flags, handed, launch.asOtherUser);
    return child;
}

int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("lost the blockhost child process");
    }
    return status;
}

// The exit status; -1 when the program did not exit normally (a crash).
int runProgram(const Launch& launch, const Stream& out, const Stream& err) {
    const int status = waitFor(startProgram(launch, out, err));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        throw std::runtime_error("blockhost could not be started (or exited with 127)");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

// The command line as run: blockhost and args, behind the shell's ulimit
// when a file size limit is set. SIGXFSZ keeps the system's action, which
// ends the program: blockhost must ignore it itself.
Launch launchOf(const std::vector<std::string>& args, const RunSettings& settings) {
    Launch launch;
    launch.workingDirectory = settings.workingDirectory;
    launch.environment = settings.environment;
    launch.asOtherUser = settings.asOtherUser;
    launch.in = settings.inFile;
    launch.inClosed = settings.inClosed;
    // In a coverage build the program's counters could not be written by
    // another user or under a size limit: they go to a scratch folder, and
    // so does the counter library's complaint, so that neither the real
    // counters nor the program's standard error are touched.
    if (settings.fileSizeLimitBlocks > 0 || settings.asOtherUser) {
        const std::string counters = scratchDirectory() + "/separate-counters";
        std::error_code ignored;
        std::filesystem::create_directories(counters, ignored);
        std::filesystem::permissions(counters, std::filesystem::perms::all, ignored);
        launch.environment.push_back({"GCOV_PREFIX", counters});
        launch.environment.push_back({"GCOV_ERROR_FILE", counters + "/errors.log"});
    }
    if (settings.fileSizeLimitBlocks > 0) {
#ifdef _WIN32
        throw std::runtime_error("a file size limit needs the shell's ulimit, which Windows lacks");
#else
        launch.argv = {"/bin/sh", "-c",
                       "ulimit -f " + std::to_string(settings.fileSizeLimitBlocks) + " && exec \"$0\" \"$@\""};
#endif
    }
    launch.argv.push_back(BLOCKHOST_EXE);
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    return launch;
}

}  // namespace

ProcessResult runBlockhost(const std::vector<std::string>& args) {
    return runBlockhost(args, RunSettings{});
}

// Output goes to files, not pipes, so that a long output cannot block the
// child while the test waits for it.
ProcessResult runBlockhost(const std::vector<std::string>& args, const RunSettings& settings) {
    static int runs = 0;
    ++runs;
    // A stream that refuses writes is /dev/full on Linux, as a full disk
    // refuses them; Windows has no such device, so there it is a file
    // opened for reading only.
    const auto stream = [](const std::string& file, bool refused, bool closed, const std::string& scratchName) {
        if (closed) return Stream{"", false, true};
#ifdef _WIN32
        if (refused) return Stream{scratchPath(scratchName + "_refused"), true};
#else
        if (refused) return Stream{"/dev/full", false};
#endif
        return Stream{file.empty() ? scratchPath(scratchName) : file, false};
    };
    Stream out = stream(settings.outFile, settings.outRefused, settings.outClosed, "stdout_" + std::to_string(runs));
    const Stream err = stream(settings.errFile, settings.errRefused, settings.errClosed,
                              "stderr_" + std::to_string(runs));
    const bool outCaptured = settings.outFile.empty() && !settings.outRefused && !settings.outClosed &&
                             !settings.outPipeClosed;
    const bool errCaptured = settings.errFile.empty() && !settings.errRefused && !settings.errClosed;

    ProcessResult result;
    const Launch launch = launchOf(args, settings);
    if (settings.outPipeClosed) {
#ifdef _WIN32
        throw std::runtime_error("a pipe whose reader has gone is a Linux case");
#else
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        close(ends[0]);  // the reader has gone before the first write
        out.descriptor = ends[1];
        const pid_t child = startProgram(launch, out, err);
        close(ends[1]);
        const int status = waitFor(child);
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    } else {
        result.exitStatus = runProgram(launch, out, err);
    }
    if (outCaptured) result.out = readFile(out.path);
    if (errCaptured) result.err = readFile(err.path);
    // A document that went to a file the test named is checked there; one
    // sent to a device or refused is no output.
    std::error_code notAFile;
    if (outCaptured) {
        keepJsonDocument(args, result.out);
    } else if (!settings.outFile.empty() && std::filesystem::is_regular_file(settings.outFile, notAFile)) {
        keepJsonDocument(args, readFile(settings.outFile));
    }
    record_file_check::expectRecordFilesReadBack(args, result.exitStatus, {out.path, err.path});
    return result;
}

#ifndef _WIN32
ProcessResult runThroughNonBlockingPipes(const std::vector<std::string>& args,
                                         const std::vector<std::string>& inputPieces, int pauseMilliseconds) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    // The flag belongs to the open pipe end, which the child shares.
    for (const int end : {input[0], output[1]}) fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    Launch launch = launchOf(args, RunSettings{});
    launch.inDescriptor = input[0];
    const Stream out{"", false, false, output[1]};
    const Stream err{scratchPath("stderr_piped"), false};
    const pid_t child = startProgram(launch, out, err);
    close(input[0]);
    close(output[1]);
    std::thread writer([&] {
        // A write to a program that has gone fails here instead of killing the tests.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (size_t i = 0; i < inputPieces.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
            const std::string& piece = inputPieces[i];
            for (size_t done = 0; done < piece.size();) {
                const ssize_t written = write(input[1], piece.data() + done, piece.size() - done);
                if (written <= 0) break;  // the program has gone: it is its exit status that tells
                done += static_cast<size_t>(written);
            }
        }
        close(input[1]);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
    ProcessResult result;
    char chunk[4096];
    for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        result.out.append(chunk, static_cast<size_t>(got));
    }
    close(output[0]);
    const int status = waitFor(child);
    writer.join();
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readFile(err.path);
    keepJsonDocument(args, result.out);
    return result;
}

StoppedRun stopBlockhostMidway(const std::vector<std::string>& args, int signal, const std::function<bool()>& ready) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    const Stream out{"", false, false, ends[1]};
    const Stream err{scratchPath("stderr_stopped"), false};
    const pid_t child = startProgram(launchOf(args, RunSettings{}), out, err);
    close(ends[1]);
    // Polled, with no bound on time: the child waits on the full pipe, or
    // has ended by itself, which the caller hears of as an exit status.
    int status = 0;
    pid_t ended = 0;
    while (!ready() && (ended = waitpid(child, &status, WNOHANG)) == 0) usleep(1000);
    if (ended == 0) {
        kill(child, signal);
        status = waitFor(child);
    }
    close(ends[0]);
    StoppedRun run;
    run.endedBySignal = WIFSIGNALED(status);
    run.signal = run.endedBySignal ? WTERMSIG(status) : 0;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
#else
ConsoleStop stopBlockhostByConsoleEvent(const std::vector<std::string>& args, unsigned long event,
                                        const std::function<bool()>& ready) {
    const Launch launch = launchOf(args, RunSettings{});
    std::string commandLine;
    for (const std::string& text : launch.argv) commandLine += (commandLine.empty() ? "" : " ") + quotedArgument(text);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherit, 4096)) throw std::runtime_error("cannot make a pipe");
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = writer;
    startup.hStdError = inheritableFile(scratchPath("stderr_console_stop"), GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessA(launch.argv[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &child);
    for (HANDLE file : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(file);
    if (!started) throw std::runtime_error("cannot start " + launch.argv[0]);
    ConsoleStop stop;
    // Polled, with no bound on time: the child waits on the full pipe, or
    // has ended by itself.
    while (!ready() && WaitForSingleObject(child.hProcess, 1) == WAIT_TIMEOUT) {
    }
    if (WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT) {
        stop.sent = GenerateConsoleCtrlEvent(event, child.dwProcessId) != 0;
        stop.ended = stop.sent && WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0;
        if (!stop.ended) TerminateProcess(child.hProcess, 1);
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    stop.exitCode = code;
    CloseHandle(reader);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return stop;
}
#endif

namespace {

bool hasArgument(const std::vector<std::string>& args, const std::string& word) {
    return std::find(args.begin(), args.end(), word) != args.end();
}

}  // namespace

void keepJsonDocument(const std::vector<std::string>& args, const std::string& out) {
    if (!hasArgument(args, "--json") || hasArgument(args, "--help") || hasArgument(args, "-h") ||
        hasArgument(args, "--version")) {
        return;
    }
    static int kept = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "outside_a_test";
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    }
    std::filesystem::create_directories(JSON_DOCUMENTS_DIR);
    const std::string path = std::string(JSON_DOCUMENTS_DIR) + "/" + name + "." + std::to_string(++kept) + ".json";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    if (!file) throw std::runtime_error("cannot keep the JSON document in " + path);
}

ProcessResult runInProcess(const std::vector<std::string>& args, const std::string& in) {
    std::vector<std::string> words = {BLOCKHOST_EXE};
    words.insert(words.end(), args.begin(), args.end());
    const bool isCommand = !args.empty() && (args[0] == "run" || args[0] == "model" || args[0] == "sizes");
    if (isCommand && !hasArgument(args, "--module-file"))
        words.insert(words.begin() + 2, {"--module-file", MODULE_FILE});
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    std::istringstream input(in);
    std::ostringstream out;
    std::ostringstream err;
    ProcessResult result;
    result.exitStatus = blockhost::runBlockhost(static_cast<int>(words.size()), argv.data(), input, out, err);
    result.out = out.str();
    result.err = err.str();
    keepJsonDocument(args, result.out);
    return result;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The golden files name the module file as the Linux build does; a build
// whose module file is named otherwise (the Windows one) must print its own
// name there.
std::string compareWithGolden(const std::string& fixtureName, const std::string& text) {
    const std::string goldenModuleFileName = "halvern_block_zeta.mex";
    const std::string builtModuleFileName = std::filesystem::path(MODULE_FILE).filename().string();
    const std::string path = std::string(FIXTURES_DIR) + "/" + fixtureName;
    const char* update = std::getenv("BLOCKHOST_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::string accepted = text;
        replaceAll(accepted, builtModuleFileName, goldenModuleFileName);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << accepted;
        return "";
    }
    std::string golden = readFile(path);
    replaceAll(golden, goldenModuleFileName, builtModuleFileName);
    if (golden == text) return "";
    // The first line that differs says more than two whole texts.
    std::istringstream expected(golden);
    std::istringstream actual(text);
    std::string expectedLine;
    std::string actualLine;
    for (int line = 1;; ++line) {
        const bool moreExpected = static_cast<bool>(std::getline(expected, expectedLine));
        const bool moreActual = static_cast<bool>(std::getline(actual, actualLine));
        if (!moreExpected && !moreActual) return "texts differ in their line ends";
        if (!moreExpected || !moreActual || expectedLine != actualLine) {
            return path + ", line " + std::to_string(line) +
                   ":\n  golden: " + (moreExpected ? expectedLine : "<end of file>") +
                   "\n  actual: " + (moreActual ? actualLine : "<end of output>") +
                   "\n(rerun with BLOCKHOST_UPDATE_GOLDEN=1 to accept the new output)";
        }
    }
}

std::string moduleFile() {
    return MODULE_FILE;
}

std::string examplesDirectory() {
    return EXAMPLES_DIR;
}

namespace {

using Json = nlohmann::json;

// A number of the record's text: a boolean as 1 or 0, a single as the
// shortest text of the single, any other as the shortest of the double.
std::string numberText(const Json& number, const std::string& type) {
    if (number.is_boolean()) return number.get<bool>() ? "1" : "0";
    if (number.is_number_integer()) return number.dump();
    char text[64];
    char* end = type == "single" ? std::to_chars(text, text + sizeof text, number.get<float>()).ptr
                                 : std::to_chars(text, text + sizeof text, number.get<double>()).ptr;
    return std::string(text, static_cast<size_t>(end - text));
}

std::string elementText(const Json& element, const std::string& type) {
    if (!element.is_object()) return numberText(element, type);
    const std::string imaginary = numberText(element["im"], type);
    return numberText(element["re"], type) + (imaginary.starts_with('-') ? "" : "+") + imaginary + "i";
}

std::string valueText(const Json& pair) {
    const Json& value = pair["value"];
    if (!pair.contains("type")) {
        if (value.is_string()) return simhost::quotedText(value.get<std::string>());
        std::string text = "[";
        for (size_t i = 0; i < value.size(); ++i) text += (i == 0 ? "" : ", ") + simhost::quotedText(value[i]);
        return text + "]";
    }
    const std::string type = pair["type"];
    if (type == "raw") return value.get<std::string>();
    if (!value.is_array()) return elementText(value, type);
    // A vector's elements, or a matrix's rows ("; " between them).
    std::string text = "[";
    for (size_t r = 0; r < value.size(); ++r) {
        if (!value[r].is_array()) {
            text += (r == 0 ? "" : ", ") + elementText(value[r], type);
            continue;
        }
        text += r == 0 ? "" : "; ";
        for (size_t c = 0; c < value[r].size(); ++c) text += (c == 0 ? "" : ", ") + elementText(value[r][c], type);
    }
    return text + "]";
}

void appendItems(std::string& text, const Json& items, size_t depth) {
    const std::string indent(2 * depth, ' ');
    for (const Json& item : items) {
        if (item.contains("block")) {
            text += indent + item["block"].get<std::string>() + " {\n";
            appendItems(text, item["content"], depth + 1);
            text += indent + "}\n";
        } else if (item.contains("line")) {
            text += indent + item["line"].get<std::string>() + "\n";
        } else {
            text += indent + item["name"].get<std::string>() + "  " + valueText(item) + "\n";
        }
    }
}

// The entry beside a road's code-generation step, when the road reached it.
void appendEntry(std::string& text, const Json& road, size_t depth) {
    for (const Json& step : road["steps"]) {
        if (step["name"] == "codeGeneration" && step["details"].contains("entry")) {
            appendItems(text, step["details"]["entry"], depth);
        }
    }
}

}  // namespace

std::string recordTextOf(const std::string& documentText) {
    const Json document = Json::parse(documentText);
    std::string text;
    if (document["command"] == "model") {
        text = "Model {\n  Name  " + simhost::quotedText(document["model"].get<std::string>()) + "\n";
        for (const Json& road : document["blocks"]) appendEntry(text, road, 1);
        return text + "}\n";
    }
    appendEntry(text, document, 0);
    return text;
}

}  // namespace blockhost_test
