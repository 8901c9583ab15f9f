// Where --rtw puts the record: one table of kinds of target, each driven
// through the program in the three ways a person runs it (the road as text,
// the road as JSON, a model), with what the target, the report and the exit
// status must be. Then the cases where another user owns the target or the
// folder, the streams blockhost itself writes, stops by signal, and the
// module file it was told to load.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blockhost_process.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace blockhost_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string MSG_STDOUT_LOST = "blockhost: cannot write to standard output; the report is lost\n";

// One way of running blockhost that writes a record.
struct Mode {
    const char* name;
    std::vector<std::string> args;  // the command line before --rtw
    bool json;                      // the report is a JSON document, which names no record file
};

const std::vector<Mode>& modes() {
    static const std::vector<Mode> all = {
        {"the road as text", {"run"}, false},
        {"the road as JSON", {"run", "--json"}, true},
        {"a model as text", {"model", examplesDirectory() + "/can_model.json"}, false},
    };
    return all;
}

// What a mode reports and records when no file is written: the report of the
// same run without --rtw, and the record its JSON document carries.
struct Expected {
    std::string report;
    std::string record;
};

const Expected& expectedOf(const Mode& mode) {
    static std::vector<std::pair<const Mode*, Expected>> known;
    for (const auto& [m, expected] : known) {
        if (m == &mode) return expected;
    }
    const ProcessResult plain = runBlockhost(mode.args);
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    std::vector<std::string> asJson = mode.args;
    if (!mode.json) asJson.push_back("--json");
    const ProcessResult document = runBlockhost(asJson);
    known.push_back({&mode, Expected{plain.out, recordTextOf(document.out)}});
    return known.back().second;
}

// The report as it must be when the record went to rtw: a text report ends
// by naming it.
std::string reportWith(const Mode& mode, const std::string& rtw) {
    const std::string& report = expectedOf(mode).report;
    return mode.json ? report
                     : report + "code-generation record written to " + (rtw == "-" ? "standard output" : rtw) + "\n";
}

// A temporary file of blockhost's left anywhere under folder.
std::string temporaryLeftIn(const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) return it->path().string();
    }
    return "";
}

// Where the record must end up.
enum class Goes {
    ToTarget,          // into the file (or device) the target is, with the report as usual
    ToStandardOutput,  // the target is standard output, which holds the record alone: the text report goes to
                       // standard error, and a --json document cannot share it (refused, exit status 2)
    ToStandardError,   // the target is standard error, which holds the record alone
    Refused,           // exit status 2 before any work, the reason on standard error
};

// A target made in a folder of its own, and what to look at afterwards.
struct Prepared {
    std::string rtw;                        // what --rtw names
    std::string recordAt;                   // ToTarget: the file that must hold the record; empty: a device
    std::string message;                    // Refused: all of standard error
    RunSettings settings;                   // where the streams go, who runs
    std::function<std::string()> received;  // ToTarget on a FIFO: what its reader got
    std::function<void()> check;            // what else must hold afterwards (the link stays, the owner is kept)
};

struct Case {
    const char* intent;
    Goes goes;
    std::function<Prepared(const fs::path& folder)> prepare;
};

Prepared writesTo(const std::string& rtw, const std::string& recordAt = "") {
    Prepared target;
    target.rtw = rtw;
    target.recordAt = recordAt;
    return target;
}

std::string cannotWrite(const std::string& path, const std::string& reason) {
    return "blockhost: --rtw: cannot write the record file " + path + ": " + reason + "\n";
}

// Refused with the system's words for reason.
Prepared refusal(const std::string& rtw, const std::string& reason) {
    Prepared target = writesTo(rtw);
    target.message = cannotWrite(rtw, reason);
    return target;
}

const std::string EARLIER = "an earlier file\n";

std::string writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path.string();
}

