// The block's sample time and its run-time methods, as the host reaches
// them on a registered block: through the installed slots and flag 101.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "registered_block.h"
#include "tests/support/wrapping_dims.h"
#include "tests/support/protocol.h"

namespace {

using registered_block::registeredBlock;

const char* const MSG_BAD_SAMPLE_TIME = protocol::kMsgBadSampleTime;
constexpr int FLAG_INITIALIZE_SAMPLE_TIMES = 101;
constexpr double SENTINEL = -2.0;  // what HostBlock puts in both arrays before any run

enum class Route { Slot, Flag };

void PrintTo(Route route, std::ostream* os) {
    *os << (route == Route::Slot ? "through the slot" : "by flag 101");
}

struct SampleTimeCase {
    const char* name;
    simhost::ArrayPtr (*sampleTime)();
    bool stored;    // false: "Bad Sample time setting." and neither array written
    double period;  // when stored
    double offset;
};

void PrintTo(const SampleTimeCase& c, std::ostream* os) {
    *os << c.name;
}

const SampleTimeCase SAMPLE_TIME_CASES[] = {
    // One element is the period; the offset defaults to 0.
    {"Period", [] { return simhost::makeDouble(0.01); }, true, 0.01, 0.0},
    // Two elements are period and offset; only the count matters, not the shape.
    {"PeriodOffsetRow",
     [] {
         return simhost::makeDoubleRow({0.01, 0.005});
     },
     true, 0.01, 0.005},
    {"PeriodOffsetColumn",
     [] {
         return simhost::makeDoubleColumn({0.01, 0.005});
     },
     true, 0.01, 0.005},
    // Values are not judged: an offset beyond the period is stored as given.
    {"OffsetBeyondPeriod",
     [] {
         return simhost::makeDoubleRow({0.1, 0.2});
     },
     true, 0.1, 0.2},
    // Inherited and continuous settings are plain values to the block.
    {"MinusOne", [] { return simhost::makeDouble(-1); }, true, -1.0, 0.0},
    {"Zero", [] { return simhost::makeDouble(0); }, true, 0.0, 0.0},
    {"Infinite", [] { return simhost::makeDouble(std::numeric_limits<double>::infinity()); }, true,
     std::numeric_limits<double>::infinity(), 0.0},
    // Other numeric classes are read by value, never as raw doubles.
    {"Int32PeriodZeroOffset",
     [] {
         return simhost::makeInt32Row({1, 0});
     },
     true, 1.0, 0.0},
    {"Int32PeriodAndOffset",
     [] {
         return simhost::makeInt32Row({5, 2});
     },
     true, 5.0, 2.0},
    {"SinglePeriod", [] { return simhost::makeNumericScalar(mxSINGLE_CLASS, 0.5); }, true, 0.5, 0.0},
    // Counts other than 1 or 2 are refused, even when the first two would do.
    {"Empty", [] { return simhost::makeEmptyDouble(); }, false, 0, 0},
    {"ThreeElements",
     [] {
         return simhost::makeDoubleRow({0.1, 0, 0});
     },
     false, 0, 0},
    // Sparse storage holds only the stored values: each element is read by
    // its stored index, and an element not stored is 0.
    {"SparsePeriodZeroOffsetStored",
     [] {
         return simhost::makeSparse(1, 2, {{0, 1, 0.01}});
     },
     true, 0.0, 0.01},
    {"SparseBothStored",
     [] {
         return simhost::makeSparse(2, 1, {{0, 0, 0.01}, {1, 0, 0.005}});
     },
     true, 0.01, 0.005},
    // Read by the code that reads a sparse Buffers, which places each stored
    // value by its own row whatever order the rows come in.
    {"SparseRowsNotAscending",
     [] {
         simhost::ArrayPtr array = simhost::makeSparse(2, 1, {{0, 0, 0.005}, {1, 0, 0.01}});
         array->ir = {1, 0};  // the same two values, stored row 1 first
         const double data[] = {0.01, 0.005};
         std::memcpy(array->realBytes.data(), data, sizeof data);
         return array;
     },
     true, 0.005, 0.01},
    {"SparseNothingStored", [] { return simhost::makeSparse(1, 1, {}); }, true, 0.0, 0.0},
    {"SparseOnlyPeriodStored",
     [] {
         return simhost::makeSparse(1, 2, {{0, 0, 0.5}});
     },
     true, 0.5, 0.0},
    // Dimensions whose product wraps to 1 or 2 are no such count.
    {"SparseWrapsToOneElement", [] { return simhost::makeSparse(wrapping_dims::ROWS, wrapping_dims::COLUMNS, {}); },
     false, 0, 0},
    {"SparseWrapsToTwoElements",
     [] {
         return simhost::makeSparse(wrapping_dims::ROWS, wrapping_dims::COLUMNS * 2, {{0, 0, 0.1}});
     },
     false, 0, 0},
    // Text and logical values hold no sample time, whatever their count.
    {"CharOneElement", [] { return simhost::makeString("1"); }, false, 0, 0},
    {"LogicalOneElement", [] { return simhost::makeLogical(true); }, false, 0, 0},
};

class SampleTime : public ::testing::TestWithParam<std::tuple<SampleTimeCase, Route>> {};

TEST_P(SampleTime, CopiesPeriodAndOffsetOrRefusesTheCount) {
    const auto& [c, route] = GetParam();
    auto block = registeredBlock(c.sampleTime());
    ASSERT_EQ(block->host.sampleTimes[0], SENTINEL) << "registration does not set the sample time";
    ASSERT_EQ(block->host.offsetTimes[0], SENTINEL) << "registration does not set the offset";

    if (route == Route::Slot) {
        ASSERT_NE(block->record().methods.mdlInitializeSampleTimes, nullptr) << "registration installs the slot";
        block->record().methods.mdlInitializeSampleTimes(&block->record());
    } else {
        const simhost::CallOutcome outcome = simhost::dispatchFlag(moduleUnderTest(), block->host,
                                                                   FLAG_INITIALIZE_SAMPLE_TIMES);
        EXPECT_FALSE(outcome.endedWithMessage) << "a bad setting travels in the error status, not as an ending";
    }

    if (c.stored) {
        EXPECT_EQ(block->host.sampleTimes[0], c.period) << "the period is copied exactly";
        EXPECT_EQ(block->host.offsetTimes[0], c.offset) << "the offset is copied exactly, or defaults to 0";
        EXPECT_EQ(block->host.errorStatus(), "") << "an accepted setting sets no error status";
    } else {
        EXPECT_EQ(block->host.sampleTimes[0], SENTINEL) << "a refused setting writes no period";
        EXPECT_EQ(block->host.offsetTimes[0], SENTINEL) << "a refused setting writes no offset";
        EXPECT_EQ(block->host.errorStatus(), MSG_BAD_SAMPLE_TIME) << "the refusal's message";
    }
    EXPECT_TRUE(block->registry.calls().empty()) << "the sample time needs no data types";
}

INSTANTIATE_TEST_SUITE_P(Timing, SampleTime,
                         ::testing::Combine(::testing::ValuesIn(SAMPLE_TIME_CASES),
                                            ::testing::Values(Route::Slot, Route::Flag)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Route::Slot ? "_BySlot" : "_ByFlag");
                         });

