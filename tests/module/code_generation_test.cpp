// mdlRTW end to end: the built module, loaded as a host loads it, registers a
// block on the project's host and then writes that block's entries into the
// host's code-generation record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "module_under_test.h"
#include "sim_host/codegen_record.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"
#include "tests/support/codegen_trace.h"
#include "tests/support/record_check.h"
#include "tests/support/wrapping_dims.h"
#include "tests/support/protocol.h"

namespace {

using codegen_trace::describeTrace;
using codegen_trace::listing;
using simhost::ArrayPtr;

const char* const MSG_PAIR_NULL = protocol::kMsgPairNull;
constexpr double FLAG_RTW = 119;

// What the host left in the error status; code generation that goes well, or
// fails only in the host, must keep this very pointer.
constexpr const char* UNTOUCHED = "error status as the host left it";

using BuffersMaker = ArrayPtr (*)();

// The five dialog parameters in dialog order, SampleTime 0.01.
std::vector<ArrayPtr> dialogParams(double module, double txMode, ArrayPtr buffers, double fifoQueueLength) {
    return simhost::dialogParameters(module, simhost::makeDouble(0.01), txMode, std::move(buffers), fifoQueueLength);
}

// A block registered through the module's registration call, with the host's
// registry and code-generation record. Never moves: the record's address is
// the block's identity for the module. Each pair is read back as it is
// written, and the whole record when the block goes.
struct RegisteredBlock : simhost::BlockOnHost {
    simhost::HostBlock& block = host;

    explicit RegisteredBlock(std::vector<ArrayPtr> params) : BlockOnHost(moduleUnderTest().baseName()) {
        block.setParams(std::move(params));
        record_check::watch(block);
    }
    ~RegisteredBlock() {
        EXPECT_TRUE(record_check::readsBack(codegen, errorStatus() != UNTOUCHED && errorStatus() != nullptr));
    }
    RegisteredBlock(const RegisteredBlock&) = delete;
    RegisteredBlock& operator=(const RegisteredBlock&) = delete;

    // The registration must be clean and install mdlRTW; the error status is
    // then set to UNTOUCHED for the code-generation call.
    testing::AssertionResult registered() {
        const simhost::RegistrationResult result = simhost::registerBlock(moduleUnderTest(), block);
        if (result.outcome.endedWithMessage) {
            return testing::AssertionFailure() << "registration ended: " << result.outcome.message;
        }
        if (!block.errorStatus().empty()) {
            return testing::AssertionFailure() << "registration set the error status: " << block.errorStatus();
        }
        if (block.record.methods.mdlRTW == nullptr) {
            return testing::AssertionFailure() << "registration left the mdlRTW slot empty";
        }
        if (!codegen.trace().empty()) return testing::AssertionFailure() << "registration wrote code";
        block.record.errorStatus = UNTOUCHED;
        return testing::AssertionSuccess();
    }

