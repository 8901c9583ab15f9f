// The host form of the registration call: the methods it installs in a host
// record (and the slots it leaves alone), the name check that refuses a
// record without touching it, and the sizes vector read from a host record.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "can_tx_block/can_message.h"
#include "host_interface/sfunction_record.h"
#include "module_under_test.h"
#include "registration_support.h"
#include "sim_host/codegen_record.h"
#include "tests/support/protocol.h"
#include "tests/support/record_check.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"

namespace {

// ---------------------------------------------------------------------------
// Method slots, read as raw pointers so that every slot of both tables can be
// walked from one table of names

static_assert(sizeof(SFcnMethods) == 17 * sizeof(RecordMethod), "SFcnMethods is 17 pointer slots");
static_assert(sizeof(SFcnMethods2) == 5 * sizeof(RecordMethod), "SFcnMethods2 is 5 pointer slots");

using Slot = protocol::SlotInfo;
const auto& kSlots = protocol::kSlotTable;

uintptr_t slotValue(const simhost::HostBlock& block, const Slot& slot) {
    return protocol::slotValue(block.record.methods, *block.methods2, slot.slot);
}

std::vector<unsigned char> attribBytes(const simhost::HostBlock& block) {
    const auto* words = reinterpret_cast<const unsigned char*>(block.paramAttribs.get());
    return {words, words + block.kParamAttribWords * sizeof block.paramAttribs[0]};
}

// What the host put in its slots before registering: methods of its own, so
// that a slot the module should leave alone is seen to keep them.
void sentinelRecordMethod(SFcnRecord*) {}
void sentinelPortMethod(SFcnRecord*, int32_t, int32_t) {}
void sentinelSampleTimeMethod(SFcnRecord*, int32_t, double, double) {}
void sentinelPassMethod(SFcnRecord*, int32_t) {}

void fillWithSentinels(simhost::HostBlock& block) {
    SFcnMethods& m = block.record.methods;
    m.mdlInitializeSizes = sentinelRecordMethod;
    m.inputPortWidth.setWidth = sentinelPortMethod;
    m.outputPortWidth.setWidth = sentinelPortMethod;
    m.mdlSetInputPortDataType = sentinelPortMethod;
    m.mdlSetOutputPortDataType = sentinelPortMethod;
    m.mdlInitializeSampleTimes = sentinelRecordMethod;
    m.mdlSetInputPortSampleTime = sentinelSampleTimeMethod;
    m.mdlSetOutputPortSampleTime = sentinelSampleTimeMethod;
    m.mdlSetWorkWidths = sentinelRecordMethod;
    m.mdlRTW = sentinelRecordMethod;
    m.mdlCheckParameters = sentinelRecordMethod;
    m.mdlGetTimeOfNextVarHit = sentinelRecordMethod;
    m.mdlOutputs = sentinelRecordMethod;
    m.mdlZeroCrossings = sentinelRecordMethod;
    m.mdlTerminate = sentinelRecordMethod;
    m.mdlSetInputPortComplexSignal = sentinelPortMethod;
    m.mdlSetOutputPortComplexSignal = sentinelPortMethod;
    SFcnMethods2& m2 = *block.methods2;
    m2.mdlSetInputPortFrameData = sentinelPortMethod;
    m2.mdlSetDefaultPortDimensionInfo = sentinelRecordMethod;
    m2.mdlSetDefaultPortDataTypes = sentinelRecordMethod;
    m2.mdlSetDefaultPortComplexSignals = sentinelRecordMethod;
    m2.mdlInitializePropagationPass = sentinelPassMethod;
}

// A registered host block with sentinels in every slot before the call.
struct RegisteredBlock : simhost::BlockOnHost {
    simhost::HostBlock& block = host;
    std::vector<uintptr_t> before;

