// blockhost's output buffers and the spool that keeps a model's record for
// the end of its JSON document: what reaches the stream and when, what a
// refused write does, and that the spool hands back exactly the text it was
// given, in pieces that end at line breaks, leaving no file behind.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim_host/blockhost/output.h"
#include "sim_host/blockhost/record_file.h"
#include "sim_host/blockhost/text_spool.h"

namespace {

namespace fs = std::filesystem;
using blockhost::Output;

// A sink that keeps every hand-over apart, and refuses from the
// refuseFrom-th write on (0: never).
struct Handovers {
    std::vector<std::string> writes;
    int flushes = 0;
    size_t refuseFrom = 0;
    std::string all() const {
        std::string text;
        for (const std::string& write : writes) text += write;
        return text;
    }
};

class RecordingSink : public blockhost::OutputSink {
public:
    explicit RecordingSink(Handovers& handovers) : handovers_(handovers) {}
    bool write(const char* data, size_t size) override {
        if (handovers_.refuseFrom != 0 && handovers_.writes.size() + 1 >= handovers_.refuseFrom) return false;
        handovers_.writes.emplace_back(data, size);
        return true;
    }
    bool flush() override {
        ++handovers_.flushes;
        return true;
    }

private:
    Handovers& handovers_;
};

// Someone watching (a terminal) gets each block as soon as it is done; a
// file or a pipe gets the report when the buffer fills and at the end.
TEST(BlockhostOutput, HandsOverPerBlockOnlyWhenSomeoneWatches) {
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "a terminal" : "a file or a pipe");
        Handovers handovers;
        Output out(std::make_unique<RecordingSink>(handovers), interactive);
        out << "block \"a\": " << 7 << ' ' << size_t{42} << '\n';
        EXPECT_TRUE(handovers.writes.empty()) << "nothing is handed over within a block";
        out.endOfBlock();
        if (interactive) {
            EXPECT_EQ(handovers.all(), "block \"a\": 7 42\n") << "a finished block is handed over at once";
        } else {
            EXPECT_TRUE(handovers.writes.empty()) << "a block's end alone hands nothing over";
        }
        out.stream() << "help " << 3.5 << '\n';  // what a library writes shares the buffer
        out.write("end\n");
        out.flush();
        EXPECT_EQ(handovers.all(), "block \"a\": 7 42\nhelp 3.5\nend\n");
        EXPECT_GE(handovers.flushes, 1) << "a flush reaches the sink";
        EXPECT_FALSE(out.lost());
    }

    // Without anyone watching, the buffer goes out only when it fills: in
    // pieces of its size, never more calls than that needs.
    Handovers handovers;
    Output out(std::make_unique<RecordingSink>(handovers), false);
    const std::string line(100, 'x');
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        out.write(line);
        out.put('\n');
        out.endOfBlock();
        expected += line + '\n';
    }
    EXPECT_EQ(handovers.writes.size(), expected.size() / 65536) << "one hand-over per full buffer";
    const std::string longText(200000, 'y');  // longer than the buffer: in order, after what came before
    out.write(longText);
    out.repeat(' ', 70000);
    out.flush();
    EXPECT_TRUE(handovers.all() == expected + longText + std::string(70000, ' '))
        << "every byte once, in the order written";
}

// A stream that refuses a write loses the output: nothing more reaches it,
// and lost() says so, for the exit status.
TEST(BlockhostOutput, ARefusedWriteLosesTheRest) {
    Handovers handovers;
    handovers.refuseFrom = 2;
    Output out(std::make_unique<RecordingSink>(handovers), true);
    out << "first block\n";
    out.endOfBlock();
    EXPECT_FALSE(out.lost());
    out << "second block\n";
    out.endOfBlock();
    EXPECT_TRUE(out.lost()) << "the refused hand-over is seen at once";
    handovers.refuseFrom = 0;  // the stream would take writes again
    out << "third block\n";
    out.write(std::string(100000, 'z'));
    out.flush();
    EXPECT_TRUE(out.lost());
    EXPECT_EQ(handovers.all(), "first block\n") << "nothing after the refusal is written";
}

// Doubles in the text reports read as std::to_chars writes them, the
// oracle here; whole numbers take a quicker way, so they are many.
TEST(BlockhostOutput, WritesDoublesAsTheShortestTextThatReadsBack) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.01,
                                  10.0,
                                  99999.0,
                                  100000.0,
                                  120000.0,
                                  1234567.0,
                                  1e6,
                                  -1e6,
                                  5200229.0,
                                  999999999999999.0,
                                  1e15,
                                  1e20,
                                  1e300,
                                  5e-324,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(22);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // Whole numbers of every length, with trailing zeros now and then.
        double whole = static_cast<double>(random() % 1000000000000000u) * (i % 2 == 0 ? 1 : -1);
        for (int zeros = static_cast<int>(random() % 4); zeros > 0; --zeros) whole = std::trunc(whole / 10) * 10;
        values.push_back(std::trunc(whole / std::pow(10.0, static_cast<double>(random() % 15))));
    }
    // Through one Output, each value twice, so that the second one is the
    // text kept from the first.
    Handovers handovers;
    Output out(std::make_unique<RecordingSink>(handovers), false);
    std::string expected;
    for (double value : values) {
        char text[64];
        const std::string_view shortest(text,
                                        static_cast<size_t>(std::to_chars(text, text + sizeof text, value).ptr - text));
        for (int twice = 0; twice < 2; ++twice) {
            out.writeShortest(value);
            out.put(' ');
            expected += std::string(shortest) + ' ';
        }
    }
    out.flush();
    const std::string written = handovers.all();
    if (written != expected) {
        const size_t at = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
                          written.begin();
        FAIL() << "the first double written otherwise: near \"" << expected.substr(at > 20 ? at - 20 : 0, 60)
               << "\", written \"" << written.substr(at > 20 ? at - 20 : 0, 60) << "\"";
    }
}

