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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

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

// The exit status; -1 for an exception that ended the process (a crash),
// whose codes are NTSTATUS errors, 0xC0000000 and above.
int runProgram(const std::vector<std::string>& argvTexts, const std::string& in, const Stream& out, const Stream& err) {
    std::string commandLine;
    for (const std::string& text : argvTexts) commandLine += (commandLine.empty() ? "" : " ") + quotedArgument(text);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritableFile(in.empty() ? "NUL" : in, GENERIC_READ, OPEN_EXISTING);
    const auto open = [](const Stream& stream) {
        return stream.readOnly ? inheritableFile(stream.path, GENERIC_READ, OPEN_ALWAYS)
                               : inheritableFile(stream.path, GENERIC_WRITE, CREATE_ALWAYS);
    };
    startup.hStdOutput = open(out);
    startup.hStdError = open(err);
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessA(argvTexts[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
    const DWORD startError = GetLastError();
    for (HANDLE file : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(file);
    if (!started) {
        throw std::runtime_error("cannot start " + argvTexts[0] + ": error " + std::to_string(startError));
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

// The exit status; -1 when the program did not exit normally (a crash).
int runProgram(std::vector<std::string> argvTexts, const std::string& in, const Stream& out, const Stream& err) {
    std::vector<char*> argv;
    for (std::string& text : argvTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
    for (const auto& [descriptor, stream] : {std::pair<int, const Stream&>{STDOUT_FILENO, out}, {STDERR_FILENO, err}}) {
        posix_spawn_file_actions_addopen(&actions, descriptor, stream.path.c_str(),
                                         stream.readOnly ? O_RDONLY | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argvTexts[0] + ": " + std::strerror(spawned));

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("lost the blockhost child process");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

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
    const auto stream = [](const std::string& file, bool refused, const std::string& scratchName) {
#ifdef _WIN32
        if (refused) return Stream{scratchPath(scratchName + "_refused"), true};
#else
        if (refused) return Stream{"/dev/full", false};
#endif
        return Stream{file.empty() ? scratchPath(scratchName) : file, false};
    };
    const Stream out = stream(settings.outFile, settings.outRefused, "stdout_" + std::to_string(runs));
    const Stream err = stream(settings.errFile, settings.errRefused, "stderr_" + std::to_string(runs));
    const bool outCaptured = settings.outFile.empty() && !settings.outRefused;
    const bool errCaptured = settings.errFile.empty() && !settings.errRefused;

    std::vector<std::string> argvTexts;
    if (settings.fileSizeLimitBlocks > 0) {
#ifdef _WIN32
        throw std::runtime_error("a file size limit needs the shell's ulimit, which Windows lacks");
#else
        // In a coverage build the program's counters could not be written
        // under the limit either: they go to a scratch folder, and so does
        // the counter library's complaint, so that neither the real counters
        // nor the program's standard error are touched.
        const std::string counters = scratchDirectory() + "/size-limited-counters";
        argvTexts = {"/bin/sh", "-c",
                     "trap '' XFSZ; export GCOV_PREFIX='" + counters + "' GCOV_ERROR_FILE='" + counters +
                         ".log'; ulimit -f " + std::to_string(settings.fileSizeLimitBlocks) + " && exec \"$0\" \"$@\""};
#endif
    }
    argvTexts.push_back(BLOCKHOST_EXE);
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    ProcessResult result;
    result.exitStatus = runProgram(argvTexts, settings.inFile, out, err);
    if (outCaptured) result.out = readFile(out.path);
    if (errCaptured) result.err = readFile(err.path);
    record_file_check::expectRecordFilesReadBack(args, result.exitStatus);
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

}  // namespace blockhost_test
