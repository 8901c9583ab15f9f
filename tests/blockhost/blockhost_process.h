// Runs the built blockhost as a person or a script would, on the built
// module, and hands back what it printed and how it ended.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace blockhost_test {

struct ProcessResult {
    int exitStatus = -1;  // the program's exit status; -1 when it did not exit normally (a crash)
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

// blockhost with these arguments (argv[1...]); no shell is involved.
ProcessResult runBlockhost(const std::vector<std::string>& args);

// Where a run's standard output and error go, where it runs, and how large a
// file it may write.
struct RunSettings {
    std::string outFile;           // standard output goes to this file (/dev/null, say); empty: into out
    std::string errFile;           // the same for standard error
    bool outRefused = false;       // standard output refuses every write (and out stays empty)
    bool errRefused = false;       // the same for standard error
    int fileSizeLimitBlocks = 0;   // Linux only: no file it writes grows past this many 512-byte blocks; 0: no limit
    bool outClosed = false;        // descriptor 1 is closed when the program starts (`>&-`); out stays empty
    bool errClosed = false;        // the same for descriptor 2
    bool outPipeClosed = false;    // Linux only: standard output is a pipe whose reader has gone (`| head -c0`)
    std::string workingDirectory;  // empty: this process's own
    std::vector<std::pair<std::string, std::string>> environment;  // variables set for the run, besides this process's
    bool asOtherUser = false;  // Linux only, as root: the run is made by the unprivileged user OTHER_USER_ID
    std::string inFile;        // standard input comes from this file (a directory too); empty: the null device
    bool inClosed = false;     // descriptor 0 is closed when the program starts (`<&-`)
};

// The user and group an unprivileged run is made as (nobody on Debian).
constexpr unsigned OTHER_USER_ID = 65534;
constexpr unsigned OTHER_GROUP_ID = 65534;

// The same run, its output sent where settings say. A file size limit goes
// through the shell's ulimit, with SIGXFSZ as the system sets it: a program
// that does not ignore it dies at the limit.
ProcessResult runBlockhost(const std::vector<std::string>& args, const RunSettings& settings);

#ifndef _WIN32
// A run stopped by a signal halfway: its standard output is a pipe that
// nobody reads, so once the pipe is full the program waits there, in the
// middle of its road.
struct StoppedRun {
    bool endedBySignal = false;  // the program died by the signal, as the sender meant
    int signal = 0;              // which one, when it did
    int exitStatus = -1;         // else how it exited
};

// Starts blockhost with args, waits until `ready` answers true (polled; the
// temporary file is there, say), sends signal and waits for the end. A run
// that ends before it is ready is not signalled.
StoppedRun stopBlockhostMidway(const std::vector<std::string>& args, int signal, const std::function<bool()>& ready);
#else
// A run stopped by a console event halfway (CTRL_BREAK_EVENT; a program
// started in a process group of its own takes no CTRL_C_EVENT), held there
// by a standard output nobody reads, as on Linux. Answers the exit code, or
// nothing when the system would not send the event (a console Wine lacks).
struct ConsoleStop {
    bool sent = false;   // the event was sent
    bool ended = false;  // and the program ended within a minute
    unsigned long exitCode = 0;
};
ConsoleStop stopBlockhostByConsoleEvent(const std::vector<std::string>& args, unsigned long event,
                                        const std::function<bool()>& ready);
#endif

#ifndef _WIN32
// blockhost with standard input and output each a pipe it holds
// non-blocking, as a program that shares a pipe may hand one over: the
// input is written in pieces, with a pause before each but the first, and
// the output is read only after a pause, so that the program meets an
// input with nothing yet and an output that is full. Standard error is
// captured as runBlockhost does.
ProcessResult runThroughNonBlockingPipes(const std::vector<std::string>& args,
                                         const std::vector<std::string>& inputPieces, int pauseMilliseconds);
#endif

// blockhost run inside this test process, through the program's own
// library (program.h), on the built module (named with --module-file after
// the command, unless args name one), with in as standard input. Its
// standard output and error are strings; a --json output is kept for the
// schema check as a process run's is.
ProcessResult runInProcess(const std::vector<std::string>& args, const std::string& in = "");

// Every --json output a test sees is kept in the build's json_documents
// folder, and the test blockhost.json_documents_schema checks each against
// sim_host/blockhost/blockhost-output.schema.json once the tests are done
// (tests/blockhost/validate_json_documents.py). runBlockhost and
// runInProcess call this themselves; a test with output of its own calls it.
void keepJsonDocument(const std::vector<std::string>& args, const std::string& out);

// A directory of this test process's own, made on first use.
const std::string& scratchDirectory();
// Writes text to a file in the scratch directory and answers its path.
std::string writeScratchFile(const std::string& name, const std::string& text);

std::string readFile(const std::string& path);

// Every occurrence of from in text, left to right, replaced by to.
void replaceAll(std::string& text, const std::string& from, const std::string& to);

// Compares text with a golden file of tests/fixtures; with
// BLOCKHOST_UPDATE_GOLDEN=1 in the environment it rewrites the file instead.
// Answers an empty string when they agree, else what differs.
std::string compareWithGolden(const std::string& fixtureName, const std::string& text);

// The code-generation record a --json document states, in the text --rtw
// writes: each block's entry, as structure beside its code-generation step,
// written as the record writes it (two spaces per level, "Name  value",
// numbers in their shortest form, quoted texts escaped), inside the model's
// own "Model {" and Name for the model command. What a block's entry holds
// is this module's own record: every line opens a block, closes one, or is
// a pair.
std::string recordTextOf(const std::string& document);

// Paths fixed by the build.
std::string moduleFile();
std::string examplesDirectory();

}  // namespace blockhost_test