// Runs every case in every mode, each in a fresh folder under root.
void runTable(const std::vector<Case>& cases, const fs::path& root) {
    for (size_t c = 0; c < cases.size(); ++c) {
        for (size_t m = 0; m < modes().size(); ++m) {
            const Case& row = cases[c];
            const Mode& mode = modes()[m];
            SCOPED_TRACE(std::string(row.intent) + ", " + mode.name);
            const Expected& expected = expectedOf(mode);
            const fs::path folder = root / (std::to_string(c) + "_" + std::to_string(m));
            fs::create_directories(folder);
            Prepared target = row.prepare(folder);
            RunSettings settings = target.settings;
            if (row.goes == Goes::ToStandardOutput && settings.outFile.empty()) {
                settings.outFile = (folder / "stdout.txt").string();
            }
            if (row.goes == Goes::ToStandardError && settings.errFile.empty()) {
                settings.errFile = (folder / "stderr.txt").string();
            }
            std::vector<std::string> args = mode.args;
            args.insert(args.end(), {"--rtw", target.rtw});
            const ProcessResult result = runBlockhost(args, settings);

            switch (row.goes) {
            case Goes::ToTarget:
                EXPECT_EQ(result.exitStatus, 0) << result.err;
                EXPECT_EQ(result.err, "");
                EXPECT_EQ(result.out, reportWith(mode, target.rtw)) << "the report is whole and alone";
                if (target.received) {
                    EXPECT_EQ(target.received(), expected.record) << "the reader got the record";
                } else if (!target.recordAt.empty()) {
                    EXPECT_EQ(readFile(target.recordAt), expected.record) << "the target holds the record";
                }
                break;
            case Goes::ToStandardOutput:
                if (mode.json) {
                    EXPECT_EQ(result.exitStatus, 2) << "the document and the record cannot share standard output";
                    EXPECT_EQ(result.err, "blockhost: --rtw: " + target.rtw +
                                              " is standard output, which holds the --json document; the record "
                                              "cannot go there too\n");
                    const Json document = Json::parse(readFile(settings.outFile));
                    EXPECT_EQ(document["errors"][0]["code"], "option.record-unwritable");
                    EXPECT_FALSE(document.contains("steps")) << "refused before any work";
                    break;
                }
                EXPECT_EQ(result.exitStatus, 0) << result.err;
                EXPECT_EQ(readFile(settings.outFile), expected.record) << "standard output holds the record alone";
                EXPECT_EQ(result.err, reportWith(mode, target.rtw)) << "the report went to standard error";
                break;
            case Goes::ToStandardError:
                EXPECT_EQ(result.exitStatus, 0);
                EXPECT_EQ(result.out, reportWith(mode, target.rtw));
                EXPECT_EQ(readFile(settings.errFile), expected.record) << "standard error holds the record";
                break;
            case Goes::Refused:
                EXPECT_EQ(result.exitStatus, 2) << "a target that cannot be written is bad input";
                EXPECT_EQ(result.err, target.message);
                if (mode.json) {
                    // The document says the same, and that nothing ran.
                    const Json document = Json::parse(result.out);
                    ASSERT_EQ(document["errors"].size(), 1u) << result.out;
                    EXPECT_EQ("blockhost: " + document["errors"][0]["entry"].get<std::string>() + ": " +
                                  document["errors"][0]["message"].get<std::string>() + "\n",
                              target.message);
                    EXPECT_FALSE(document.contains("steps")) << "refused before any work";
                    EXPECT_EQ(document["exitStatus"], 2);
                } else {
                    EXPECT_EQ(result.out, "") << "refused before any work";
                }
                break;
            }
            EXPECT_EQ(temporaryLeftIn(folder), "") << "no temporary file is left";
            if (target.check) target.check();
        }
    }
}

#ifndef _WIN32
// A FIFO whose reader takes everything until the writer closes it. A reader
// still waiting for a writer after the run (one that never came) is let go
// by a writer that opens and closes at once.
Prepared fifoWithReader(const fs::path& folder) {
    const std::string fifo = (folder / "fifo.rtw").string();
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
    std::shared_future<std::string> reader = std::async(std::launch::async, [fifo] { return readFile(fifo); }).share();
    Prepared target = writesTo(fifo);
    target.received = [fifo, reader] {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        return reader.get();
    };
    return target;
}

std::function<void()> linkStays(const fs::path& link, const fs::path& leadsTo) {
    return [link, leadsTo] {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link is still a link";
        EXPECT_EQ(fs::read_symlink(link), leadsTo) << "and leads where it did";
    };
}