    explicit RegisteredBlock(double txMode = 3) : BlockOnHost(moduleUnderTest().baseName()) {
        block.setParams(regtest::blockParams(txMode));
        fillWithSentinels(block);
        for (const Slot& slot : kSlots) before.push_back(slotValue(block, slot));
        const auto result = simhost::registerBlock(moduleUnderTest(), block);
        EXPECT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;
        EXPECT_EQ(block.errorStatus(), "") << "a connected input registers without an error status";
        record_check::watch(block);
    }
    ~RegisteredBlock() { EXPECT_TRUE(record_check::readsBack(codegen, !block.errorStatus().empty())); }
    RegisteredBlock(const RegisteredBlock&) = delete;
    RegisteredBlock& operator=(const RegisteredBlock&) = delete;
};

TEST(HostRegistration, InstallsTheNineMethodsAndLeavesEveryOtherSlotAsTheHostSetIt) {
    RegisteredBlock host;
    for (size_t i = 0; i < std::size(kSlots); ++i) {
        const Slot& slot = kSlots[i];
        const uintptr_t after = slotValue(host.block, slot);
        if (slot.installed) {
            EXPECT_NE(after, 0u) << slot.name << " is installed";
            EXPECT_NE(after, host.before[i]) << slot.name << " no longer holds the host's method";
        } else {
            EXPECT_EQ(after, host.before[i]) << slot.name << " keeps what the host put there";
        }
    }

    // Installation does not depend on the record: a second block gets the
    // very same methods.
    RegisteredBlock other;
    for (const Slot& slot : kSlots) {
        if (slot.installed) {
            EXPECT_EQ(slotValue(other.block, slot), slotValue(host.block, slot))
                << slot.name << " holds the same method in every host record";
        }
    }
}

// The module's methods are not visible by name, so each installed slot is
// told apart by what it does when the host calls it.
TEST(HostRegistration, EachInstalledSlotHoldsItsOwnMethod) {
    RegisteredBlock host(3);
    SFcnRecord* S = &host.block.record;
    const SFcnMethods& m = S->methods;
    const int32_t extendedId = host.registry.idOf(CAN_MESSAGE_EXTENDED);
    const int32_t standardId = host.registry.idOf(CAN_MESSAGE_STANDARD);
    ASSERT_NE(extendedId, INVALID_DTYPE_ID) << "the registration registered the extended type";
    ASSERT_NE(standardId, INVALID_DTYPE_ID) << "the registration registered the standard type";
    ASSERT_EQ(host.block.inputPorts.size(), 1u);

    S->sizes.numSFcnParams = 0;
    m.mdlInitializeSizes(S);
    EXPECT_EQ(S->sizes.numSFcnParams, 5) << "the mdlInitializeSizes slot runs the block's set-up";

    host.block.inputPorts[0].dataTypeId = DYNAMICALLY_TYPED;
    m.mdlSetInputPortDataType(S, 0, extendedId);
    EXPECT_EQ(host.block.inputPorts[0].dataTypeId, extendedId) << "the data-type slot accepts a CAN message type";

    host.block.methods2->mdlSetDefaultPortDataTypes(S);
    EXPECT_EQ(host.block.inputPorts[0].dataTypeId, standardId) << "the default data type is the standard message";

    m.mdlInitializeSampleTimes(S);
    EXPECT_EQ(host.block.sampleTimes[0], 0.01) << "the sample-time slot stores the SampleTime parameter";

    host.codegen.clear();
    m.mdlRTW(S);
    EXPECT_FALSE(host.codegen.trace().empty()) << "the mdlRTW slot writes the code-generation record";
    EXPECT_EQ(host.block.errorStatus(), "") << "none of these methods failed";

    // The two reports go to the root record, which need not be the record
    // the method was called with.
    SFcnRecord root{};
    S->rootRecord = &root;
    m.mdlGetTimeOfNextVarHit(S);
    ASSERT_NE(root.errorStatus, nullptr) << "the variable-hit slot reports through rootRecord";
    EXPECT_EQ(std::string(root.errorStatus), regtest::kMsgVarHitUndefined);
    EXPECT_EQ(S->errorStatus, nullptr) << "not in the record it was called with";
    root.errorStatus = nullptr;
    m.mdlZeroCrossings(S);
    ASSERT_NE(root.errorStatus, nullptr) << "the zero-crossings slot reports through rootRecord";
    EXPECT_EQ(std::string(root.errorStatus), regtest::kMsgZeroCrossingsUndefined);
    S->rootRecord = S;

    // Outputs and termination have no work in simulation: the record, its
    // port and its sample times stay as they are.
    const auto record = regtest::bytesOf(*S);
    const auto port = regtest::bytesOf(host.block.inputPorts[0]);
    const double period = host.block.sampleTimes[0];
    m.mdlOutputs(S);
    m.mdlTerminate(S);
    EXPECT_EQ(regtest::bytesOf(*S), record) << "mdlOutputs and mdlTerminate write nothing into the record";
    EXPECT_EQ(regtest::bytesOf(host.block.inputPorts[0]), port) << "nor into the port";
    EXPECT_EQ(host.block.sampleTimes[0], period) << "nor into the sample times";
}

// ---------------------------------------------------------------------------
// Name mismatch

// The message buffer holds 255 characters and its terminator: a longer
// message is cut there, never written past it.
constexpr size_t kMessageCapacity = protocol::kMessageCapacity;

struct MismatchCase {
    const char* intent;
    std::string modelName;
};

const MismatchCase kMismatchCases[] = {
    {"letter case differs", "HALVERN_BLOCK_ZETA"},
    {"first letter upper case", "Halvern_block_zeta"},
    {"one character more", "halvern_block_zetaX"},
    {"the file name with its extension", "halvern_block_zeta.mex"},
    {"one character less", "halvern_block_zet"},
    {"empty name", ""},
    {"88 characters: the longest name whose message fits whole", std::string(88, 'n')},
    {"89 characters: the message loses its last character", std::string(89, 'n')},
    {"300 characters", std::string(300, 'n')},
    {"4000 characters", std::string(4000, 'n')},
};

class HostNameMismatch : public regtest::BothErrorExits {};

TEST_P(HostNameMismatch, RefusesWithMessage5AndLeavesTheRecordUntouched) {
    for (const MismatchCase& c : kMismatchCases) {
        SCOPED_TRACE(c.intent);
        simhost::DataTypeRegistry registry;
        simhost::HostBlock block(c.modelName, &registry);
        block.setParams(regtest::blockParams(3));
        fillWithSentinels(block);
        block.record.sizes.recordVersion = 7;
        block.record.sizes.options = 0x40;
        const auto record = regtest::bytesOf(block.record);
        const auto methods2 = regtest::bytesOf(*block.methods2);
        const auto attribs = attribBytes(block);

        const auto result = simhost::registerBlock(moduleUnderTest(), block);

        const std::string full = regtest::nameMismatchMessage(c.modelName);
        EXPECT_TRUE(result.outcome.endedWithMessage) << "a name mismatch ends the call";
        EXPECT_LE(result.outcome.message.size(), kMessageCapacity) << "the message fits its buffer";
        EXPECT_EQ(result.outcome.message, full.substr(0, kMessageCapacity))
            << "message 5 with both names, cut at the buffer's end when too long";
        EXPECT_EQ(result.sizes, nullptr) << "no sizes vector";
        EXPECT_EQ(regtest::bytesOf(block.record), record)
            << "no slot, no word (recordVersion included) and no field of the record is written";
        EXPECT_EQ(regtest::bytesOf(*block.methods2), methods2) << "the second method table is untouched";
        EXPECT_EQ(attribBytes(block), attribs) << "no parameter is marked";
        EXPECT_TRUE(registry.calls().empty()) << "the set-up did not run";
        EXPECT_TRUE(block.inputPorts.empty()) << "no port was declared";
    }
}

INSTANTIATE_FOR_BOTH_ERROR_EXITS(HostNameMismatch);

// ---------------------------------------------------------------------------
// Sizes vector of a host record

// Every word of the host's sizes block reaches the sizes vector in its own
// place: each starts with a value of its own, none 0, and the vector holds
// it there unless the set-up writes that word. The checksums and the options
// read unsigned, every other word signed.
TEST(HostRegistration, TheSizesVectorEchoesEveryWordInItsPlace) {
    simhost::DataTypeRegistry registry;
    simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
    block.setParams(regtest::blockParams(3));
    SizesBlock& sizes = block.record.sizes;
    std::vector<uint32_t> before(38);
    for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint32_t>(1000003u * (i + 1));
    before[15] = 0xFFFFFFFFu;  // the checksums, at the ends of the unsigned range
    before[16] = 0x80000000u;
    before[17] = 0xFFFFFFFEu;
    before[18] = 1u;
    before[21] = 0xFFFFFFFFu;  // -1 in a word nothing in the module writes
    before[37] = 0x80000000u;  // INT32_MIN likewise
    static_assert(sizeof sizes == 38 * sizeof(uint32_t));
    std::memcpy(&sizes, before.data(), sizeof sizes);

    const auto result = simhost::registerBlock(moduleUnderTest(), block);
    ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;

    std::vector<double> expected(38);
    for (size_t i = 0; i < expected.size(); ++i) {
        const bool isUnsigned = (i >= 15 && i <= 18) || i == 23;
        expected[i] = isUnsigned ? static_cast<double>(before[i])
                                 : static_cast<double>(static_cast<int32_t>(before[i]));
    }
    // What the set-up writes, and the host's port counts; the host's
    // port-count functions leave sizeFlags (31) as it was.
    const std::pair<size_t, double> written[] = {{0, 0}, {1, 0},  {2, 0},        {3, 1},  {6, 1},  {7, 5},      {8, 0},
                                                 {9, 0}, {10, 1}, {19, 5200229}, {20, 0}, {22, 0}, {23, 0x2020}};
    for (const auto& [index, value] : written) expected[index] = value;

    const std::vector<double> words = regtest::sizesVector(result.sizes.get());
    ASSERT_EQ(words.size(), 38u);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], expected[i]) << "sizes vector element " << i;

    EXPECT_EQ(sizes.options, 0x2020u) << "the host record keeps 0x2000 after the call";
    EXPECT_EQ(words[23], static_cast<double>(sizes.options)) << "element 23 is the options word, unsigned";
    EXPECT_EQ(sizes.recordVersion, 5200229) << "the record is stamped";
}

}  // namespace
