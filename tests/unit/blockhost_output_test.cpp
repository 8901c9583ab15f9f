// blockhost's output buffers: what reaches the stream and when, what a
// refused write does, and the one way a double is written.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim_host/blockhost/output.h"

namespace {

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
        out.write("end\n");
        out.flush();
        EXPECT_EQ(handovers.all(), "block \"a\": 7 42\nend\n");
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

// Doubles in every report and document read as std::to_chars writes them
// shortest, the oracle here: whole numbers of every length, with trailing
// zeros (where a plain and an exponent form compete), and bit patterns.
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
    // Through one Output, each value twice: nothing is kept between them.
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

}  // namespace