    // The host's call through the installed slot.
    void mdlRTW() { block.record.methods.mdlRTW(&block.record); }
    const char* errorStatus() const { return block.record.rootRecord->errorStatus; }
};

void expectErrorStatus(const RegisteredBlock& host, const char* expected) {
    if (expected == nullptr) {
        EXPECT_EQ(host.errorStatus(), UNTOUCHED) << "the error status must be left alone";
    } else {
        ASSERT_NE(host.errorStatus(), nullptr) << "the refusal must set the error status";
        EXPECT_STREQ(host.errorStatus(), expected) << "wrong message";
    }
}

// The six calls of the settings block with the given values as printed.
std::vector<std::string> settingsCalls(int module, int txMode, const std::string& buffers, int nBuffers,
                                       int fifoQueueLength) {
    return {
        "text SFcnParamSettings {",
        "Module k6 dt0x6 1x1 = " + std::to_string(module),
        "TxMode k6 dt0x6 1x1 = " + std::to_string(txMode),
        "Buffers k7 dt0x6 " + std::to_string(nBuffers) + "x1 = " + buffers,
        "FifoQueueLength k6 dt0x6 1x1 = " + std::to_string(fifoQueueLength),
        "text }",
    };
}

// The six calls of transmit mode 3's PWork definition.
const std::vector<std::string> CIRCULAR_BUFFER_CALLS = {
    "NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {",          "Name k1 dt0x0 1x1 = \"pCanTxCircBuffer\"",
    "Width k6 dt0x6 1x1 = 1",           "StartIndex k6 dt0x6 1x1 = 0", "text }",
};

std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

ArrayPtr int32Buffers() {
    return simhost::makeInt32Row({0, 1, 2});
}
ArrayPtr emptyInt32Buffers() {
    return simhost::makeInt32Row({});
}
ArrayPtr doubleBuffers() {
    return simhost::makeDoubleRow({0, 1, 2});
}
ArrayPtr emptyDoubleBuffers() {
    return simhost::makeEmptyDouble(1, 0);
}
ArrayPtr unrepresentableDoubleBuffers() {
    return simhost::makeDoubleRow({1.9, -1.9, 1e10, std::numeric_limits<double>::quiet_NaN()});
}
// Three elements, but a data pointer that answers null.
ArrayPtr int32BuffersWithoutData() {
    ArrayPtr buffers = simhost::makeInt32Row({0, 1, 2});
    buffers->forgeNullData = true;
    return buffers;
}
ArrayPtr doubleBuffersWithoutData() {
    ArrayPtr buffers = simhost::makeDoubleRow({0, 1, 2});
    buffers->forgeNullData = true;
    return buffers;
}

// Sparse storage: the data hold only the stored values, so every other
// element must be written as 0, never read from past the data.
ArrayPtr sparseDoubleBuffers() {
    return simhost::makeSparse(1, 4, {{0, 1, 7.0}, {0, 3, -2.5}});
}
ArrayPtr sparseColumnBuffers() {
    return simhost::makeSparse(3, 1, {{2, 0, 5.0}});
}
ArrayPtr sparseEmptyOfThree() {
    return simhost::makeSparse(1, 3, {});
}
// A row index the array does not have (3 in one row, then one far beyond):
// those values are no element of the array and are placed nowhere.
ArrayPtr sparseBuffersWithBadRows() {
    ArrayPtr buffers = simhost::makeSparse(1, 3, {{0, 0, 4.0}, {0, 1, 5.0}, {0, 2, 6.0}});
    buffers->ir = {0, 1, 1000};
    return buffers;
}
ArrayPtr sparseLogicalBuffers() {
    return simhost::makeSparse(2, 2, {{1, 0, 1.0}, {0, 1, 1.0}}, mxLOGICAL_CLASS);
}
// More elements than the record can count as int32, whatever a wrapped
// product of the dimensions would say: refused as a vector without data.
ArrayPtr sparseWrappingBuffers() {
    return simhost::makeSparse(wrapping_dims::ROWS, wrapping_dims::COLUMNS, {{0, 0, 3.0}});
}

struct RtwCase {
    const char* intent;
    double module;
    double txMode;
    BuffersMaker buffers;
    double fifoQueueLength;
    int failFromCall;  // the host answers failAnswer from this writer call on; 0 = never
    int failAnswer;
    std::vector<std::string> calls;  // the host's trace, described
    bool buffersAreParameterData;    // Buffers' value pointer is the parameter's own data
    const char* errorStatus;         // null: left alone
};

TEST(MdlRtw, WritesTheBlockEntriesForEachCase) {
    const std::vector<RtwCase> cases = {
        {"mode 1: settings only, Module 2.7 and FifoQueueLength 10.9 truncated", 2.7, 1, int32Buffers, 10.9, 0, 1,
         settingsCalls(2, 1, "[0, 1, 2]", 3, 10), true, nullptr},
        {"mode 3: the settings, then the PWork definition", 2.7, 3, int32Buffers, 10.9, 0, 1,
         settingsCalls(2, 3, "[0, 1, 2]", 3, 10) + CIRCULAR_BUFFER_CALLS, true, nullptr},
        {"TxMode 3.9 is mode 3: the work vector is written", 2.7, 3.9, int32Buffers, 10.9, 0, 1,
         settingsCalls(2, 3, "[0, 1, 2]", 3, 10) + CIRCULAR_BUFFER_CALLS, true, nullptr},
        {"TxMode -3.5 is written as -3, with no work vector", 2.7, -3.5, int32Buffers, 10.9, 0, 1,
         settingsCalls(2, -3, "[0, 1, 2]", 3, 10), true, nullptr},
        {"an empty Buffers is a vector of length 0 and FifoQueueLength follows", 0, 1, emptyInt32Buffers, 4, 0, 1,
         settingsCalls(0, 1, "[]", 0, 4), true, nullptr},
        {"an empty double Buffers: nothing to convert, a vector of length 0", 0, 1, emptyDoubleBuffers, 4, 0, 1,
         settingsCalls(0, 1, "[]", 0, 4), true, nullptr},
        {"Buffers as doubles [0 1 2] reach the host as int32 0, 1, 2", 1, 1, doubleBuffers, 4, 0, 1,
         settingsCalls(1, 1, "[0, 1, 2]", 3, 4), false, nullptr},
        {"Buffers as doubles are truncated each: saturating, NaN gives 0", 1, 1, unrepresentableDoubleBuffers, 4, 0, 1,
         settingsCalls(1, 1, "[1, -1, 2147483647, 0]", 4, 4), false, nullptr},
        // One element of each class that converts: a dialog's 5 or 7.9 is a
        // value, never its bytes reinterpreted.
        {"one double Buffers, 5", 1, 1, [] { return simhost::makeDouble(5); }, 4, 0, 1,
         settingsCalls(1, 1, "[5]", 1, 4), false, nullptr},
        {"one double Buffers, 7.9, truncated", 1, 1, [] { return simhost::makeDouble(7.9); }, 4, 0, 1,
         settingsCalls(1, 1, "[7]", 1, 4), false, nullptr},
        {"one single Buffers, 7.9, truncated", 1, 1, [] { return simhost::makeNumericScalar(mxSINGLE_CLASS, 7.9); }, 4,
         0, 1, settingsCalls(1, 1, "[7]", 1, 4), false, nullptr},
        {"one int8 Buffers, -7", 1, 1, [] { return simhost::makeNumericScalar(mxINT8_CLASS, -7); }, 4, 0, 1,
         settingsCalls(1, 1, "[-7]", 1, 4), false, nullptr},
        {"one uint8 Buffers, 200", 1, 1, [] { return simhost::makeNumericScalar(mxUINT8_CLASS, 200); }, 4, 0, 1,
         settingsCalls(1, 1, "[200]", 1, 4), false, nullptr},
        {"one int16 Buffers, -300", 1, 1, [] { return simhost::makeNumericScalar(mxINT16_CLASS, -300); }, 4, 0, 1,
         settingsCalls(1, 1, "[-300]", 1, 4), false, nullptr},
        {"one uint16 Buffers, 60000", 1, 1, [] { return simhost::makeNumericScalar(mxUINT16_CLASS, 60000); }, 4, 0, 1,
         settingsCalls(1, 1, "[60000]", 1, 4), false, nullptr},
        {"one uint32 Buffers beyond int32 saturates", 1, 1,
         [] { return simhost::makeNumericScalar(mxUINT32_CLASS, 4000000000.0); }, 4, 0, 1,
         settingsCalls(1, 1, "[2147483647]", 1, 4), false, nullptr},
        {"one int64 Buffers, -5", 1, 1, [] { return simhost::makeNumericScalar(mxINT64_CLASS, -5); }, 4, 0, 1,
         settingsCalls(1, 1, "[-5]", 1, 4), false, nullptr},
        {"one uint64 Buffers, 9", 1, 1, [] { return simhost::makeNumericScalar(mxUINT64_CLASS, 9); }, 4, 0, 1,
         settingsCalls(1, 1, "[9]", 1, 4), false, nullptr},
        {"one logical Buffers, true", 1, 1, [] { return simhost::makeLogical(true); }, 4, 0, 1,
         settingsCalls(1, 1, "[1]", 1, 4), false, nullptr},
        {"one char Buffers, 'A'", 1, 1, [] { return simhost::makeString("A"); }, 4, 0, 1,
         settingsCalls(1, 1, "[65]", 1, 4), false, nullptr},
        {"one sparse Buffers storing 7.9", 1, 1,
         [] {
             return simhost::makeSparse(1, 1, {{0, 0, 7.9}});
         },
         4, 0, 1, settingsCalls(1, 1, "[7]", 1, 4), false, nullptr},
        {"int32 Buffers with elements but no data: refused, settings end, the work vector follows", 1, 3,
         int32BuffersWithoutData, 4, 0, 1,
         std::vector<std::string>{"text SFcnParamSettings {", "Module k6 dt0x6 1x1 = 1", "TxMode k6 dt0x6 1x1 = 3"} +
             CIRCULAR_BUFFER_CALLS,
         false, MSG_PAIR_NULL},
        {"double Buffers with elements but no data: nothing to convert, refused the same way",
         1,
         1,
         doubleBuffersWithoutData,
         4,
         0,
         1,
         {"text SFcnParamSettings {", "Module k6 dt0x6 1x1 = 1", "TxMode k6 dt0x6 1x1 = 1"},
         false,
         MSG_PAIR_NULL},
        {"sparse double Buffers: each element by its stored index, the rest 0", 1, 1, sparseDoubleBuffers, 4, 0, 1,
         settingsCalls(1, 1, "[0, 7, 0, -2]", 4, 4), false, nullptr},
        {"sparse column Buffers: a stored value in the last row", 1, 1, sparseColumnBuffers, 4, 0, 1,
         settingsCalls(1, 1, "[0, 0, 5]", 3, 4), false, nullptr},
        {"sparse Buffers with nothing stored: three zeros", 1, 1, sparseEmptyOfThree, 4, 0, 1,
         settingsCalls(1, 1, "[0, 0, 0]", 3, 4), false, nullptr},
        {"sparse Buffers with rows outside the array: those values write nothing", 1, 1, sparseBuffersWithBadRows, 4, 0,
         1, settingsCalls(1, 1, "[4, 0, 0]", 3, 4), false, nullptr},
        {"sparse logical Buffers, column-major", 1, 1, sparseLogicalBuffers, 4, 0, 1,
         settingsCalls(1, 1, "[0, 1, 1, 0]", 4, 4), false, nullptr},
        {"sparse Buffers beyond an int32 count: refused, not read", 1, 3, sparseWrappingBuffers, 4, 0, 1,
         std::vector<std::string>{"text SFcnParamSettings {", "Module k6 dt0x6 1x1 = 1", "TxMode k6 dt0x6 1x1 = 3"} +
             CIRCULAR_BUFFER_CALLS,
         false, MSG_PAIR_NULL},
        // The host keeps refusing after Module, so the work vector shows as
        // its first call only; WorkVectorFollowsARefusedModule sees it whole.
        {"the host refuses Module: no more settings, the work-vector writer still runs",
         2.7,
         3,
         int32Buffers,
         10.9,
         2,
         0,
         {"text SFcnParamSettings {", "Module k6 dt0x6 1x1 -> 0", "NumPWorkDefines k6 dt0x6 1x1 -> 0"},
         false,
         nullptr},
    };

    for (const RtwCase& c : cases) {
        SCOPED_TRACE(c.intent);
        RegisteredBlock host(dialogParams(c.module, c.txMode, c.buffers(), c.fifoQueueLength));
        ASSERT_TRUE(host.registered());
        host.codegen.failFrom(c.failFromCall, c.failAnswer);

        host.mdlRTW();

        EXPECT_EQ(describeTrace(host.codegen), c.calls) << "host calls:" << listing(describeTrace(host.codegen));
        expectErrorStatus(host, c.errorStatus);
        if (c.buffersAreParameterData) {
            const void* ownData = mxGetData(host.block.param(3));
            bool found = false;
            for (const auto& call : host.codegen.trace()) {
                if (call.name != "Buffers") continue;
                found = true;
                EXPECT_EQ(call.value, ownData) << "int32 Buffers must reach the host as the parameter's own data";
            }
            EXPECT_TRUE(found) << "no Buffers pair was written";
        }
    }
}

// A record short of a parameter that mdlRTW writes: an index at or beyond
// the count is no parameter, so mdlRTW refuses, naming the four it needs,
// before it reads or writes anything, through the slot and by flag 119
// alike. With four parameters only FifoQueueLength is missing.
TEST(MdlRtw, ARecordWithoutTheFourParametersItWritesIsRefused) {
    const char* const MSG_MISSING_PARAMETERS = protocol::kMsgMissingParameters;
    for (const size_t count : {0, 1, 4}) {
        for (const bool byFlag : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + " parameters" + (byFlag ? ", by flag 119" : ", through the slot"));
            RegisteredBlock host(dialogParams(1, 3, int32Buffers(), 4));
            ASSERT_TRUE(host.registered());
            std::vector<ArrayPtr> params = dialogParams(1, 3, int32Buffers(), 4);
            params.resize(count);  // the host's handle array holds exactly these
            host.block.setParams(std::move(params));

            if (byFlag) {
                simhost::dispatchFlag(moduleUnderTest(), host.block, FLAG_RTW);
            } else {
                host.mdlRTW();
            }
            EXPECT_TRUE(host.codegen.trace().empty()) << "nothing is written:" << listing(describeTrace(host.codegen));
            expectErrorStatus(host, MSG_MISSING_PARAMETERS);
        }
    }
}

