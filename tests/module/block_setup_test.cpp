// The block's set-up as a host registration call runs it on a host record:
// the parameter count test, the transmit mode's shaping of the input, the
// words it writes, the CAN message types in the host's registry, the
// connection message and a host whose port-count function refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "can_tx_block/can_message.h"
#include "host_interface/sfunction_record.h"
#include "module_under_test.h"
#include "registration_support.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"

namespace {

using simhost::DataTypeRegistry;
using CallKind = DataTypeRegistry::CallKind;

// Every word of the sizes block set to a value the set-up would never write,
// so that each word it does write, and only those, is seen to change.
int32_t patternWord(size_t i) {
    // Word i starts as 1000 + i, so word 7 holds 1007 and word 23 holds 1023. None of the values
    // the tests expect the set-up to write lies in 1000 to 1037, so a write can't pass for an
    // untouched word, and a value copied from one word to another shows too.
    return 1000 + static_cast<int32_t>(i);
}

// Must run after the block is built and before registerBlock; the tests then compare every word
// with patternWord of its index.
void fillSizesWithPattern(SizesBlock& sizes) {
    int32_t words[38];
    for (size_t i = 0; i < 38; ++i) words[i] = patternWord(i);
    // Copies 38 words, 152 bytes, so SizesBlock must be at least that large. sizesWords copies in
    // the other direction by the size of SizesBlock and needs it to be no larger, so a change to
    // the structure's length means changing the 38 in both helpers and in the loops that compare.
    std::memcpy(&sizes, words, sizeof words);
}

std::vector<int32_t> sizesWords(const SizesBlock& sizes) {
    std::vector<int32_t> words(38);
    std::memcpy(words.data(), &sizes, sizeof sizes);
    return words;
}

// Attribute words with bit 0 clear and a bit of the host's own in each.
void fillAttribs(simhost::HostBlock& block) {
    // Word 0 gets 0x100, word 4 gets 0x1000. Each word has its own bit, so a mark that overwrote
    // the word instead of being or-ed in would be caught. The bits stay inside 32 bits for up to
    // 24 words.
    for (size_t i = 0; i < block.kParamAttribWords; ++i) block.paramAttribs[i] = 0x100u << i;
}

// ---------------------------------------------------------------------------
// Parameter count

TEST(BlockSetup, WrongParameterCountChangesOnlyNumSFcnParamsAndTheMarks) {
    // One below and one above the five parameters the block takes, so both sides of the count test
    // are tried.
    for (size_t count : {size_t{4}, size_t{6}}) {
        SCOPED_TRACE(::testing::Message() << count << " parameters supplied");
        DataTypeRegistry registry;
        simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
        std::vector<simhost::ArrayPtr> params = regtest::blockParams(3);
        params.resize(count);
        // Growing the vector leaves an empty handle at index 5. A real array goes there so that
        // only the count is wrong, not the parameter itself.
        if (count == 6) params[5] = simhost::makeDouble(0);
        block.setParams(std::move(params));
        fillSizesWithPattern(block.record.sizes);
        fillAttribs(block);

        const auto result = simhost::registerBlock(moduleUnderTest(), block);
        ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;

        const std::vector<int32_t> words = sizesWords(block.record.sizes);
        for (size_t i = 0; i < 38; ++i) {
            // Starts from "unchanged" and overrides three words. Any other word the set-up wrote
            // before or after the failed count test therefore fails here.
            int32_t expected = patternWord(i);
            if (i == 7) expected = 5;                                                // numSFcnParams
            if (i == 19) expected = 5200229;                                         // recordVersion
            // 1023 | 0x2000 is 9215. The pattern's low bits survive because the set-up stops
            // before it replaces the options with 0x20; compare the full set-up, where the same
            // word ends as 0x2020.
            if (i == 23) expected = static_cast<int32_t>(patternWord(23) | 0x2000);  // options: only the call's bit
            EXPECT_EQ(words[i], expected) << "sizes word " << i;
        }
        for (size_t i = 0; i < block.kParamAttribWords; ++i) {
            // The five marks don't depend on how many parameters were supplied: with four, word 4
            // is still marked. Word 5, if there is one, must stay at 0x2000 even when a sixth
            // parameter exists.
            const uint32_t expected = (0x100u << i) | (i < 5 ? SFCNPARAM_NOT_TUNABLE : 0u);
            EXPECT_EQ(block.paramAttribs[i], expected) << "attribute word " << i << ": five marked, bits kept";
        }
        EXPECT_TRUE(registry.calls().empty()) << "the registry is not asked before the count test passes";
        EXPECT_TRUE(block.inputPorts.empty()) << "no port is declared";
        EXPECT_EQ(block.record.inputPorts, nullptr) << "no port is declared";
        EXPECT_EQ(block.errorStatus(), "") << "a wrong count is silent";
    }
}

TEST(BlockSetup, FiveParametersWriteTheNamedWordsAndNoOther) {
    DataTypeRegistry registry;
    simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
    block.setParams(regtest::blockParams(3));
    fillSizesWithPattern(block.record.sizes);
    fillAttribs(block);

    const auto result = simhost::registerBlock(moduleUnderTest(), block);
    ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;

    const std::vector<int32_t> words = sizesWords(block.record.sizes);
    // Pairs of word index and final value. An index missing from this list is a claim as well:
    // that word must still hold 1000 + index, so a new word written by the set-up needs a new
    // entry here.
    const std::vector<std::pair<size_t, int32_t>> written = {
        {0, 0},        {1, 0},                                   // continuous and discrete states
        {2, 0},        {3, 1},                                   // ports, by the host's port-count functions
        {6, 1},        {7, 5},  {8, 0},  {9, 0},       {10, 1},  // sample times, parameters, work vectors
        {19, 5200229}, {20, 0}, {22, 0}, {23, 0x2020},           // options replaced by 0x20, then the call's 0x2000
    };
    for (size_t i = 0; i < 38; ++i) {
        int32_t expected = patternWord(i);
        // Looks the index up in the list and keeps the pattern value when there is no entry; if an
        // index were listed twice, the later entry would win.
        for (const auto& [index, value] : written) {
            if (index == i) expected = value;
        }
        EXPECT_EQ(words[i], expected) << "sizes word " << i;
    }
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(block.paramAttribs[i], (0x100u << i) | SFCNPARAM_NOT_TUNABLE) << "parameter " << i << " marked";
    }
    EXPECT_EQ(block.sampleTimes[0], -2.0) << "the set-up does not touch the sample times";
    EXPECT_TRUE(block.outputPorts.empty()) << "no output port";
}