// Runs on one record: a failure keeps what an earlier run stored, and a
// later success does not clear the earlier error status.
TEST(SampleTimeRepeated, FailureKeepsEarlierValuesAndSuccessKeepsTheError) {
    auto block = registeredBlock(simhost::makeDoubleRow({0.01, 0.005}));
    SFcnRecord& record = block->record();
    simhost::HostBlock& host = block->host;

    record.methods.mdlInitializeSampleTimes(&record);
    ASSERT_EQ(host.sampleTimes[0], 0.01) << "precondition: first run stores the period";

    host.setParams(registered_block::blockParams(simhost::makeEmptyDouble()));
    record.methods.mdlInitializeSampleTimes(&record);
    EXPECT_EQ(host.sampleTimes[0], 0.01) << "a failed run leaves the earlier period";
    EXPECT_EQ(host.offsetTimes[0], 0.005) << "a failed run leaves the earlier offset";
    EXPECT_EQ(host.errorStatus(), MSG_BAD_SAMPLE_TIME) << "the failed run reports";

    host.setParams(registered_block::blockParams(simhost::makeDouble(0.2)));
    record.methods.mdlInitializeSampleTimes(&record);
    EXPECT_EQ(host.sampleTimes[0], 0.2) << "a later run overwrites the period";
    EXPECT_EQ(host.offsetTimes[0], 0.0) << "and resets the offset to its default";
    EXPECT_EQ(host.errorStatus(), MSG_BAD_SAMPLE_TIME) << "the module never clears an error status";
}

