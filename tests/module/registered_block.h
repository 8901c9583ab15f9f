// A block the way a host holds one after its registration call: a host
// record with a registry of its own, registered through the built module,
// and byte snapshots of everything the record points to, so a test can say
// that a call changed nothing, or nothing but the error status.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "can_tx_block/can_message.h"
#include "module_under_test.h"
#include "sim_host/codegen_record.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"
#include "tests/support/record_check.h"

namespace registered_block {

// The five dialog parameters in dialog order: Module, SampleTime, TxMode,
// Buffers, FifoQueueLength. TxMode 0 gives a fixed-width input and no PWork.
inline std::vector<simhost::ArrayPtr> blockParams(simhost::ArrayPtr sampleTime) {
    return simhost::dialogParameters(1, std::move(sampleTime), 0, simhost::makeInt32Row({2, 3}), 4);
}

// The host's block, which never moves (the module holds its record's
// address), so it lives behind a pointer. Whatever code the block writes is
// read back, each pair as it is written and the whole record when the block
// goes.
struct Block : simhost::BlockOnHost {
    explicit Block(simhost::DataTypeRegistry::Behaviour behaviour = {})
        : BlockOnHost(moduleUnderTest().baseName(), std::move(behaviour)) {
        record_check::watch(host);
    }
    ~Block() { EXPECT_TRUE(record_check::readsBack(codegen, !host.errorStatus().empty())); }

    InputPortRecord& input() { return host.inputPorts.at(0); }
    int32_t standardId() const { return registry.idOf(CAN_MESSAGE_STANDARD); }
    int32_t extendedId() const { return registry.idOf(CAN_MESSAGE_EXTENDED); }
};

// Registers a new block with the five parameters through the host's
// registration call and checks it went as a clean registration goes: no
// message, no error status, one input port declared dynamically typed. The
// registry's call log is cleared so a test sees only its own calls.
inline std::unique_ptr<Block> registeredBlock(simhost::ArrayPtr sampleTime = simhost::makeDouble(0.01),
                                              simhost::DataTypeRegistry::Behaviour behaviour = {}) {
    auto block = std::make_unique<Block>(std::move(behaviour));
    block->host.setParams(blockParams(std::move(sampleTime)));
    const simhost::RegistrationResult result = simhost::registerBlock(moduleUnderTest(), block->host);
    EXPECT_FALSE(result.outcome.endedWithMessage) << "registration ended early: " << result.outcome.message;
    EXPECT_EQ(block->host.errorStatus(), "") << "a connected block registers without an error status";
    EXPECT_EQ(block->host.inputPorts.size(), 1u) << "the block declares one input port";
    if (!block->host.inputPorts.empty()) {
        EXPECT_EQ(block->input().dataTypeId, DYNAMICALLY_TYPED) << "negotiation starts from a dynamic type";
    }
    block->registry.clearCalls();
    return block;
}

template <typename T>
std::vector<unsigned char> bytesOf(const T* data, size_t count = 1) {
    std::vector<unsigned char> bytes(sizeof(T) * count);
    if (count != 0) std::memcpy(bytes.data(), data, bytes.size());
    return bytes;
}

// Bytes of the record and of everything it points to that the host owns.
struct Snapshot {
    std::vector<unsigned char> record;
    std::vector<unsigned char> inputPorts;
    std::vector<unsigned char> outputPorts;
    std::vector<unsigned char> modelInfo;
    std::vector<unsigned char> methods2;
    std::vector<unsigned char> paramAttribs;
    std::vector<unsigned char> sampleTimes;
    std::vector<unsigned char> offsetTimes;
    size_t registryCalls = 0;
    size_t writerCalls = 0;
};

inline Snapshot snapshotOf(const Block& block) {
    const simhost::HostBlock& host = block.host;
    Snapshot s;
    s.record = bytesOf(&host.record);
    s.inputPorts = bytesOf(host.inputPorts.data(), host.inputPorts.size());
    s.outputPorts = bytesOf(host.outputPorts.data(), host.outputPorts.size());
    s.modelInfo = bytesOf(&host.modelInfo);
    s.methods2 = bytesOf(host.methods2.get());
    s.paramAttribs = bytesOf(host.paramAttribs.get(), host.kParamAttribWords);
    s.sampleTimes = bytesOf(host.sampleTimes.get(), host.kSampleTimes);
    s.offsetTimes = bytesOf(host.offsetTimes.get(), host.kSampleTimes);
    s.registryCalls = block.registry.calls().size();
    s.writerCalls = block.codegen.trace().size();
    return s;
}

// Snapshot after a call whose only permitted change is the error status:
// the status pointer is put back to what it was before the comparison.
inline Snapshot snapshotIgnoringErrorStatus(Block& block, const char* statusBefore) {
    SFcnRecord& record = block.record();
    const char* statusNow = record.errorStatus;
    record.errorStatus = statusBefore;
    Snapshot s = snapshotOf(block);
    record.errorStatus = statusNow;
    return s;
}

// One assertion per part, so a failure says which part changed.
inline void expectSame(const Snapshot& before, const Snapshot& after, const std::string& what,
                       bool sampleTimesMayChange = false) {
    EXPECT_TRUE(before.record == after.record) << what << ": the record's own bytes changed";
    EXPECT_TRUE(before.inputPorts == after.inputPorts) << what << ": an input port record changed";
    EXPECT_TRUE(before.outputPorts == after.outputPorts) << what << ": an output port record changed";
    EXPECT_TRUE(before.modelInfo == after.modelInfo) << what << ": the model information changed";
    EXPECT_TRUE(before.methods2 == after.methods2) << what << ": the second method table changed";
    EXPECT_TRUE(before.paramAttribs == after.paramAttribs) << what << ": a parameter attribute changed";
    if (!sampleTimesMayChange) {
        EXPECT_TRUE(before.sampleTimes == after.sampleTimes) << what << ": sampleTimes was written";
        EXPECT_TRUE(before.offsetTimes == after.offsetTimes) << what << ": offsetTimes was written";
    }
    EXPECT_EQ(before.registryCalls, after.registryCalls) << what << ": the data-type registry was called";
    EXPECT_EQ(before.writerCalls, after.writerCalls) << what << ": a code-generation writer was called";
}

// A method call by flag as the host makes it, with plhs[0] holding a marker
// the module must leave alone: a dispatched call returns nothing there.
inline simhost::CallOutcome dispatchWatched(Block& block, double flag) {
    static mxArray marker;  // never handed to the module as an array to read
    mxArray* plhs[2] = {&marker, nullptr};
    simhost::CallOutcome outcome = simhost::callByFlag(moduleUnderTest().entry(), block.record(),
                                                       simhost::flagCallArguments(flag), plhs);
    EXPECT_EQ(plhs[0], &marker) << "flag " << flag << ": a dispatched call wrote plhs[0]";
    EXPECT_EQ(plhs[1], reinterpret_cast<mxArray*>(&block.record())) << "flag " << flag << ": plhs[1] was replaced";
    return outcome;
}

}  // namespace registered_block