// Answers 0 to the pair named Module, once, and leaves every other call to
// the host, so that everything mdlRTW writes after the refusal is visible.
int refuseModulePair(void* arg, int32_t kind, const char* name, const void* value, int32_t dtInfo, int32_t nRows,
                     int32_t nCols) {
    auto* record = static_cast<simhost::CodeGenRecord*>(arg);
    const bool isModule = name != nullptr && std::strcmp(name, "Module") == 0;
    if (isModule) record->failFrom(static_cast<int>(record->trace().size()) + 1, 0);
    const int answer = record_check::writeCheckedPair(arg, kind, name, value, dtInfo, nRows, nCols);
    if (isModule) record->failFrom(0, 1);
    return answer;
}

TEST(MdlRtw, WorkVectorFollowsARefusedModule) {
    RegisteredBlock host(dialogParams(2.7, 3, int32Buffers(), 10.9));
    ASSERT_TRUE(host.registered());
    host.block.modelInfo.writeRTWNameValuePairFcn = refuseModulePair;

    host.mdlRTW();

    const std::vector<std::string> expected = std::vector<std::string>{"text SFcnParamSettings {",
                                                                       "Module k6 dt0x6 1x1 -> 0"} +
                                              CIRCULAR_BUFFER_CALLS;
    EXPECT_EQ(describeTrace(host.codegen), expected)
        << "after the refused Module no settings and no closing text, then the whole PWork definition:"
        << listing(describeTrace(host.codegen));
    expectErrorStatus(host, nullptr);
}