// The spool's temporary files go to the folder TMPDIR names, which is the
// test's own here, so that it can see that none is left there.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // A name of this process's own: several test programs may run at
        // once (ctest -j, the mutation check's workers).
        std::random_device random;
        do {
            path_ = fs::temp_directory_path() /
                    ("blockhost_spool_test_" + std::to_string(random()) + "_" + std::to_string(random()));
        } while (!fs::create_directory(path_));
        const char* before = std::getenv("TMPDIR");
        if (before != nullptr) before_ = before;
        hadBefore_ = before != nullptr;
        setTemporaryFolder(path_.string());
    }
    ~TemporaryFolder() {
        if (hadBefore_) {
            setTemporaryFolder(before_);
        } else {
            unsetTemporaryFolder();
        }
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    bool isEmpty() const { return fs::is_empty(path_); }
    static void setTemporaryFolder(const std::string& folder) {
#ifdef _WIN32
        _putenv_s("TMP", folder.c_str());
        _putenv_s("TEMP", folder.c_str());
#else
        setenv("TMPDIR", folder.c_str(), 1);
#endif
    }
    static void unsetTemporaryFolder() {
#ifdef _WIN32
        _putenv_s("TMP", "");
        _putenv_s("TEMP", "");
#else
        unsetenv("TMPDIR");
#endif
    }

private:
    fs::path path_;
    std::string before_;
    bool hadBefore_ = false;
};

std::vector<std::string> replayed(blockhost::TextSpool& spool) {
    std::vector<std::string> pieces;
    spool.replay([&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

// Lines of a record, one in a hundred very long (a block's Buffers of many
// elements), so that some pieces hold a single line longer than a piece.
std::string recordLines(size_t size) {
    std::string text;
    for (size_t line = 0; text.size() < size; ++line) {
        text += "  Block {\n    Name  \"tx_" + std::to_string(line) + "\"\n";
        if (line % 100 == 7) text += "    Buffers  [" + std::string(70000, '1') + "]\n";
    }
    return text + "}";  // the last piece ends without a line break
}

TEST(BlockhostTextSpool, HandsBackTheTextInPiecesThatEndAtLineBreaks) {
    struct Case {
        const char* intent;
        size_t size;
    };
    const std::vector<Case> cases = {
        {"a small record, held in memory", 5000},
        {"a record of several megabytes, kept in a temporary file", 3 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const TemporaryFolder folder;
        const std::string text = recordLines(c.size);
        std::vector<std::string> pieces;
        {
            blockhost::TextSpool spool;
            for (size_t at = 0; at < text.size(); at += 241) spool.append(std::string_view(text).substr(at, 241));
            EXPECT_EQ(spool.inFile(), c.size > 1024 * 1024) << "only a text beyond a megabyte goes to a file";
#ifndef _WIN32
            EXPECT_TRUE(folder.isEmpty()) << "a temporary file has no name in the folder";
#endif
            pieces = replayed(spool);
        }
        EXPECT_TRUE(folder.isEmpty()) << "no temporary file is left behind";
        std::string joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i + 1 < pieces.size()) {
                EXPECT_EQ(pieces[i].back(), '\n') << "piece " << i << " ends at a line break";
            }
            joined += pieces[i];
        }
        EXPECT_TRUE(joined == text) << "the pieces join up to the text (" << joined.size() << " bytes of "
                                    << text.size() << ")";
        if (c.size > 1024 * 1024) {
            EXPECT_GT(pieces.size(), 10u) << "a long text comes back in many pieces";
        }
    }
}

// Where no temporary file can be made, the spool keeps everything in
// memory: it costs memory, but loses nothing.
TEST(BlockhostTextSpool, KeepsTheTextInMemoryWhenNoTemporaryFileCanBeMade) {
    const TemporaryFolder folder;
    TemporaryFolder::setTemporaryFolder((folder.path() / "missing").string());
    const std::string text = recordLines(2 * 1024 * 1024);
    blockhost::TextSpool spool;
    spool.append(text);
    EXPECT_FALSE(spool.inFile());
    std::string joined;
    for (const std::string& piece : replayed(spool)) joined += piece;
    EXPECT_TRUE(joined == text);
}

}  // namespace
