// Runs the built blockhost as a person or a script would, on the built
// module, and hands back what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace blockhost_test {

struct ProcessResult {
    int exitStatus = -1;  // the program's exit status; -1 when it did not exit normally (a crash)
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

// blockhost with these arguments (argv[1...]); no shell is involved.
ProcessResult runBlockhost(const std::vector<std::string>& args);

// Where a run's standard output and error go, and how large a file it may
// write.
struct RunSettings {
    std::string outFile;          // standard output goes to this file (/dev/null, say); empty: into out
    std::string errFile;          // the same for standard error
    bool outRefused = false;      // standard output refuses every write (and out stays empty)
    bool errRefused = false;      // the same for standard error
    int fileSizeLimitBlocks = 0;  // Linux only: no file it writes grows past this many 512-byte blocks; 0: no limit
    std::string inFile;           // standard input comes from this file; empty: the null device
};

// The same run, its output sent where settings say. A file size limit goes
// through the shell's ulimit (with SIGXFSZ ignored, so that a write past it
// fails instead of killing the program).
ProcessResult runBlockhost(const std::vector<std::string>& args, const RunSettings& settings);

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

// Paths fixed by the build.
std::string moduleFile();
std::string examplesDirectory();

}  // namespace blockhost_test