// ---------------------------------------------------------------------------
// Transmit mode: the input's width and attributes, and numPWork

// A host port-count function that hands out one port record prepared by the
// test, so that the attribute word the set-up starts from can be chosen.
struct PreparedInput {
    // Not owned; the test points it at the block's record before the registration call, since the
    // function below writes through it.
    SFcnRecord* record = nullptr;
    // The record's inputPorts points straight at this member, so the structure has to stay in
    // place while the set-up runs and the results are read.
    InputPortRecord port{};
};

// Reaches its PreparedInput through the argument pointer stored next to the function in the
// record. It answers 1 when the count is taken and 0 when it is refused, and a refusal leaves the
// record as it was.
int prepareInputPorts(void* arg, int32_t count) {
    auto* prepared = static_cast<PreparedInput*>(arg);
    // There is storage for one port only, so a larger count can't be honoured.
    if (count < 0 || count > 1) return 0;
    prepared->record->sizes.numInputPorts = count;
    prepared->record->inputPorts = count == 1 ? &prepared->port : nullptr;
    return 1;
}

struct TxModeCase {
    const char* intent;
    // The dialog value as a double, before the set-up turns it into an integer mode.
    double txMode;
    bool dynamicWidth;
    int32_t numPWork;
};

// Fractions are cut toward zero, so 3.7 acts as 3 and 0.9 as 0. The last three rows matter because
// a plain C++ cast of NaN or of a double outside the int32 range is undefined; the set-up must
// give a settled result there, and it must not be mode 1 or 3.
const TxModeCase kTxModeCases[] = {
    {"1: dynamic width", 1, true, 0},
    {"1.9 truncates to 1", 1.9, true, 0},
    {"3: dynamic width and the circular buffer", 3, true, 1},
    {"3.7 truncates to 3", 3.7, true, 1},
    {"0", 0, false, 0},
    {"0.9 truncates to 0", 0.9, false, 0},
    {"2", 2, false, 0},
    {"4", 4, false, 0},
    {"-1", -1, false, 0},
    {"-3 is not mode 3", -3, false, 0},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), false, 0},
    {"1e10, beyond the int32 range", 1e10, false, 0},
    {"-1e10, below the int32 range", -1e10, false, 0},
};

