// Negotiation of the block's input data type, the way the host drives it: a
// registered block asked through the installed slots and through flags 113
// and 132, with the registry recording every lookup the module makes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "registered_block.h"
#include "tests/support/protocol.h"

namespace {

using registered_block::Block;
using registered_block::registeredBlock;
using Kind = simhost::DataTypeRegistry::CallKind;

const char* const MSG_BAD_INPUT_PORT = protocol::kMsgBadInputPort;
const char* const MSG_NOT_A_CAN_MESSAGE = protocol::kMsgNotCanType;

constexpr int FLAG_SET_INPUT_DATA_TYPE = 113;
constexpr int FLAG_DEFAULT_DATA_TYPES = 132;

// An id the host left in the port before the call: a refusal must leave it.
constexpr int32_t EARLIER_ID = 4711;

// How the host reaches the method.
enum class Route { Slot, Flag };

// The registry the record carries when the negotiation call is made.
enum class Registry {
    Normal,           // both CAN types registered by the block's set-up
    StandardRefused,  // the host refused CAN_MESSAGE_STANDARD at registration
    NoLookup,         // the host took the lookup function away after registration
};

simhost::DataTypeRegistry::Behaviour behaviourAtRegistration(Registry registry) {
    simhost::DataTypeRegistry::Behaviour behaviour;
    if (registry == Registry::StandardRefused) behaviour.refuseNames = {CAN_MESSAGE_STANDARD};
    return behaviour;
}

void removeLookup(Block& block) {
    block.registry.behaviour.hasLookup = false;
    block.host.attachRegistry(&block.registry);
}

// Names of the lookups the module made, in order; any other registry call
// fails the test, since negotiation registers nothing.
std::vector<std::string> lookupsMade(const simhost::DataTypeRegistry& registry) {
    std::vector<std::string> names;
    for (const auto& call : registry.calls()) {
        EXPECT_EQ(call.kind, Kind::Lookup) << "negotiation only looks types up; it called for " << call.name;
        names.push_back(call.name);
    }
    return names;
}

const std::vector<std::string> BOTH_LOOKUPS{CAN_MESSAGE_EXTENDED, CAN_MESSAGE_STANDARD};
const std::vector<std::string> NO_LOOKUPS{};

// --- mdlSetInputPortDataType -------------------------------------------------

enum class Proposed { Standard, Extended, Double, OtherNamedType, InvalidId };
enum class Outcome { Stored, RefusedType, RefusedPort };

struct ProposalCase {
    const char* name;
    Registry registry;
    Route route;
    int32_t port;
    Proposed proposed;
    Outcome outcome;
};

void PrintTo(const ProposalCase& c, std::ostream* os) {
    *os << c.name;
}

const ProposalCase PROPOSAL_CASES[] = {
    // The two CAN types are the block's inputs, by either route.
    {"StandardBySlot", Registry::Normal, Route::Slot, 0, Proposed::Standard, Outcome::Stored},
    {"StandardByFlag", Registry::Normal, Route::Flag, 0, Proposed::Standard, Outcome::Stored},
    // Extended matches the first lookup; the second is made all the same.
    {"ExtendedBySlot", Registry::Normal, Route::Slot, 0, Proposed::Extended, Outcome::Stored},
    {"ExtendedByFlag", Registry::Normal, Route::Flag, 0, Proposed::Extended, Outcome::Stored},
    // A double input is a grounded or unconnected block.
    {"DoubleBySlot", Registry::Normal, Route::Slot, 0, Proposed::Double, Outcome::RefusedType},
    {"DoubleByFlag", Registry::Normal, Route::Flag, 0, Proposed::Double, Outcome::RefusedType},
    // Being a registered, non-built-in type is not enough.
    {"OtherNamedTypeBySlot", Registry::Normal, Route::Slot, 0, Proposed::OtherNamedType, Outcome::RefusedType},
    // The block has one input: any other index is refused before any lookup.
    {"PortOneBySlot", Registry::Normal, Route::Slot, 1, Proposed::Standard, Outcome::RefusedPort},
    {"PortOneByFlag", Registry::Normal, Route::Flag, 1, Proposed::Standard, Outcome::RefusedPort},
    {"PortMinusOneBySlot", Registry::Normal, Route::Slot, -1, Proposed::Standard, Outcome::RefusedPort},
    // Without a lookup function no id is a CAN type, even one registered before.
    {"NoLookupStandardBySlot", Registry::NoLookup, Route::Slot, 0, Proposed::Standard, Outcome::RefusedType},
    {"NoLookupExtendedByFlag", Registry::NoLookup, Route::Flag, 0, Proposed::Extended, Outcome::RefusedType},
    // A registry that knows only the extended type still accepts it.
    {"StandardRefusedExtendedBySlot", Registry::StandardRefused, Route::Slot, 0, Proposed::Extended, Outcome::Stored},
    // INVALID_DTYPE_ID is what a lookup that found nothing answers; it names
    // no type, so it is refused even where both lookups answer it.
    {"NoLookupInvalidIdBySlot", Registry::NoLookup, Route::Slot, 0, Proposed::InvalidId, Outcome::RefusedType},
    {"StandardRefusedInvalidIdByFlag", Registry::StandardRefused, Route::Flag, 0, Proposed::InvalidId,
     Outcome::RefusedType},
};

class InputPortDataType : public ::testing::TestWithParam<ProposalCase> {};

TEST_P(InputPortDataType, StoresOnlyCanTypesOnPortZero) {
    const ProposalCase& c = GetParam();
    auto block = registeredBlock(simhost::makeDouble(0.01), behaviourAtRegistration(c.registry));
    const int32_t otherId = block->registry.add("OTHER_BUS_TYPE", 20);
    int32_t id = DTYPE_DOUBLE;
    switch (c.proposed) {
    case Proposed::Standard: id = block->standardId(); break;
    case Proposed::Extended: id = block->extendedId(); break;
    case Proposed::Double: id = DTYPE_DOUBLE; break;
    case Proposed::OtherNamedType: id = otherId; break;
    case Proposed::InvalidId: id = INVALID_DTYPE_ID; break;
    }
    if (c.proposed != Proposed::InvalidId) {
        ASSERT_NE(id, INVALID_DTYPE_ID) << "the proposed type must exist in the registry";
    }
    if (c.registry == Registry::NoLookup) removeLookup(*block);
    block->input().dataTypeId = EARLIER_ID;

    if (c.route == Route::Slot) {
        ASSERT_NE(block->record().methods.mdlSetInputPortDataType, nullptr) << "registration installs the slot";
        block->record().methods.mdlSetInputPortDataType(&block->record(), c.port, id);
    } else {
        block->record().sizes.callArg = c.port;
        block->host.modelInfo.portMethodArg = id;
        const simhost::CallOutcome outcome = simhost::dispatchFlag(moduleUnderTest(), block->host,
                                                                   FLAG_SET_INPUT_DATA_TYPE);
        EXPECT_FALSE(outcome.endedWithMessage) << "negotiation reports through the error status only";
    }

    switch (c.outcome) {
    case Outcome::Stored:
        EXPECT_EQ(block->input().dataTypeId, id) << "an accepted type is stored in port 0";
        EXPECT_EQ(block->host.errorStatus(), "") << "acceptance sets no error status";
        break;
    case Outcome::RefusedType:
        EXPECT_EQ(block->input().dataTypeId, EARLIER_ID) << "a refused type leaves the port as it was";
        EXPECT_EQ(block->host.errorStatus(), MSG_NOT_A_CAN_MESSAGE) << "the message names both valid types";
        break;
    case Outcome::RefusedPort:
        EXPECT_EQ(block->input().dataTypeId, EARLIER_ID) << "port 0 is not touched for another port";
        EXPECT_EQ(block->host.errorStatus(), MSG_BAD_INPUT_PORT) << "another port is refused by its own message";
        break;
    }

    // Each acceptance test asks the registry afresh, extended first, both
    // always; a refused port index asks nothing; without a lookup function
    // there is nothing to ask.
    const bool asks = c.outcome != Outcome::RefusedPort && c.registry != Registry::NoLookup;
    EXPECT_EQ(lookupsMade(block->registry), asks ? BOTH_LOOKUPS : NO_LOOKUPS) << "lookups made by one acceptance test";
}

INSTANTIATE_TEST_SUITE_P(Negotiation, InputPortDataType, ::testing::ValuesIn(PROPOSAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The module keeps no id between calls: a second proposal asks again.
TEST(InputPortDataTypeRepeated, EveryCallAsksTheRegistryAgain) {
    auto block = registeredBlock();
    SFcnRecord& record = block->record();
    record.methods.mdlSetInputPortDataType(&record, 0, block->extendedId());
    record.methods.mdlSetInputPortDataType(&record, 0, block->standardId());
    EXPECT_EQ(lookupsMade(block->registry), (std::vector<std::string>{CAN_MESSAGE_EXTENDED, CAN_MESSAGE_STANDARD,
                                                                      CAN_MESSAGE_EXTENDED, CAN_MESSAGE_STANDARD}))
        << "two lookups per call, none remembered";
    EXPECT_EQ(block->input().dataTypeId, block->standardId()) << "the later acceptance replaces the earlier";
    EXPECT_EQ(block->host.errorStatus(), "") << "both proposals were acceptable";
}

// --- mdlSetDefaultPortDataTypes ----------------------------------------------

enum class DefaultId { Standard, Invalid };

struct DefaultCase {
    const char* name;
    Registry registry;
    Route route;
    DefaultId expected;
};

void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

const DefaultCase DEFAULT_CASES[] = {
    // The standard type replaces the extended one accepted before.
    {"StandardBySlot", Registry::Normal, Route::Slot, DefaultId::Standard},
    {"StandardByFlag", Registry::Normal, Route::Flag, DefaultId::Standard},
    // The lookup's answer is stored unexamined, even the invalid id.
    {"StandardMissingBySlot", Registry::StandardRefused, Route::Slot, DefaultId::Invalid},
    {"StandardMissingByFlag", Registry::StandardRefused, Route::Flag, DefaultId::Invalid},
    // No lookup function answers the invalid id, which is stored the same way.
    {"NoLookupBySlot", Registry::NoLookup, Route::Slot, DefaultId::Invalid},
    {"NoLookupByFlag", Registry::NoLookup, Route::Flag, DefaultId::Invalid},
};

class DefaultPortDataType : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultPortDataType, ReplacesThePortsTypeWithTheStandardLookup) {
    const DefaultCase& c = GetParam();
    auto block = registeredBlock(simhost::makeDouble(0.01), behaviourAtRegistration(c.registry));
    SFcnRecord& record = block->record();
    ASSERT_NE(block->extendedId(), INVALID_DTYPE_ID) << "the set-up registers the extended type";
    ASSERT_EQ(block->standardId() == INVALID_DTYPE_ID, c.registry == Registry::StandardRefused)
        << "the standard type is missing exactly when the host refused it";

    // An earlier negotiation settled the port on the extended type.
    record.methods.mdlSetInputPortDataType(&record, 0, block->extendedId());
    ASSERT_EQ(block->input().dataTypeId, block->extendedId()) << "precondition: extended type stored";
    if (c.registry == Registry::NoLookup) removeLookup(*block);
    block->registry.clearCalls();

    if (c.route == Route::Slot) {
        ASSERT_NE(block->host.methods2->mdlSetDefaultPortDataTypes, nullptr) << "registration installs the slot";
        block->host.methods2->mdlSetDefaultPortDataTypes(&record);
    } else {
        const simhost::CallOutcome outcome = simhost::dispatchFlag(moduleUnderTest(), block->host,
                                                                   FLAG_DEFAULT_DATA_TYPES);
        EXPECT_FALSE(outcome.endedWithMessage) << "the default never ends the call";
    }

    const int32_t expected = c.expected == DefaultId::Standard ? block->standardId() : INVALID_DTYPE_ID;
    EXPECT_EQ(block->input().dataTypeId, expected) << "the default replaces whatever the port held";
    EXPECT_EQ(block->host.errorStatus(), "") << "the default sets no error status, even when it has no type";
    const std::vector<std::string> standardOnly{CAN_MESSAGE_STANDARD};
    EXPECT_EQ(lookupsMade(block->registry), c.registry == Registry::NoLookup ? NO_LOOKUPS : standardOnly)
        << "the default asks for the standard type, once";
}

INSTANTIATE_TEST_SUITE_P(Negotiation, DefaultPortDataType, ::testing::ValuesIn(DEFAULT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A record without its input port -------------------------------------------

// A host that refused the port count, or a record whose port array is
// missing, has no port 0: both methods refuse with the port message and
// write nothing, by either route, and ask no registry.
TEST(NegotiationWithoutPort, BothMethodsRefuseAndWriteNothing) {
    struct Method {
        const char* name;
        int flag;
    };
    for (const Method method : {Method{"mdlSetInputPortDataType", FLAG_SET_INPUT_DATA_TYPE},
                                Method{"mdlSetDefaultPortDataTypes", FLAG_DEFAULT_DATA_TYPES}}) {
        for (const Route route : {Route::Slot, Route::Flag}) {
            SCOPED_TRACE(std::string(method.name) + (route == Route::Slot ? " through the slot" : " by flag"));
            for (const bool refused : {true, false}) {
                SCOPED_TRACE(refused ? "the host refused the port count" : "a count of 1 with no port array");
                auto block = std::make_unique<Block>();
                block->host.refusePortCounts = refused;
                block->host.setParams(registered_block::blockParams(simhost::makeDouble(0.01)));
                const simhost::RegistrationResult result = simhost::registerBlock(moduleUnderTest(), block->host);
                ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;
                if (!refused) block->record().inputPorts = nullptr;
                ASSERT_EQ(block->record().inputPorts, nullptr) << "precondition: the record holds no port";
                block->host.clearErrorStatus();
                block->registry.clearCalls();
                SFcnRecord& record = block->record();
                record.sizes.callArg = 0;
                block->host.modelInfo.portMethodArg = block->standardId();
                const registered_block::Snapshot before = registered_block::snapshotOf(*block);

                if (route == Route::Flag) {
                    simhost::dispatchFlag(moduleUnderTest(), block->host, method.flag);
                } else if (method.flag == FLAG_SET_INPUT_DATA_TYPE) {
                    record.methods.mdlSetInputPortDataType(&record, 0, block->standardId());
                } else {
                    block->host.methods2->mdlSetDefaultPortDataTypes(&record);
                }
                EXPECT_EQ(block->host.errorStatus(), MSG_BAD_INPUT_PORT) << "no port 0 to type";
                registered_block::expectSame(before, registered_block::snapshotIgnoringErrorStatus(*block, nullptr),
                                             "nothing but the error status changes");
                EXPECT_EQ(lookupsMade(block->registry), NO_LOOKUPS) << "nothing to ask for a port that is not there";
            }
        }
    }
}

}  // namespace
