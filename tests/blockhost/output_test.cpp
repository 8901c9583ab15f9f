// What blockhost writes: standard output and standard error that cannot be
// written, the record file that replaces its target only when complete, and
// JSON for paths that are not UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blockhost_process.h"
#include "tests/support/protocol.h"

namespace blockhost_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string MSG_STDOUT_LOST = "blockhost: cannot write to standard output; the report is lost\n";

std::set<std::string> namesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// Output that could not be written is an error, never a success: exit
// status 4, with a message wherever one can still be written.
TEST(BlockhostOutput, LostOutputIsExitStatusFour) {
    struct Case {
        const char* intent;
        std::vector<std::string> args;
        bool outRefused;
        bool errRefused;
        std::string err;  // standard error, when it takes writes
    };
    const std::vector<Case> cases = {
        {"the road as JSON", {"run", "--json"}, true, false, MSG_STDOUT_LOST},
        {"a model's road as text", {"model", examplesDirectory() + "/can_model.json"}, true, false, MSG_STDOUT_LOST},
        {"a model's road as JSON, written block by block",
         {"model", examplesDirectory() + "/can_model.json", "--json"},
         true,
         false,
         MSG_STDOUT_LOST},
        {"the sizes query as JSON",
         {"sizes", "--json", "1", "0.01", "3", "[0,1,2]", "10"},
         true,
         false,
         MSG_STDOUT_LOST},
        {"the help", {"--help"}, true, false, MSG_STDOUT_LOST},
        {"a block error: lost output is what a script must hear of",
         {"run", "--input", "double"},
         true,
         false,
         "blockhost: block \"can_tx\" stopped at input data type: " + std::string(protocol::kMsgNotCanType) + "\n" +
             MSG_STDOUT_LOST + "blockhost: 2 errors; the block stopped\n"},
        {"a usage message that cannot be written", {"run", "--bogus"}, false, true, ""},
        {"a complete road with neither stream writable", {"run"}, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        RunSettings settings;
        settings.outRefused = c.outRefused;
        settings.errRefused = c.errRefused;
        const ProcessResult result = runBlockhost(c.args, settings);
        EXPECT_EQ(result.exitStatus, 4) << "lost output is exit status 4";
        if (!c.errRefused) {
            EXPECT_EQ(result.err, c.err);
        }
    }
}

// The record goes to a temporary file beside its target, which takes the
// target's place only once the whole record is in it: a failed write leaves
// an earlier file as it was and no temporary behind.
TEST(BlockhostOutput, RecordFileIsReplacedOnlyWhenComplete) {
    const fs::path directory = fs::path(scratchDirectory()) / "records";
    fs::create_directories(directory);
    const std::string rtw = (directory / "can_tx.rtw").string();
    const std::string earlier = "an earlier record\n";
    writeScratchFile("records/can_tx.rtw", earlier);
#ifndef _WIN32
    fs::permissions(rtw, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif

    const ProcessResult replaced = runBlockhost({"run", "--rtw", rtw});
    ASSERT_EQ(replaced.exitStatus, 0) << replaced.err;
    EXPECT_EQ(compareWithGolden("blockhost_run_mode3.rtw", readFile(rtw)), "") << "the whole record replaces the file";
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"can_tx.rtw"}) << "no temporary file is left";
#ifndef _WIN32
    EXPECT_EQ(fs::status(rtw).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the file keeps its permissions";

    // Through a symbolic link the file it names is replaced; the link stays.
    const std::string link = (directory / "link.rtw").string();
    fs::create_symlink("can_tx.rtw", link);
    writeScratchFile("records/can_tx.rtw", earlier);
    const ProcessResult throughLink = runBlockhost({"run", "--rtw", link});
    ASSERT_EQ(throughLink.exitStatus, 0) << throughLink.err;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is not replaced by a file";
    EXPECT_EQ(compareWithGolden("blockhost_run_mode3.rtw", readFile(rtw)), "")
        << "the file the link names has the record";
    fs::remove(link);

    // A write that fails (here at a file size limit of 512 bytes, less than
    // the model's record) leaves the earlier file alone.
    writeScratchFile("records/can_tx.rtw", earlier);
    RunSettings sizeLimited;
    sizeLimited.outFile = "/dev/null";
    sizeLimited.fileSizeLimitBlocks = 1;
    const ProcessResult failed = runBlockhost({"model", examplesDirectory() + "/can_model.json", "--rtw", rtw},
                                              sizeLimited);
    EXPECT_EQ(failed.exitStatus, 4) << "a record that could not be written is lost output";
    EXPECT_EQ(failed.err,
              "blockhost: --rtw: writing the record file " + rtw + " failed: File too large; it is left as it was\n");
    EXPECT_EQ(readFile(rtw), earlier) << "the earlier record is untouched";
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"can_tx.rtw"}) << "the temporary file is removed";
#endif
}

// Paths may hold bytes that are not UTF-8 (a file name on Linux is any
// bytes but / and NUL); the JSON document carries them with each such byte
// replaced by U+FFFD, and the road runs as with any other path.
TEST(BlockhostOutput, PathsThatAreNotUtf8ReachJsonReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names are UTF-16 and hold no stray bytes";
#else
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string model = writeScratchFile("model\xff.json", R"({"blocks": [{"name": "a"}]})");
    const fs::path moduleDirectory = fs::path(scratchDirectory()) / "module\xff";
    fs::create_directories(moduleDirectory);
    const std::string module = (moduleDirectory / fs::path(moduleFile()).filename()).string();
    fs::copy_file(moduleFile(), module, fs::copy_options::overwrite_existing);

    struct Case {
        const char* intent;
        std::vector<std::string> args;
        const char* field;  // the document's field that holds the path
        std::string path;
    };
    const std::vector<Case> cases = {
        {"a model file's path", {"model", model, "--json"}, "modelFile", model},
        {"a module file's path for the road", {"run", "--json", "--module-file", module}, "moduleFile", module},
        {"a module file's path for the sizes query",
         {"sizes", "--json", "--module-file", module, "1"},
         "moduleFile",
         module},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult result = runBlockhost(c.args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const Json document = Json::parse(result.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << "the output is valid JSON (and so UTF-8):\n" << result.out;
        std::string expected = c.path;
        replaceAll(expected, "\xff", replacement);
        EXPECT_EQ(document[c.field], expected);
    }
    const ProcessResult named = runBlockhost({"model", model, "--json"});
    EXPECT_EQ(Json::parse(named.out, nullptr, false)["model"], "model" + replacement)
        << "the model named after its file";
#endif
}

}  // namespace
}  // namespace blockhost_test