// Attribute words the set-up starts from, and what modes 1 and 3 make of
// them: bit 1 set, bit 2 cleared, every other bit kept. Other modes keep the
// word as it was.
struct AttributeCase {
    uint32_t initial;
    uint32_t dynamic;
};
// For 0x7, binary 111, setting bit 1 changes nothing and clearing bit 2 gives binary 011, which is
// 0x3. The all-ones word loses bit 2 only, and 0xF0 shows that high bits pass through while bit 1
// is added.
const AttributeCase kAttributeCases[] = {
    {0x0, 0x2}, {0x4, 0x2}, {0x7, 0x3}, {0xF0, 0xF2}, {0xFFFFFFFFu, 0xFFFFFFFBu},
};

TEST(BlockSetup, TxModeShapesTheInputAndThePointerWork) {
    for (const TxModeCase& c : kTxModeCases) {
        // Every mode is combined with every starting word, 13 by 5 or 65 registrations, each on a
        // fresh registry and block so that nothing carries over.
        for (const AttributeCase& a : kAttributeCases) {
            SCOPED_TRACE(::testing::Message() << "TxMode " << c.intent << ", attributes 0x" << std::hex << a.initial);
            DataTypeRegistry registry;
            simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
            block.setParams(regtest::blockParams(c.txMode));
            PreparedInput prepared;
            prepared.record = &block.record;
            // 77, 55 and 0 are none of the results expected below, so a field the set-up forgot to
            // write is noticed. The connected field starts as 1, which keeps the connection
            // message out of this test.
            prepared.port = InputPortRecord{77, 0, 55, 1, a.initial};
            // Takes the place of the host's own function, so the port checks below read
            // prepared.port and not block.inputPorts. Both the function and its argument must be
            // in place before registerBlock, which makes the call.
            block.record.setNumInputPortsFcn = prepareInputPorts;
            block.record.setNumInputPortsArg = &prepared;

            const auto result = simhost::registerBlock(moduleUnderTest(), block);
            ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;

            const InputPortRecord& port = prepared.port;
            EXPECT_EQ(port.width, c.dynamicWidth ? DYNAMICALLY_SIZED : 1) << "input width";
            EXPECT_EQ(port.attributes, c.dynamicWidth ? a.dynamic : a.initial)
                << "only bits 1 and 2 change, and only in modes 1 and 3";
            EXPECT_EQ(port.dataTypeId, DYNAMICALLY_TYPED) << "the data type is negotiated later";
            EXPECT_EQ(port.directFeedThrough, 1) << "the input is used in the same step";
            EXPECT_EQ(port.connected, 1) << "the host's field is left alone";
            EXPECT_EQ(block.record.sizes.numPWork, c.numPWork) << "one PWork exactly in mode 3";
            // Word 10 is numPWork, read here from the vector the registration returns, so the
            // record and the reported sizes must agree.
            EXPECT_EQ(simhost::sizesWord(result.sizes.get(), 10), c.numPWork) << "numPWork in the sizes vector";
            EXPECT_EQ(block.errorStatus(), "") << "a connected input gives no message";
        }
    }
}