// A name of the system's own, a link to /proc/self/fd/N: a run that
// replaced it (as blockhost once did) would break every program's
// /dev/stdout here, so the test says so loudly.
Prepared systemName(const std::string& name) {
    Prepared target = writesTo(name);
    target.check = linkStays(name, fs::read_symlink(name));
    return target;
}
#endif

// Every kind of target any user meets, in every mode.
TEST(BlockhostRecordTarget, EachKindOfTargetIsWrittenItsOwnWay) {
    std::vector<Case> cases = {
        {"a new file", Goes::ToTarget,
         [](const fs::path& folder) {
             const std::string rtw = (folder / "new.rtw").string();
             return writesTo(rtw, rtw);
         }},
        {"a plain file, replaced whole", Goes::ToTarget,
         [](const fs::path& folder) {
             const std::string rtw = writeFile(folder / "earlier.rtw", EARLIER);
             Prepared target = writesTo(rtw, rtw);
#ifndef _WIN32
             fs::permissions(rtw, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             target.check = [rtw] {
                 EXPECT_EQ(fs::status(rtw).permissions(),
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
                     << "the file keeps its permissions";
             };
#endif
             return target;
         }},
        {"the file standard output goes to, by its own name", Goes::ToStandardOutput,
         [](const fs::path& folder) {
             Prepared target = writesTo((folder / "out.txt").string());
             target.settings.outFile = target.rtw;
             return target;
         }},
        {"-, standard output", Goes::ToStandardOutput, [](const fs::path&) { return writesTo("-"); }},
        {"a file with a second hard link, written in place so that both names see the record", Goes::ToTarget,
         [](const fs::path& folder) {
             const std::string rtw = writeFile(folder / "linked.rtw", EARLIER);
             const std::string other = (folder / "other_name.rtw").string();
             fs::create_hard_link(rtw, other);
             Prepared target = writesTo(rtw, other);
             target.check = [rtw, other] {
                 EXPECT_TRUE(fs::equivalent(rtw, other)) << "the names are still one file";
#ifndef _WIN32
                 // (The C runtime's stat counts one link on Windows, whatever the file has.)
                 EXPECT_EQ(fs::hard_link_count(rtw), 2u);
#endif
             };
             return target;
         }},
        {"a missing folder", Goes::Refused,
         [](const fs::path& folder) {
             const std::string rtw = (folder / "missing" / "x.rtw").string();
             return refusal(rtw, "No such file or directory");
         }},
        {"a folder", Goes::Refused,
         [](const fs::path& folder) {
             const std::string rtw = folder.string();
             return refusal(rtw, "Is a directory");
         }},
    };
#ifdef _WIN32
    // The system's device names are devices in any folder, with any
    // extension, and are written as such.
    for (const char* device : {"NUL", "nul.rtw", "folder/NUL"}) {
        cases.push_back({"the null device by one of its names", Goes::ToTarget, [device](const fs::path& folder) {
                             fs::create_directories(folder / "folder");
                             return writesTo((folder / device).string());
                         }});
    }
#else
    const std::vector<Case> linuxCases = {
        {"the null device", Goes::ToTarget, [](const fs::path&) { return writesTo("/dev/null"); }},
        {"a FIFO: its reader gets the record", Goes::ToTarget, fifoWithReader},
        {"/dev/stdout, standard output sent to a file", Goes::ToStandardOutput,
         [](const fs::path&) { return systemName("/dev/stdout"); }},
        {"/proc/self/fd/1, standard output sent to a file", Goes::ToStandardOutput,
         [](const fs::path&) { return writesTo("/proc/self/fd/1"); }},
        {"/dev/stderr, standard error sent to a file", Goes::ToStandardError,
         [](const fs::path&) { return systemName("/dev/stderr"); }},
        {"a symbolic link: the file it names is replaced, the link stays", Goes::ToTarget,
         [](const fs::path& folder) {
             const std::string file = writeFile(folder / "named.rtw", EARLIER);
             fs::create_symlink("named.rtw", folder / "link.rtw");
             Prepared target = writesTo((folder / "link.rtw").string(), file);
             target.check = linkStays(folder / "link.rtw", "named.rtw");
             return target;
         }},
        {"a dangling symbolic link: the file it names is made, the link stays", Goes::ToTarget,
         [](const fs::path& folder) {
             fs::create_symlink("made.rtw", folder / "link.rtw");
             Prepared target = writesTo((folder / "link.rtw").string(), (folder / "made.rtw").string());
             target.check = linkStays(folder / "link.rtw", "made.rtw");
             return target;
         }},
        {"a chain of links, each relative to its own folder", Goes::ToTarget,
         [](const fs::path& folder) {
             fs::create_directories(folder / "a");
             fs::create_directories(folder / "b");
             fs::create_symlink("../b/second.rtw", folder / "a" / "first.rtw");
             fs::create_symlink("made.rtw", folder / "b" / "second.rtw");
             Prepared target = writesTo((folder / "a" / "first.rtw").string(), (folder / "b" / "made.rtw").string());
             target.check = linkStays(folder / "b" / "second.rtw", "made.rtw");
             return target;
         }},
        {"a name of 255 bytes, the longest one the folder takes", Goes::ToTarget,
         [](const fs::path& folder) {
             const std::string rtw = (folder / (std::string(251, 'n') + ".rtw")).string();
             return writesTo(rtw, rtw);
         }},
        {"the same long name, there already", Goes::ToTarget,
         [](const fs::path& folder) {
             const std::string rtw = writeFile(folder / (std::string(251, 'n') + ".rtw"), EARLIER);
             return writesTo(rtw, rtw);
         }},
        {"a name of 256 bytes", Goes::Refused,
         [](const fs::path& folder) {
             const std::string rtw = (folder / (std::string(252, 'n') + ".rtw")).string();
             return refusal(rtw, "File name too long");
         }},
        {"a dangling link into a missing folder", Goes::Refused,
         [](const fs::path& folder) {
             fs::create_symlink("missing/made.rtw", folder / "link.rtw");
             const std::string rtw = (folder / "link.rtw").string();
             Prepared target = refusal(rtw, "No such file or directory");
             target.check = linkStays(rtw, "missing/made.rtw");
             return target;
         }},
        {"a loop of links", Goes::Refused,
         [](const fs::path& folder) {
             fs::create_symlink("second.rtw", folder / "first.rtw");
             fs::create_symlink("first.rtw", folder / "second.rtw");
             const std::string rtw = (folder / "first.rtw").string();
             return refusal(rtw, "Too many levels of symbolic links");
         }},
        {"a path through a file", Goes::Refused,
         [](const fs::path& folder) {
             const std::string rtw = (fs::path(writeFile(folder / "file", EARLIER)) / "x.rtw").string();
             return refusal(rtw, "Not a directory");
         }},
    };
    cases.insert(cases.end(), linuxCases.begin(), linuxCases.end());
#endif
    runTable(cases, fs::path(scratchDirectory()) / "targets");
}

#ifndef _WIN32

// A file owned by root in folder, with mode.
std::string rootsFile(const fs::path& folder, const char* name, fs::perms mode) {
    const std::string file = writeFile(folder / name, EARLIER);
    fs::permissions(file, mode);
    return file;
}

std::function<void()> ownedBy(const std::string& file, uid_t user, gid_t group, fs::perms mode,
                              const std::string& content = "") {
    return [=] {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, user) << "the owner is kept";
        EXPECT_EQ(info.st_gid, group) << "the group is kept";
        EXPECT_EQ(fs::status(file).permissions(), mode) << "the permissions are kept";
        if (!content.empty()) {
            EXPECT_EQ(readFile(file), content) << "the file is left as it was";
        }
    };
}

// Where another user owns the target or the folder. Run as root (as the
// tests are here and in CI): root's runs replace another user's file, and
// the unprivileged user OTHER_USER_ID makes the runs that meet root's files
// and folders.
TEST(BlockhostRecordTarget, AnotherUsersFilesAndFolders) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "these cases need a second user: they run when the tests run as root";
    }
    const fs::perms all = fs::perms::all;
    const fs::perms sticky = fs::perms::all | fs::perms::sticky_bit;
    const fs::perms readWriteAll = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    const fs::perms readAll = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read;
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    const auto asOther = [](Prepared target) {
        target.settings.asOtherUser = true;
        return target;
    };
    const std::vector<Case> cases = {
        {"another user's file replaced by root: its owner, group and mode are kept", Goes::ToTarget,
         [=](const fs::path& folder) {
             const std::string rtw = rootsFile(folder, "theirs.rtw", ownerOnly);
             ::chown(rtw.c_str(), OTHER_USER_ID, OTHER_GROUP_ID);
             Prepared target = writesTo(rtw, rtw);
             target.check = ownedBy(rtw, OTHER_USER_ID, OTHER_GROUP_ID, ownerOnly);
             return target;
         }},
        {"root's file that all may write, in a sticky folder: written in place", Goes::ToTarget,
         [=](const fs::path& folder) {
             fs::permissions(folder, sticky);
             const std::string rtw = rootsFile(folder, "roots.rtw", readWriteAll);
             Prepared target = asOther(writesTo(rtw, rtw));
             target.check = ownedBy(rtw, 0, 0, readWriteAll);
             return target;
         }},
        {"root's file that all may write, in a folder all may write: written in place, root keeps it", Goes::ToTarget,
         [=](const fs::path& folder) {
             fs::permissions(folder, all);
             const std::string rtw = rootsFile(folder, "roots.rtw", readWriteAll);
             Prepared target = asOther(writesTo(rtw, rtw));
             target.check = ownedBy(rtw, 0, 0, readWriteAll);
             return target;
         }},
        {"root's file that others may only read, in a sticky folder", Goes::Refused,
         [=](const fs::path& folder) {
             fs::permissions(folder, sticky);
             const std::string rtw = rootsFile(folder, "roots.rtw", readAll);
             Prepared target = asOther(refusal(rtw, "Permission denied"));
             target.check = ownedBy(rtw, 0, 0, readAll, EARLIER);
             return target;
         }},
        {"its own file in a folder it may not write", Goes::Refused,
         [=](const fs::path& folder) {
             const std::string rtw = rootsFile(folder, "own.rtw", readAll);
             ::chown(rtw.c_str(), OTHER_USER_ID, OTHER_GROUP_ID);
             Prepared target = asOther(refusal(rtw, "Permission denied"));
             target.check = ownedBy(rtw, OTHER_USER_ID, OTHER_GROUP_ID, readAll, EARLIER);
             return target;
         }},
        {"its own file that it may only read", Goes::Refused,
         [=](const fs::path& folder) {
             fs::permissions(folder, all);
             const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
             const std::string rtw = rootsFile(folder, "own.rtw", readOnly);
             ::chown(rtw.c_str(), OTHER_USER_ID, OTHER_GROUP_ID);
             Prepared target = asOther(refusal(rtw, "Permission denied"));
             target.check = ownedBy(rtw, OTHER_USER_ID, OTHER_GROUP_ID, readOnly, EARLIER);
             return target;
         }},
        {"a new file in a folder it may not write", Goes::Refused,
         [=](const fs::path& folder) {
             const std::string rtw = (folder / "new.rtw").string();
             return asOther(refusal(rtw, "Permission denied"));
         }},
    };
    // The other user passes through the scratch folder to its own.
    fs::permissions(scratchDirectory(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path root = fs::path(scratchDirectory()) / "other_users";
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    runTable(cases, root);
}

#endif

// Standard streams that are closed, or a reader that has gone: lost output,
// status 4, whatever the mode; the record is still written where it goes,
// alone, and no temporary file is left.
TEST(BlockhostRecordTarget, LostStreamsAreStatusFourAndTheRecordStaysWhole) {
    struct Stream {
        const char* intent;
        RunSettings settings;
    };
    RunSettings closed;
    closed.outClosed = true;
    std::vector<Stream> streams = {
        {"standard output closed (>&-): no file of ours takes its place", closed},
    };
#ifndef _WIN32
    RunSettings pipeWithoutReader;
    pipeWithoutReader.outPipeClosed = true;
    streams.push_back({"standard output a pipe whose reader has gone (| head -c0): status 4, not death by SIGPIPE",
                       pipeWithoutReader});
#endif
    const fs::path root = fs::path(scratchDirectory()) / "lost_streams";
    for (const Stream& stream : streams) {
        for (const Mode& mode : modes()) {
            SCOPED_TRACE(std::string(stream.intent) + ", " + mode.name);
            const std::string record = expectedOf(mode).record;
            const fs::path folder = root / std::to_string(&stream - streams.data()) / mode.name;
            fs::create_directories(folder);
            const std::string rtw = writeFile(folder / "record.rtw", EARLIER);
            std::vector<std::string> args = mode.args;
            args.insert(args.end(), {"--rtw", rtw});
            const ProcessResult result = runBlockhost(args, stream.settings);
            EXPECT_EQ(result.exitStatus, 4) << "the report is lost";
            EXPECT_EQ(result.err, MSG_STDOUT_LOST);
            EXPECT_EQ(readFile(rtw), record) << "the record, and nothing of the report";
            EXPECT_EQ(temporaryLeftIn(folder), "");
        }
    }

#ifndef _WIN32
    // The record sent to a standard output that is gone is lost with it.
    const ProcessResult toClosed = runBlockhost({"run", "--rtw", "/dev/stdout"}, closed);
    EXPECT_EQ(toClosed.exitStatus, 4);
    EXPECT_EQ(toClosed.err, MSG_STDOUT_LOST);
#endif

    // A closed standard error is lost output only when there was something
    // to say there.
    RunSettings errClosed;
    errClosed.errClosed = true;
    EXPECT_EQ(runBlockhost({"run"}, errClosed).exitStatus, 0) << "nothing needed saying";
    EXPECT_EQ(runBlockhost({"run", "--rtw", (root / "missing" / "x.rtw").string()}, errClosed).exitStatus, 4)
        << "the refusal could not be said";
}

#ifndef _WIN32

bool hasTemporary(const fs::path& folder) {
    return !temporaryLeftIn(folder).empty();
}

// A run stopped halfway by any signal sent to end a program removes its
// temporary file, leaves the target as it was, and dies by the signal, as
// the sender meant. (The run is held halfway by a standard output nobody
// reads.)
TEST(BlockhostRecordTarget, StopBySignalRemovesTheTemporaryFile) {
    // Some of these dump core by default: none is wanted here.
    struct rlimit core {};
    getrlimit(RLIMIT_CORE, &core);
    const struct rlimit noCore = {0, core.rlim_max};
    setrlimit(RLIMIT_CORE, &noCore);
    std::string blocks;
    for (int i = 0; i < 400; ++i)
        blocks += std::string(i == 0 ? "" : ", ") + R"({"name": "tx)" + std::to_string(i) + "\"}";
    const std::string model = writeScratchFile("stopped.json", R"({"name": "stopped", "blocks": [)" + blocks + "]}");
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                           SIGABRT, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(stop));
        const fs::path folder = fs::path(scratchDirectory()) / "stopped" / std::to_string(stop);
        fs::create_directories(folder);
        const std::string rtw = writeFile(folder / "record.rtw", EARLIER);
        const StoppedRun run = stopBlockhostMidway({"model", model, "--rtw", rtw}, stop,
                                                   [&folder] { return hasTemporary(folder); });
        EXPECT_TRUE(run.endedBySignal) << "exit status " << run.exitStatus;
        EXPECT_EQ(run.signal, stop);
        EXPECT_EQ(temporaryLeftIn(folder), "") << "the temporary file is removed";
        EXPECT_EQ(readFile(rtw), EARLIER) << "the target is left as it was";
    }
    setrlimit(RLIMIT_CORE, &core);
}

