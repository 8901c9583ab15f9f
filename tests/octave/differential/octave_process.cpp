/*
 * Runs octave-cli as a child process and polls until it ends, killing it once the time limit has
 * passed. Its standard error goes to a file in a scratch directory and is read back after the
 * child is gone. That directory is made on first use, shared by later runs and removed at normal
 * process exit.
 */
#include "octave_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace differential {

namespace {

struct ScratchDirectory {
    std::string path;
    ScratchDirectory() {
        path = (std::filesystem::temp_directory_path() / "differential_tests_XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so path then holds the real name.
        if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    }
    ~ScratchDirectory() {
        // Passing an error code keeps a failed removal from throwing, which in a destructor would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

const std::string& scratchDirectory() {
    static const ScratchDirectory directory;
    return directory.path;
}

OctaveRun runOctave(const std::string& script, const std::vector<std::string>& args, int timeoutSeconds) {
    std::vector<std::string> texts{OCTAVE_CLI, "--norc", "--no-gui", "-q", script};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into texts, which must not grow or change before the spawn.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    const std::string errPath = scratchDirectory() + "/octave_stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Each run truncates the same file, so runs must follow one another, not overlap.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start octave-cli: ") + std::strerror(spawned));

    OctaveRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("lost the octave-cli child process");
        if (!run.timedOut && std::chrono::steady_clock::now() > deadline) {
            // The loop goes on after the kill so that waitpid can reap the child; the flag keeps
            // the signal from being sent twice.
            run.timedOut = true;
            kill(child, SIGKILL);  // our own child, by its id
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child that exits by itself between the deadline and the signal still counts as timed out
    // and gives -1.
    run.exitStatus = WIFEXITED(status) && !run.timedOut ? WEXITSTATUS(status) : -1;
    run.err = readFile(errPath);
    return run;
}

}  // namespace differential