// ---------------------------------------------------------------------------
// The CAN message types in the host's registry

struct ExpectedCall {
    CallKind kind;
    // For SetSize and SetZero, which carry an id and no checked name, the test turns this name
    // into the id it expects.
    const char* name;   // the type the call is about
    // Not looked at for SetSize and SetZero; their helpers pass true merely to fill the field.
    bool answersValid;  // Lookup / Register: the answer is a real id
};

ExpectedCall lookupFinds(const char* name) {
    return {CallKind::Lookup, name, true};
}
ExpectedCall lookupMisses(const char* name) {
    return {CallKind::Lookup, name, false};
}
ExpectedCall registers(const char* name) {
    return {CallKind::Register, name, true};
}
ExpectedCall registerRefused(const char* name) {
    return {CallKind::Register, name, false};
}
ExpectedCall setsSize(const char* name) {
    return {CallKind::SetSize, name, true};
}
ExpectedCall setsZero(const char* name) {
    return {CallKind::SetZero, name, true};
}

constexpr const char* EXT = "CAN_MESSAGE_EXTENDED";
constexpr const char* STD = "CAN_MESSAGE_STANDARD";

struct RegistryCase {
    const char* intent;
    DataTypeRegistry::Behaviour behaviour;
    std::vector<const char*> known;  // names the host registered before the block
    int32_t simMode;
    // The complete sequence, in order: an extra, missing or swapped call fails the case.
    std::vector<ExpectedCall> calls;
};

// The four flags say which functions the host offers, in the order lookup, register, size, zero
// value. A name in refuse is still looked up normally; only its registration is turned down.
DataTypeRegistry::Behaviour behaviourWith(bool lookup, bool reg, bool size, bool zero,
                                          std::set<std::string> refuse = {}) {
    DataTypeRegistry::Behaviour b;
    b.hasLookup = lookup;
    b.hasRegister = reg;
    b.hasSetSize = size;
    b.hasSetZero = zero;
    b.refuseNames = std::move(refuse);
    return b;
}

// Has to stay above kRegistryCases: objects in one source file are initialised from top to bottom,
// and the table copies this one.
const DataTypeRegistry::Behaviour kFullRegistry = behaviourWith(true, true, true, true);

// An unknown type costs up to four calls: lookup, register, size, zero value. Knowing neither type
// thus gives 8 calls, knowing one gives 5 and knowing both gives 2. Missing size or zero-value
// functions just drop their own calls, whereas a failed registration ends the whole sequence.
const RegistryCase kRegistryCases[] = {
    {"knows neither: extended first, each with size and zero value",
     kFullRegistry,
     {},
     0,
     {lookupMisses(EXT), registers(EXT), setsSize(EXT), setsZero(EXT), lookupMisses(STD), registers(STD), setsSize(STD),
      setsZero(STD)}},
    {"knows both: lookups only", kFullRegistry, {EXT, STD}, 0, {lookupFinds(EXT), lookupFinds(STD)}},
    {"knows only extended: only standard is registered",
     kFullRegistry,
     {EXT},
     0,
     {lookupFinds(EXT), lookupMisses(STD), registers(STD), setsSize(STD), setsZero(STD)}},
    {"knows only standard: only extended is registered",
     kFullRegistry,
     {STD},
     0,
     {lookupMisses(EXT), registers(EXT), setsSize(EXT), setsZero(EXT), lookupFinds(STD)}},
    {"no register function: the registration ends at once",
     behaviourWith(true, false, true, true),
     {},
     0,
     {lookupMisses(EXT)}},
    {"refuses extended: standard is neither looked up nor registered",
     behaviourWith(true, true, true, true, {EXT}),
     {},
     0,
     {lookupMisses(EXT), registerRefused(EXT)}},
    {"refuses standard: extended stays registered",
     behaviourWith(true, true, true, true, {STD}),
     {},
     0,
     {lookupMisses(EXT), registers(EXT), setsSize(EXT), setsZero(EXT), lookupMisses(STD), registerRefused(STD)}},
    {"no lookup function: both registered without a lookup",
     behaviourWith(false, true, true, true),
     {},
     0,
     {registers(EXT), setsSize(EXT), setsZero(EXT), registers(STD), setsSize(STD), setsZero(STD)}},
    {"no size and no zero-value function: both registered, nothing else set",
     behaviourWith(true, true, false, false),
     {},
     0,
     {lookupMisses(EXT), registers(EXT), lookupMisses(STD), registers(STD)}},
    {"no size function: zero values still set",
     behaviourWith(true, true, false, true),
     {},
     0,
     {lookupMisses(EXT), registers(EXT), setsZero(EXT), lookupMisses(STD), registers(STD), setsZero(STD)}},
    {"a sizes-only model registers nothing", kFullRegistry, {}, SIM_MODE_SIZES_CALL_ONLY, {}},
};