// A model with a block that stopped leaves every kind of target as it was:
// a code generator must not take the blocks that completed for the model.
// Standard error says so, after the stopped block.
TEST(BlockhostRecordTarget, AStoppedModelLeavesTheTargetAsItWas) {
    const std::string model = writeScratchFile("one_stops.json", R"({"name": "one_stops", "blocks": [
        {"name": "first"}, {"name": "refused", "input": "double"}]})");
    const std::string since = ", since 1 of 2 blocks stopped; the record is written only when every block completes\n";
    struct Case {
        const char* intent;
        std::function<Prepared(const fs::path& folder)> prepare;
        bool kept;  // a file that is left as it was; else a stream that gets nothing
    };
    const std::vector<Case> cases = {
        {"a plain file", [](const fs::path& folder) { return writesTo(writeFile(folder / "r.rtw", EARLIER)); }, true},
        {"a new file", [](const fs::path& folder) { return writesTo((folder / "new.rtw").string()); }, true},
        {"a file with a second hard link",
         [](const fs::path& folder) {
             const std::string rtw = writeFile(folder / "linked.rtw", EARLIER);
             fs::create_hard_link(rtw, folder / "other_name.rtw");
             return writesTo(rtw);
         },
         true},
        {"a FIFO", fifoWithReader, false},
        {"standard output",
         [](const fs::path& folder) {
             Prepared target = writesTo("-");
             target.settings.outFile = (folder / "stdout.txt").string();
             return target;
         },
         false},
    };
    const fs::path root = fs::path(scratchDirectory()) / "stopped_model";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const fs::path folder = root / std::to_string(&c - cases.data());
        fs::create_directories(folder);
        const Prepared target = c.prepare(folder);
        const bool existed = fs::exists(target.rtw);
        const ProcessResult result = runBlockhost({"model", model, "--rtw", target.rtw}, target.settings);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        const std::string name = target.rtw == "-" ? "standard output" : target.rtw;
        const std::string note = "blockhost: --rtw: " +
                                 (c.kept ? "the record file " + name + " is left as it was"
                                         : "nothing is written to " + name) +
                                 since;
        // (With the record on standard output the text report is on standard error too.)
        const size_t stop = result.err.find("blockhost: block \"refused\" stopped at input data type: ");
        EXPECT_NE(stop, std::string::npos) << result.err;
        EXPECT_GT(result.err.find(note), stop) << "the stopped block, then the note:\n" << result.err;
        if (target.received) {
            EXPECT_EQ(target.received(), "") << "the reader got nothing";
        } else if (!target.settings.outFile.empty()) {
            EXPECT_EQ(readFile(target.settings.outFile), "") << "standard output got nothing";
        } else if (existed) {
            EXPECT_EQ(readFile(target.rtw), EARLIER) << "the file is as it was";
        } else {
            EXPECT_FALSE(fs::exists(target.rtw)) << "no file is made";
        }
        EXPECT_EQ(temporaryLeftIn(folder), "") << "no temporary file is left";
    }
    // One block that stops: the block, not a count.
    const std::string rtw = writeFile(root / "run.rtw", EARLIER);
    const ProcessResult run = runBlockhost({"run", "--input", "double", "--rtw", rtw});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("blockhost: --rtw: the record file " + rtw +
                           " is left as it was, since the block stopped; the record is written only when every "
                           "block completes\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(rtw), EARLIER);
}