// A record holding fewer parameters than the block declares: an index at or
// beyond the count is no parameter, so SampleTime (index 1) is missing from
// a record of 0 or 1 and present in one of 4.
TEST(SampleTimeShortRecord, AMissingSampleTimeIsRefusedAndNothingIsRead) {
    struct Case {
        size_t paramCount;
        bool stored;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{4, true}}) {
        for (const Route route : {Route::Slot, Route::Flag}) {
            const std::string what = std::to_string(c.paramCount) + " parameters, " +
                                     (route == Route::Slot ? "through the slot" : "by flag 101");
            auto block = registeredBlock(simhost::makeDouble(0.25));
            std::vector<simhost::ArrayPtr> params = registered_block::blockParams(simhost::makeDouble(0.25));
            params.resize(c.paramCount);  // the host's array holds exactly these handles
            block->host.setParams(std::move(params));

            if (route == Route::Slot) {
                block->record().methods.mdlInitializeSampleTimes(&block->record());
            } else {
                simhost::dispatchFlag(moduleUnderTest(), block->host, FLAG_INITIALIZE_SAMPLE_TIMES);
            }
            EXPECT_EQ(block->host.sampleTimes[0], c.stored ? 0.25 : SENTINEL) << what;
            EXPECT_EQ(block->host.offsetTimes[0], c.stored ? 0.0 : SENTINEL) << what;
            EXPECT_EQ(block->host.errorStatus(), c.stored ? "" : MSG_BAD_SAMPLE_TIME) << what;
        }
    }
}

// mdlOutputs and mdlTerminate have no work in simulation: through their
// slots they change no byte of the record or of anything it points to, the
// error status included, whether or not one was set before.
TEST(RunTimeMethods, OutputsAndTerminateChangeNothing) {
    static const char EARLIER_STATUS[] = "status left by an earlier call";
    struct Method {
        const char* name;
        RecordMethod SFcnMethods::*slot;
    };
    const Method methods[] = {{"mdlOutputs", &SFcnMethods::mdlOutputs}, {"mdlTerminate", &SFcnMethods::mdlTerminate}};
    for (const Method& method : methods) {
        for (const char* status : {static_cast<const char*>(nullptr), EARLIER_STATUS}) {
            const std::string what = std::string(method.name) + (status ? " after an error" : " with no error");
            auto block = registeredBlock(simhost::makeDoubleRow({0.01, 0.005}));
            SFcnRecord& record = block->record();
            // A block in the state it runs in: negotiated and timed.
            record.methods.mdlSetInputPortDataType(&record, 0, block->standardId());
            record.methods.mdlInitializeSampleTimes(&record);
            record.errorStatus = status;
            block->registry.clearCalls();

            const RecordMethod run = record.methods.*method.slot;
            ASSERT_NE(run, nullptr) << what << ": registration installs the slot";
            const registered_block::Snapshot before = registered_block::snapshotOf(*block);
            run(&record);
            registered_block::expectSame(before, registered_block::snapshotOf(*block), what);
            EXPECT_EQ(record.errorStatus, status) << what << ": the error status is neither set nor cleared";
        }
    }
}

}  // namespace