// The zero value's bytes: 0 everywhere, frameType (bytes 4-7) 1 for the
// extended type. Bytes 2-3 are the alignment gap and hold no field.
void expectZeroValue(const std::vector<unsigned char>& bytes, const char* name) {
    // A failed ASSERT leaves this helper only, before any byte is read; the calling test continues
    // with its next check.
    ASSERT_EQ(bytes.size(), 20u) << "a CanMessage is 20 bytes";
    const unsigned char frameType = std::string(name) == EXT ? 1 : 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Padding bytes have no guaranteed content, so comparing them could fail for no reason.
        if (i == 2 || i == 3) continue;
        // frameType 1 is stored low byte first as 01 00 00 00, so byte 4 carries the 1 and bytes 5
        // to 7 must be 0.
        EXPECT_EQ(bytes[i], i == 4 ? frameType : 0) << name << " zero value byte " << i;
    }
}

TEST(BlockSetup, RegistersTheCanMessageTypesWithExactlyTheseRegistryCalls) {
    for (const RegistryCase& c : kRegistryCases) {
        SCOPED_TRACE(c.intent);
        DataTypeRegistry registry;
        registry.behaviour = c.behaviour;
        // These additions don't appear in the call list: the case that knows both types expects
        // its two lookups and nothing more.
        for (const char* name : c.known) registry.add(name, 20);
        simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
        block.modelInfo.simMode = c.simMode;
        block.setParams(regtest::blockParams(1));

        const auto result = simhost::registerBlock(moduleUnderTest(), block);
        ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;

        const auto& calls = registry.calls();
        // Must stop the test on a mismatch, because the loop indexes the expected list by the
        // position of the actual call.
        ASSERT_EQ(calls.size(), c.calls.size()) << "number of registry calls";
        for (size_t i = 0; i < calls.size(); ++i) {
            const ExpectedCall& want = c.calls[i];
            const DataTypeRegistry::Call& got = calls[i];
            SCOPED_TRACE(::testing::Message() << "registry call " << i << " about " << want.name);
            ASSERT_EQ(got.kind, want.kind) << "kind of call";
            // Read after the whole registration, so a type whose lookup missed may have a valid id
            // by now. That is why the expected answer of a lookup or registration comes from
            // answersValid and not from this id alone.
            const int32_t id = registry.idOf(want.name);
            switch (want.kind) {
            case CallKind::Lookup:
            case CallKind::Register:
                EXPECT_EQ(got.name, want.name) << "the name asked for";
                EXPECT_EQ(got.id, want.answersValid ? id : INVALID_DTYPE_ID) << "the registry's answer";
                break;
            case CallKind::SetSize:
                EXPECT_EQ(got.id, id) << "the size goes to the id just registered";
                EXPECT_EQ(got.size, 20) << "a CanMessage is 20 bytes";
                break;
            case CallKind::SetZero:
                EXPECT_EQ(got.id, id) << "the zero value goes to the id just registered";
                expectZeroValue(got.zero, want.name);
                break;
            }
        }
        // Registry trouble is silent and the set-up goes on.
        EXPECT_EQ(block.errorStatus(), "") << "no registry case sets the error status";
        EXPECT_EQ(block.inputPorts.size(), 1u) << "the input port is declared all the same";
        EXPECT_EQ(block.record.sizes.options, 0x2020u) << "options declared all the same";
    }
}