std::string readFixture(const std::string& name) {
    std::ifstream file(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
    if (!file) return "(fixture " + name + " could not be read from " FIXTURE_DIR ")";
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The host's part of a block's entry in its record, around what the block
// writes, as blockhost writes it for its example block "can_tx".
template <typename Write>
void writeBlockEntry(RegisteredBlock& host, Write write) {
    host.codegen.openBlockEntry("can_tx", moduleUnderTest().baseName());
    write();
    host.codegen.closeBlock();
}

// The record a person reads, the one blockhost writes for its example road:
// Module 1.9, SampleTime 0.01, TxMode 3, Buffers int32 [0 1 2],
// FifoQueueLength 10.9 (both truncated), through the slot and through flag 119.
TEST(MdlRtw, QueuedModeRecordMatchesTheGoldenFile) {
    const std::string golden = readFixture("blockhost_run_mode3.rtw");

    {
        SCOPED_TRACE("through the mdlRTW slot");
        RegisteredBlock host(dialogParams(1.9, 3, int32Buffers(), 10.9));
        ASSERT_TRUE(host.registered());
        writeBlockEntry(host, [&] { host.mdlRTW(); });
        EXPECT_EQ(host.codegen.text(), golden) << "record through the slot";
        expectErrorStatus(host, nullptr);
    }
    {
        SCOPED_TRACE("through dispatch flag 119");
        RegisteredBlock host(dialogParams(1.9, 3, int32Buffers(), 10.9));
        ASSERT_TRUE(host.registered());
        simhost::CallOutcome outcome;
        writeBlockEntry(host, [&] { outcome = simhost::dispatchFlag(moduleUnderTest(), host.block, FLAG_RTW); });
        EXPECT_FALSE(outcome.endedWithMessage) << "flag 119 ended the call: " << outcome.message;
        EXPECT_EQ(host.codegen.text(), golden) << "record through flag 119";
        expectErrorStatus(host, nullptr);
    }
}

}  // namespace
