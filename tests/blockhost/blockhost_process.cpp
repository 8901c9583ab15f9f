#include "blockhost_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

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
        path = (std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR")) : "/tmp") +
               "/blockhost_tests_XXXXXX";
        if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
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

// Output goes to files, not pipes, so that a long output cannot block the
// child while the test waits for it.
ProcessResult runBlockhost(const std::vector<std::string>& args) {
    static int runs = 0;
    const std::string outPath = scratchPath("stdout_" + std::to_string(++runs));
    const std::string errPath = scratchPath("stderr_" + std::to_string(runs));

    std::vector<std::string> argvTexts{BLOCKHOST_EXE};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argvTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error(std::string("cannot start ") + BLOCKHOST_EXE + ": " + std::strerror(spawned));
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("lost the blockhost child process");
    }
    ProcessResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::string compareWithGolden(const std::string& fixtureName, const std::string& text) {
    const std::string path = std::string(FIXTURES_DIR) + "/" + fixtureName;
    const char* update = std::getenv("BLOCKHOST_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return "";
    }
    const std::string golden = readFile(path);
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
            return path + ", line " + std::to_string(line) + ":\n  golden: " +
                   (moreExpected ? expectedLine : "<end of file>") + "\n  actual: " +
                   (moreActual ? actualLine : "<end of output>") +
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