// ---------------------------------------------------------------------------
// The connection message, and a host that refuses the port count

TEST(BlockSetup, UnconnectedInputGetsTheMessageAndEveryDeclarationAllTheSame) {
    DataTypeRegistry registry;
    simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
    block.setParams(regtest::blockParams(3));
    // Set before the call, because the port record is made while the set-up declares its ports.
    block.inputConnected = false;

    const auto result = simhost::registerBlock(moduleUnderTest(), block);
    ASSERT_FALSE(result.outcome.endedWithMessage) << "the set-up's message travels in the error status only";

    EXPECT_EQ(block.errorStatus(), regtest::kMsgNotConnected) << "the connection message";
    EXPECT_EQ(block.record.sizes.options, 0x2020u) << "options 0x20 written after the message, then 0x2000";
    EXPECT_EQ(simhost::sizesWord(result.sizes.get(), 23), 0x2020) << "and reported";
    // Ends the test if there is no port, since the next checks index element 0.
    ASSERT_EQ(block.inputPorts.size(), 1u);
    EXPECT_EQ(block.inputPorts[0].width, DYNAMICALLY_SIZED) << "the input is still shaped";
    EXPECT_EQ(block.inputPorts[0].dataTypeId, DYNAMICALLY_TYPED);
    EXPECT_EQ(block.record.sizes.numPWork, 1) << "sizes still declared";
    // The standard type comes second and is reached only if the extended one went through, so this
    // one check covers both.
    EXPECT_NE(registry.idOf(STD), INVALID_DTYPE_ID) << "types still registered";
}

TEST(BlockSetup, NeverClearsAnEarlierErrorStatus) {
    DataTypeRegistry registry;
    simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
    block.setParams(regtest::blockParams(3));
    // Static storage keeps the text alive for as long as the record holds the pointer.
    static const char earlier[] = "an earlier message";
    block.record.errorStatus = earlier;

    const auto result = simhost::registerBlock(moduleUnderTest(), block);
    ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;
    // Compares the pointers, not the text: even a copy with the same wording would count as a
    // change.
    EXPECT_EQ(block.record.errorStatus, earlier) << "a connected input leaves the error status alone";
}

TEST(BlockSetup, HostRefusingThePortCountDoesNotStopTheSetUp) {
    DataTypeRegistry registry;
    simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
    block.setParams(regtest::blockParams(3));
    // The host now answers the port-count calls with a refusal, so the set-up has no port record
    // to shape and must carry on without touching one.
    block.refusePortCounts = true;

    const auto result = simhost::registerBlock(moduleUnderTest(), block);
    ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;
    ASSERT_NE(result.sizes, nullptr) << "the sizes vector is returned";

    EXPECT_EQ(block.record.inputPorts, nullptr) << "no port record exists";
    EXPECT_EQ(block.record.sizes.numInputPorts, 0) << "the refused count is not stored";
    EXPECT_EQ(block.record.sizes.numSampleTimes, 1) << "sizes still declared";
    EXPECT_EQ(block.record.sizes.numSFcnParams, 5);
    // The count follows from the TxMode parameter alone, so it doesn't need the port that the host
    // refused.
    EXPECT_EQ(block.record.sizes.numPWork, 1) << "TxMode 3 still asks for the circular buffer";
    EXPECT_EQ(block.record.sizes.options, 0x2020u) << "options still declared";
    EXPECT_NE(registry.idOf(EXT), INVALID_DTYPE_ID) << "types are registered before the ports";
}

}  // namespace