// What the run reports is decided once the record is written: a record
// that goes to a standard error that refuses it makes the document, the
// text and the exit status say lost output alike.
TEST(BlockhostRecordTarget, TheOutcomeIsDecidedAfterTheRecord) {
    RunSettings errFull;
    errFull.errFile = "/dev/full";
    const ProcessResult json = runBlockhost({"run", "--json", "--rtw", "/dev/stderr"}, errFull);
    EXPECT_EQ(json.exitStatus, 4);
    const Json document = Json::parse(json.out);
    EXPECT_EQ(document["exitStatus"], 4) << "the document says the status the process ends with";
    std::vector<std::string> codes;
    for (const Json& error : document["errors"]) codes.push_back(error["code"]);
    EXPECT_EQ(codes, (std::vector<std::string>{"output.record-file-failed", "output.lost"}));
    EXPECT_EQ(document["errors"][0]["message"],
              "--rtw: writing the record file /dev/stderr failed: the stream refused the write");

    struct Case {
        const char* intent;
        std::vector<std::string> args;
        RunSettings settings;
    };
    const std::vector<Case> cases = {
        {"a record on standard error, which refuses it",
         {"model", examplesDirectory() + "/can_model.json", "--rtw", "/dev/stderr"},
         errFull},
        {"a device that refuses the record", {"run", "--rtw", "/dev/full"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const ProcessResult text = runBlockhost(c.args, c.settings);
        EXPECT_EQ(text.exitStatus, 4);
        EXPECT_EQ(text.out.find("code-generation record written"), std::string::npos)
            << "no word of a record that was not written:\n"
            << text.out;
        EXPECT_EQ(text.out.substr(text.out.size() - 1), "\n") << "the report still ends";
    }
}

// The null device is never one of blockhost's own streams, and a stream
// closed at start (the null device since) is never the record's target:
// the record goes to the device, and nothing is lost.
TEST(BlockhostRecordTarget, TheNullDeviceIsNoStreamOfOurs) {
    RunSettings errClosed;
    errClosed.errClosed = true;
    RunSettings outToNull;
    outToNull.outFile = "/dev/null";
    RunSettings errToNull;
    errToNull.errFile = "/dev/null";
    for (const RunSettings& settings : {errClosed, outToNull, errToNull}) {
        SCOPED_TRACE(settings.errClosed         ? "standard error closed"
                     : settings.outFile.empty() ? "standard error on it"
                                                : "standard output on it");
        const ProcessResult result = runBlockhost(
            {"model", examplesDirectory() + "/can_model.json", "--rtw", "/dev/null"}, settings);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        if (settings.outFile.empty()) {
            EXPECT_NE(result.out.find("code-generation record written to /dev/null\n"), std::string::npos);
        }
    }
}

#endif

#ifdef _WIN32
// Ctrl+Break halfway removes the temporary file and leaves the target as it
// was; the system then ends the program as Ctrl+Break does. (Ctrl+C takes
// the same handler, and so do closing the console, logging off and shutting
// down, which a test cannot send.) Where the system sends no console event,
// as Wine without a console, the test says so and skips.
TEST(BlockhostRecordTarget, ConsoleBreakRemovesTheTemporaryFile) {
    std::string blocks;
    for (int i = 0; i < 400; ++i)
        blocks += std::string(i == 0 ? "" : ", ") + R"({"name": "tx)" + std::to_string(i) + "\"}";
    const std::string model = writeScratchFile("broken.json", R"({"name": "broken", "blocks": [)" + blocks + "]}");
    const fs::path folder = fs::path(scratchDirectory()) / "console_break";
    fs::create_directories(folder);
    const std::string rtw = writeFile(folder / "record.rtw", EARLIER);
    const ConsoleStop stop = stopBlockhostByConsoleEvent({"model", model, "--rtw", rtw}, CTRL_BREAK_EVENT,
                                                         [&folder] { return !temporaryLeftIn(folder).empty(); });
    if (!stop.sent) GTEST_SKIP() << "the system sends no console event here";
    EXPECT_TRUE(stop.ended) << "Ctrl+Break ends the program";
    EXPECT_EQ(temporaryLeftIn(folder), "") << "the temporary file is removed";
    EXPECT_EQ(readFile(rtw), EARLIER) << "the target is left as it was";
}
#endif

// The file --module-file names is the file loaded, however the loader's
// search would find a file of that name: beside the program (Windows), or on
// LD_LIBRARY_PATH (Linux), where the built module is. Here the name in the
// working folder is no module at all, so loading it fails.
TEST(BlockhostModuleFile, TheFileNamedIsTheFileLoaded) {
    const std::string name = fs::path(moduleFile()).filename().string();
    const fs::path notAModule = fs::path(scratchDirectory()) / "not_a_module";
    fs::create_directories(notAModule);
    writeFile(notAModule / name, "not a module\n");
    const fs::path copy = fs::path(scratchDirectory()) / "module_copy";
    fs::create_directories(copy);
    fs::copy_file(moduleFile(), copy / name, fs::copy_options::overwrite_existing);

    for (const std::string& spelt : {name, "./" + name}) {
        SCOPED_TRACE(spelt);
        RunSettings settings;
        settings.workingDirectory = notAModule.string();
        settings.environment = {{"LD_LIBRARY_PATH", fs::path(moduleFile()).parent_path().string()}};
        const ProcessResult result = runBlockhost({"run", "--module-file", spelt}, settings);
        EXPECT_EQ(result.exitStatus, 3) << "the file in the working folder is loaded, and is no module";
        EXPECT_EQ(result.err.rfind("blockhost: cannot load the module file " + spelt + ": ", 0), 0u) << result.err;

        settings.workingDirectory = copy.string();
        const ProcessResult loaded = runBlockhost({"run", "--json", "--module-file", spelt}, settings);
        EXPECT_EQ(loaded.exitStatus, 0) << loaded.err;
        const Json document = Json::parse(loaded.out);
        EXPECT_TRUE(fs::equivalent(document["moduleFile"].get<std::string>(), copy / name))
            << "the copy in the working folder ran: " << document["moduleFile"];
    }
}

}  // namespace
}  // namespace blockhost_test
