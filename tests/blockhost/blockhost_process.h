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
