// The host form and the dispatcher: a host record made by the project's
// host, whose data-type registry has each function present or absent and
// refuses as the bytes decide, whose dialog parameters are arrays of any
// class, shape, storage (sparse, with dimensions whose product wraps around
// size_t) and value, as many as the bytes say, and whose writers answer as
// the bytes decide; the host registers the block, then makes a sequence of
// calls by flag (mexFunction with a negative left-hand count) and through
// the record's slots, changing between them the call arguments, the slots,
// sizeFlags, the dialog parameters, and whether the record shows its input
// port; and it calls the record operations directly, with any parameter
// index and with registry functions taken away.
//
// Properties, each stated from the protocol and checked after every call:
// the registration returns the sizes vector (element 19 is 5200229, element
// 23 has 0x2000) and makes exactly the registry calls the set-up owes; each
// flag reaches the method of its row with the record's arguments, or leaves
// the row's message; the block's own methods store what they must (the data
// type, the sample time) or set their messages, and refuse a record without
// its input port or the parameters they read; code generation makes exactly
// the writer calls that the answers allow, with each parameter's elements as
// the fuzzer stored them (ArrayFacts: counts without wrap-around, a sparse
// element not stored is 0); flags 104 and 107 and the empty run-time methods
// change nothing; a record operation answers from the record it is given.
// The attribute words, sample-time arrays and method table are allocated at
// the size the protocol promises, so a write beyond them is caught by
// AddressSanitizer.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "can_tx_block/can_message.h"
#include "can_tx_block/can_tx_block.h"
#include "fuzz_support.h"
#include "host_interface/sfunction.h"
#include "sim_host/codegen_record.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "tests/support/protocol.h"

namespace {

using simhost::CodeGenRecord;
using simhost::DataTypeRegistry;

// A parameter that the module copies into the code-generation record stays
// at most this long (see fuzz::ArrayLimits).
constexpr size_t kMaxCopiedElements = 4096;

// --- Probes: methods the host fills slots with, recording how they were called.

// The slots a dispatched flag reaches, by the protocol's numbering.
enum Slot : int {
    SLOT_WORK_WIDTHS = static_cast<int>(protocol::Slot::SetWorkWidths),
    SLOT_CHECK_PARAMETERS = static_cast<int>(protocol::Slot::CheckParameters),
    SLOT_INPUT_DATA_TYPE = static_cast<int>(protocol::Slot::InputDataType),
    SLOT_OUTPUT_DATA_TYPE = static_cast<int>(protocol::Slot::OutputDataType),
    SLOT_INPUT_WIDTH = static_cast<int>(protocol::Slot::InputWidth),
    SLOT_OUTPUT_WIDTH = static_cast<int>(protocol::Slot::OutputWidth),
    SLOT_RTW = static_cast<int>(protocol::Slot::RTW),
    SLOT_INPUT_COMPLEX = static_cast<int>(protocol::Slot::InputComplex),
    SLOT_OUTPUT_COMPLEX = static_cast<int>(protocol::Slot::OutputComplex),
    SLOT_INPUT_SAMPLE_TIME = static_cast<int>(protocol::Slot::InputSampleTime),
    SLOT_OUTPUT_SAMPLE_TIME = static_cast<int>(protocol::Slot::OutputSampleTime),
    SLOT_FRAME_DATA = static_cast<int>(protocol::Slot::FrameData),
    SLOT_DEFAULT_DIMS = static_cast<int>(protocol::Slot::DefaultDims),
    SLOT_DEFAULT_DATA_TYPES = static_cast<int>(protocol::Slot::DefaultDataTypes),
    SLOT_DEFAULT_COMPLEX = static_cast<int>(protocol::Slot::DefaultComplex),
    SLOT_PROPAGATION_PASS = static_cast<int>(protocol::Slot::PropagationPass),
    SLOT_COUNT = protocol::kDispatchedSlots
};

struct ProbeCall {
    int slot = -1;  // -1: no probe ran
    bool dimensionForm = false;
    SFcnRecord* record = nullptr;
    int32_t port = 0;
    int32_t value = 0;
    const void* dims = nullptr;
    double period = 0.0;
    double offset = 0.0;
    int calls = 0;
};
ProbeCall probe;

template <int Id>
void recordProbe(SFcnRecord* S) {
    probe.slot = Id;
    probe.record = S;
    ++probe.calls;
}
template <int Id>
void portProbe(SFcnRecord* S, int32_t port, int32_t value) {
    probe.slot = Id;
    probe.record = S;
    probe.port = port;
    probe.value = value;
    probe.dimensionForm = false;
    ++probe.calls;
}
template <int Id>
void dimsProbe(SFcnRecord* S, int32_t port, const void* dims) {
    probe.slot = Id;
    probe.record = S;
    probe.port = port;
    probe.dims = dims;
    probe.dimensionForm = true;
    ++probe.calls;
}
template <int Id>
void sampleTimeProbe(SFcnRecord* S, int32_t port, double period, double offset) {
    probe.slot = Id;
    probe.record = S;
    probe.port = port;
    probe.period = period;
    probe.offset = offset;
    ++probe.calls;
}
template <int Id>
void passProbe(SFcnRecord* S, int32_t pass) {
    probe.slot = Id;
    probe.record = S;
    probe.port = pass;
    ++probe.calls;
}

using protocol::Form;

// The host's record and everything it lends the module for one input.
struct Host {
    // The project's host block, whose attribute words, sample-time arrays and
    // second method table are allocated at exactly the sizes a host promises.
    simhost::BlockOnHost onHost{protocol::kSFunctionName};
    DataTypeRegistry& registry = onHost.registry;
    CodeGenRecord& codegen = onHost.codegen;
    simhost::HostBlock* const block = &onHost.host;
    bool hasRegistry = true;
    std::vector<fuzz::ArrayFacts> params;  // what the fuzzer put in each dialog parameter
    // How the record shows the input port the host made: as made, with its
    // count set to 0, or with a null port array.
    enum class PortView { AsMade, CountZero, NoPointer } portView = PortView::AsMade;
    std::string expectedStatus;   // the error status the host should read; "" for none
    int32_t registeredPWork = 0;  // what the last complete set-up declared
    int32_t dims[2] = {1, 1};     // what dimsArg may point at
    int failFrom = 0;             // the writers' answers, as told to codegen
    int failAnswer = 1;

    SFcnRecord& record() { return block->record; }
    uint32_t* attribs() { return block->paramAttribs.get(); }
    double* sampleTimes() { return block->sampleTimes.get(); }
    double* offsetTimes() { return block->offsetTimes.get(); }
    SFcnMethods2& methods2() { return *block->methods2; }
    // The record shows a port 0: the host made one and has not hidden it.
    bool hasPort() const { return !block->inputPorts.empty() && portView == PortView::AsMade; }
    bool hasParam(size_t index) const { return index < params.size() && params[index].array != nullptr; }
    void setParams(std::vector<fuzz::BuiltArray> built) {
        std::vector<simhost::ArrayPtr> arrays;
        params.clear();
        for (fuzz::BuiltArray& b : built) {
            arrays.push_back(std::move(b.array));
            params.push_back(std::move(b.facts));
        }
        block->setParams(std::move(arrays));
    }

    int32_t lookup(const char* name) const {
        if (!hasRegistry || !registry.behaviour.hasLookup) return INVALID_DTYPE_ID;
        return registry.idOf(name);
    }
    size_t lookupCalls() const { return hasRegistry && registry.behaviour.hasLookup ? 1 : 0; }

    void checkStatus(const char* what) {
        FUZZ_CHECK(
            block->errorStatus() == expectedStatus,
            std::string(what) + ": error status \"" + block->errorStatus() + "\", expected \"" + expectedStatus + "\"");
    }
};

// A snapshot of everything a call that does nothing must leave alone.
struct Snapshot {
    std::vector<unsigned char> record;
    std::vector<unsigned char> ports;
    double sampleTime, offsetTime;
    size_t registryCalls, writerCalls;
    uint32_t attribs[5];

    explicit Snapshot(Host& host)
        : record(sizeof(SFcnRecord)),
          ports(host.block->inputPorts.size() * sizeof(InputPortRecord)),
          sampleTime(host.sampleTimes()[0]),
          offsetTime(host.offsetTimes()[0]),
          registryCalls(host.registry.calls().size()),
          writerCalls(host.codegen.trace().size()) {
        std::memcpy(record.data(), &host.record(), sizeof(SFcnRecord));
        if (!ports.empty()) std::memcpy(ports.data(), host.block->inputPorts.data(), ports.size());
        std::memcpy(attribs, host.attribs(), sizeof attribs);
    }
    bool operator==(const Snapshot& other) const {
        return record == other.record && ports == other.ports && fuzz::sameDouble(sampleTime, other.sampleTime) &&
               fuzz::sameDouble(offsetTime, other.offsetTime) && registryCalls == other.registryCalls &&
               writerCalls == other.writerCalls && std::memcmp(attribs, other.attribs, sizeof attribs) == 0;
    }
};

// --- The block's methods, stated as models and checked after each call.

struct ExpectedRegistryCall {
    DataTypeRegistry::CallKind kind;
    std::string name;  // Lookup, Register
};

// The registry calls the set-up owes, from the registry as it stands now.
std::vector<ExpectedRegistryCall> setUpRegistryCalls(const Host& host) {
    std::vector<ExpectedRegistryCall> calls;
    if (!host.hasRegistry) return calls;
    const DataTypeRegistry::Behaviour& b = host.registry.behaviour;
    std::vector<std::string> known;
    for (const char* name : {CAN_MESSAGE_EXTENDED, CAN_MESSAGE_STANDARD}) {
        const bool exists = host.registry.idOf(name) != INVALID_DTYPE_ID;
        if (b.hasLookup) {
            calls.push_back({DataTypeRegistry::CallKind::Lookup, name});
            if (exists) continue;  // found: left alone
        }
        if (!b.hasRegister) break;
        calls.push_back({DataTypeRegistry::CallKind::Register, name});
        const bool refused = b.refuseAllRegistrations || b.refuseNames.count(name) != 0 || exists;
        if (refused) break;
        if (b.hasSetSize) calls.push_back({DataTypeRegistry::CallKind::SetSize, ""});
        if (b.hasSetZero) calls.push_back({DataTypeRegistry::CallKind::SetZero, name});
    }
    return calls;
}

void checkRegistryCalls(const Host& host, size_t from, const std::vector<ExpectedRegistryCall>& expected) {
    const auto& calls = host.registry.calls();
    FUZZ_CHECK(calls.size() - from == expected.size(), "registry calls: " + std::to_string(calls.size() - from) +
                                                           ", expected " + std::to_string(expected.size()));
    int32_t lastRegistered = INVALID_DTYPE_ID;
    std::string lastName;
    for (size_t i = 0; i < expected.size(); ++i) {
        const DataTypeRegistry::Call& call = calls[from + i];
        FUZZ_CHECK(call.kind == expected[i].kind, "registry call " + std::to_string(i) + " of the wrong kind");
        switch (call.kind) {
        case DataTypeRegistry::CallKind::Lookup:
        case DataTypeRegistry::CallKind::Register:
            FUZZ_CHECK(call.name == expected[i].name,
                       "registry call for " + call.name + ", expected " + expected[i].name);
            if (call.kind == DataTypeRegistry::CallKind::Register) {
                lastRegistered = call.id;
                lastName = call.name;
            }
            break;
        case DataTypeRegistry::CallKind::SetSize:
            FUZZ_CHECK(call.id == lastRegistered && call.size == CAN_MESSAGE_SIZE, "size 20 for the new id");
            break;
        case DataTypeRegistry::CallKind::SetZero: {
            FUZZ_CHECK(call.id == lastRegistered, "zero value for the new id");
            const CanMessage zero = canMessageZero(lastName == CAN_MESSAGE_EXTENDED ? 1 : 0);
            FUZZ_CHECK(call.zero.size() == sizeof zero && std::memcmp(call.zero.data(), &zero, sizeof zero) == 0,
                       "the zero value of " + lastName);
            break;
        }
        }
    }
}

// Runs before a call of mdlInitializeSizes and checks after it.
struct SetUpModel {
    std::vector<ExpectedRegistryCall> registryCalls;
    size_t registryFrom;
    uint32_t attribs[5];
    uint32_t inputAttributes;

    explicit SetUpModel(Host& host)
        : registryCalls(setUpRegistryCalls(host)), registryFrom(host.registry.calls().size()) {
        std::memcpy(attribs, host.attribs(), sizeof attribs);
        inputAttributes = 0;  // the host's port-count function makes fresh port records
    }

    void check(Host& host) {
        SFcnRecord& S = host.record();
        FUZZ_CHECK(S.sizes.numSFcnParams == protocol::kDialogParameters, "five parameters declared");
        for (int i = 0; i < 5; ++i) {
            FUZZ_CHECK(host.attribs()[i] == (attribs[i] | SFCNPARAM_NOT_TUNABLE),
                       "parameter " + std::to_string(i) + " marked not tunable, other bits kept");
        }
        if (host.params.size() != 5) {
            FUZZ_CHECK(host.registry.calls().size() == registryFrom, "no registry call before the count test passes");
            return;
        }
        checkRegistryCalls(host, registryFrom, registryCalls);
        // The host's port-count function made a fresh port, shown as made.
        if (!host.block->refusePortCounts) host.portView = Host::PortView::AsMade;
        const int32_t txMode = fuzz::truncated(mxGetScalar(host.block->param(PARAM_TX_MODE)));
        if (host.hasPort()) {
            const InputPortRecord& port = host.block->inputPorts[0];
            const bool dynamic = txMode == 1 || txMode == 3;
            FUZZ_CHECK(port.width == (dynamic ? -1 : 1), "width after the transmit mode");
            FUZZ_CHECK(port.attributes == (dynamic ? ((inputAttributes & ~4u) | 2u) : inputAttributes),
                       "attribute bits 1 and 2");
            FUZZ_CHECK(port.dataTypeId == DYNAMICALLY_TYPED && port.directFeedThrough == 1,
                       "dynamically typed, direct feed-through");
            if (port.connected == 0) host.expectedStatus = protocol::kMsgNotConnected;
        }
        FUZZ_CHECK(S.sizes.numPWork == (txMode == 3 ? 1 : 0), "one PWork element exactly in mode 3");
        host.registeredPWork = txMode == 3 ? 1 : 0;
        FUZZ_CHECK(S.sizes.numSampleTimes == 1 && S.sizes.numContStates == 0 && S.sizes.numDiscStates == 0 &&
                       S.sizes.numRWork == 0 && S.sizes.numIWork == 0 && S.sizes.numModes == 0 &&
                       S.sizes.numNonsampledZCs == 0,
                   "the block's sizes");
        FUZZ_CHECK(S.sizes.options == protocol::kBlockOptions, "options replaced by 0x20");
    }
};

void checkSampleTimes(Host& host, const Snapshot& before) {
    const fuzz::ArrayFacts* sampleTime = host.hasParam(PARAM_SAMPLE_TIME) ? &host.params[PARAM_SAMPLE_TIME] : nullptr;
    if (sampleTime != nullptr && sampleTime->isNumericClass() && (sampleTime->hasCount(1) || sampleTime->hasCount(2))) {
        const double period = sampleTime->element(0);
        const double offset = sampleTime->hasCount(2) ? sampleTime->element(1) : 0.0;
        FUZZ_CHECK(fuzz::sameDouble(host.sampleTimes()[0], period) ||
                       (period != period && host.sampleTimes()[0] != host.sampleTimes()[0]),
                   "the period as given");
        FUZZ_CHECK(fuzz::sameDouble(host.offsetTimes()[0], offset) ||
                       (offset != offset && host.offsetTimes()[0] != host.offsetTimes()[0]),
                   "the offset as given");
    } else {
        host.expectedStatus = protocol::kMsgBadSampleTime;
        FUZZ_CHECK(fuzz::sameDouble(host.sampleTimes()[0], before.sampleTime) &&
                       fuzz::sameDouble(host.offsetTimes()[0], before.offsetTime),
                   "a bad sample time stores nothing");
    }
}

// The data type of port 0 before a call, for the check after it.
int32_t portTypeBefore(const Host& host) {
    return host.block->inputPorts.empty() ? 0 : host.block->inputPorts[0].dataTypeId;
}

void checkSetInputPortDataType(Host& host, int32_t port, int32_t id, size_t registryFrom, int32_t idBefore) {
    if (port != 0 || !host.hasPort()) {
        host.expectedStatus = protocol::kMsgBadInputPort;
        FUZZ_CHECK(host.registry.calls().size() == registryFrom, "no lookup for a port other than 0, or none");
        FUZZ_CHECK(portTypeBefore(host) == idBefore, "nothing stored for a port other than 0, or none");
        return;
    }
    const InputPortRecord& input = host.block->inputPorts[0];
    FUZZ_CHECK(host.registry.calls().size() - registryFrom == 2 * host.lookupCalls(),
               "two lookups per acceptance test");
    const int32_t extended = host.lookup(CAN_MESSAGE_EXTENDED);
    const int32_t standard = host.lookup(CAN_MESSAGE_STANDARD);
    if (id != INVALID_DTYPE_ID && (id == extended || id == standard)) {
        FUZZ_CHECK(input.dataTypeId == id, "a CAN message type is stored");
    } else {
        host.expectedStatus = protocol::kMsgNotCanType;
        FUZZ_CHECK(input.dataTypeId == idBefore, "a refused type is not stored");
    }
}

// The writer calls code generation owes, given the answers the host was told
// to give, and the record they leave.
struct ExpectedWrite {
    bool pair;
    std::string nameOrText;
    int32_t kind = 0, dtInfo = 0, nRows = 1, nCols = 1;
    std::string valueText;  // checked when the host wrote the pair
};

// What code generation writes for Buffers: false when the record cannot
// carry it (more elements than an int32 counts, or elements without data),
// else its elements truncated to int32, 0 where sparse storage holds none.
bool buffersCarried(const fuzz::ArrayFacts& buffers, std::vector<int32_t>& values) {
    if (!buffers.countFits || buffers.count > static_cast<size_t>(INT32_MAX)) return false;
    values.assign(buffers.count, 0);
    if (buffers.sparse) {
        for (const fuzz::ArrayFacts::Stored& s : buffers.stored) {
            values[s.column * buffers.rows() + s.row] = fuzz::truncated(s.value);
        }
        return true;
    }
    if (buffers.count != 0 && !buffers.hasData) return false;
    for (size_t i = 0; i < buffers.count; ++i) values[i] = fuzz::truncated(buffers.element(i));
    return true;
}

void checkRtw(Host& host, size_t traceFrom) {
    const auto& trace = host.codegen.trace();
    for (size_t index : {PARAM_MODULE, PARAM_TX_MODE, PARAM_BUFFERS, PARAM_FIFO_QUEUE_LENGTH}) {
        if (host.hasParam(index)) continue;
        host.expectedStatus = protocol::kMsgMissingParameters;
        FUZZ_CHECK(trace.size() == traceFrom, "nothing is written without parameter " + std::to_string(index));
        return;
    }
    const int32_t txMode = fuzz::truncated(mxGetScalar(host.block->param(PARAM_TX_MODE)));
    const int32_t fifo = fuzz::truncated(mxGetScalar(host.block->param(PARAM_FIFO_QUEUE_LENGTH)));
    const int32_t module = fuzz::truncated(mxGetScalar(host.block->param(PARAM_MODULE)));
    std::vector<int32_t> values;
    const bool buffersHaveData = buffersCarried(host.params[PARAM_BUFFERS], values);
    const size_t count = values.size();
    std::string buffersText = "[";
    for (size_t i = 0; i < count && buffersHaveData; ++i) {
        if (i != 0) buffersText += ", ";
        buffersText += std::to_string(values[i]);
    }
    buffersText += "]";

    const int32_t int32Info = DTYPE_INT32;
    std::vector<ExpectedWrite> settings = {
        {false, "SFcnParamSettings {", 0, 0, 1, 1, ""},
        {true, "Module", 6, int32Info, 1, 1, std::to_string(module)},
        {true, "TxMode", 6, int32Info, 1, 1, std::to_string(txMode)},
        {true, "Buffers", 7, int32Info, static_cast<int32_t>(count), 1, buffersText},
        {true, "FifoQueueLength", 6, int32Info, 1, 1, std::to_string(fifo)},
        {false, "}", 0, 0, 1, 1, ""},
    };
    std::vector<ExpectedWrite> pwork = {
        {true, "NumPWorkDefines", 6, int32Info, 1, 1, "1"}, {false, "PWorkDefine {", 0, 0, 1, 1, ""},
        {true, "Name", 1, 0, 1, 1, "\"pCanTxCircBuffer\""}, {true, "Width", 6, int32Info, 1, 1, "1"},
        {true, "StartIndex", 6, int32Info, 1, 1, "0"},      {false, "}", 0, 0, 1, 1, ""},
    };

    size_t at = traceFrom;
    // Walks one group of writes: each reaches the host unless the module
    // refuses it; the group ends at the first answer other than 1.
    auto walk = [&](const std::vector<ExpectedWrite>& group) {
        for (const ExpectedWrite& write : group) {
            if (write.nameOrText == "Buffers" && !buffersHaveData) {
                host.expectedStatus = protocol::kMsgPairNull;  // refused by the module: no host call
                return false;
            }
            FUZZ_CHECK(at < trace.size(), "missing writer call for " + write.nameOrText);
            const CodeGenRecord::WriterCall& call = trace[at];
            const int number = static_cast<int>(at) + 1;
            const bool failing = host.failFrom != 0 && number >= host.failFrom;
            ++at;
            if (write.pair) {
                FUZZ_CHECK(call.writer == CodeGenRecord::Writer::Pair && call.name == write.nameOrText,
                           "pair " + write.nameOrText + " expected, got " + call.name + call.text);
                FUZZ_CHECK(call.kind == write.kind && call.dtInfo == write.dtInfo && call.nRows == write.nRows &&
                               call.nCols == write.nCols,
                           "kind, dtInfo and dimensions of " + write.nameOrText);
                if (!failing)
                    FUZZ_CHECK(call.valueText == write.valueText,
                               write.nameOrText + " = " + call.valueText + ", expected " + write.valueText);
            } else {
                FUZZ_CHECK(call.writer == CodeGenRecord::Writer::Str && call.text == write.nameOrText,
                           "text " + write.nameOrText + " expected, got " + call.text + call.name);
            }
            const int answer = failing ? host.failAnswer : 1;
            FUZZ_CHECK(call.answer == answer, "the host's answer");
            if (answer != 1) return false;
        }
        return true;
    };
    walk(settings);
    // Written whatever became of the settings; its one element must be what
    // the set-up declared, which it is not when the parameters changed since
    // (or the set-up never ran on five).
    if (txMode == 3 && walk(pwork) && host.registeredPWork != 1) {
        host.expectedStatus = protocol::workVectMismatch("PWork", 1, host.registeredPWork);
    }
    FUZZ_CHECK(at == trace.size(), "no writer call beyond those owed: " + std::to_string(trace.size() - at) + " more");
}

// --- Building the host from the bytes.

// Dialog parameters, any of which may be a null handle: the host holds no
// array there. Not TxMode on a record of five, though: once the host says
// all five are there the set-up reads TxMode as a number.
std::vector<fuzz::BuiltArray> paramsFrom(fuzz::ByteReader& in, size_t count) {
    std::vector<fuzz::BuiltArray> params;
    for (size_t i = 0; i < count; ++i) {
        fuzz::ArrayLimits limits;
        limits.maxCopiedElements = kMaxCopiedElements;
        limits.mayBeNull = !(count == 5 && i == PARAM_TX_MODE);
        params.push_back(fuzz::arrayFrom(in, limits));
    }
    return params;
}

std::unique_ptr<Host> makeHost(fuzz::ByteReader& in) {
    auto host = std::make_unique<Host>();
    const uint8_t registryBits = in.byte();
    const uint8_t hostBits = in.byte();
    DataTypeRegistry::Behaviour& b = host->registry.behaviour;
    b.hasLookup = (registryBits & 1) == 0;
    b.hasRegister = (registryBits & 2) == 0;
    b.hasSetSize = (registryBits & 4) == 0;
    b.hasSetZero = (registryBits & 8) == 0;
    b.refuseAllRegistrations = (registryBits & 0x10) != 0;
    if ((registryBits & 0x20) != 0) b.refuseNames.insert(CAN_MESSAGE_EXTENDED);
    if ((registryBits & 0x40) != 0) b.refuseNames.insert(CAN_MESSAGE_STANDARD);
    host->hasRegistry = (registryBits & 0x80) == 0;
    if ((hostBits & 1) != 0) host->registry.add(CAN_MESSAGE_EXTENDED, CAN_MESSAGE_SIZE);
    if ((hostBits & 2) != 0) host->registry.add(CAN_MESSAGE_STANDARD, CAN_MESSAGE_SIZE);
    simhost::setErrorExit((hostBits & 0x10) != 0 ? simhost::ErrorExit::Exception : simhost::ErrorExit::LongJump);

    host->block->attachRegistry(host->hasRegistry ? &host->registry : nullptr);  // as the bytes made it
    host->block->inputConnected = (hostBits & 4) == 0;
    host->block->refusePortCounts = (hostBits & 8) != 0;
    for (int i = 0; i < 5; ++i) host->attribs()[i] = in.byte() & 0x0Eu;  // host bits the marking must keep

    const size_t paramCount = (hostBits >> 5) == 7 ? in.byte() % 7 : 5;
    host->setParams(paramsFrom(in, paramCount));
    return host;
}

// The host's registration call, with the module's objects linked in.
void registerBlock(Host& host) {
    SFcnRecord& S = host.record();
    SetUpModel model(host);
    const simhost::RegistrationResult result = simhost::registerBlock(mexFunction, *host.block);
    const simhost::ArrayPtr& sizes = result.sizes;
    FUZZ_CHECK(!result.outcome.endedWithMessage, "the host's registration call ends with " + result.outcome.message);
    FUZZ_CHECK(sizes != nullptr && mxGetM(sizes.get()) == protocol::kSizesWords && mxGetN(sizes.get()) == 1,
               "a 38-by-1 sizes vector");
    const double* word = mxGetPr(sizes.get());
    FUZZ_CHECK(word[19] == protocol::kRecordVersion, "element 19 is the record version");
    FUZZ_CHECK((static_cast<uint32_t>(word[23]) & protocol::kRegistrationOption) != 0, "element 23 has 0x2000");
    FUZZ_CHECK(S.sizes.recordVersion == SFCN_RECORD_VERSION && (S.sizes.options & protocol::kRegistrationOption) != 0,
               "the record is stamped");
    S.sizes.options &= ~protocol::kRegistrationOption;  // so that the model's options check holds
    model.check(host);
    S.sizes.options |= protocol::kRegistrationOption;
    FUZZ_CHECK(S.methods.mdlSetInputPortDataType == mdlSetInputPortDataType && S.methods.mdlRTW == mdlRTW &&
                   S.methods2->mdlSetDefaultPortDataTypes == mdlSetDefaultPortDataTypes,
               "the negotiation and code-generation methods are installed");
}

// A slot of either table, by the probe ids above.
void fillSlot(Host& host, int slot, uint8_t choice) {
    SFcnMethods& m = host.record().methods;
    SFcnMethods2& m2 = host.methods2();
    const bool empty = (choice & 3) == 0;
    const bool module = (choice & 3) == 3;  // the block's own method, where it has one
    const bool dimsForm = (host.record().sizes.sizeFlags & SIZE_FLAG_PORT_DIMENSION_INFO) != 0;
    switch (slot) {
    case SLOT_WORK_WIDTHS: m.mdlSetWorkWidths = empty ? nullptr : recordProbe<SLOT_WORK_WIDTHS>; break;
    case SLOT_CHECK_PARAMETERS: m.mdlCheckParameters = empty ? nullptr : recordProbe<SLOT_CHECK_PARAMETERS>; break;
    case SLOT_INPUT_DATA_TYPE:
        m.mdlSetInputPortDataType = empty    ? nullptr
                                    : module ? mdlSetInputPortDataType
                                             : portProbe<SLOT_INPUT_DATA_TYPE>;
        break;
    case SLOT_OUTPUT_DATA_TYPE: m.mdlSetOutputPortDataType = empty ? nullptr : portProbe<SLOT_OUTPUT_DATA_TYPE>; break;
    case SLOT_INPUT_WIDTH:
        if (dimsForm)
            m.inputPortWidth.setDimensionInfo = empty ? nullptr : dimsProbe<SLOT_INPUT_WIDTH>;
        else
            m.inputPortWidth.setWidth = empty ? nullptr : portProbe<SLOT_INPUT_WIDTH>;
        break;
    case SLOT_OUTPUT_WIDTH:
        if (dimsForm)
            m.outputPortWidth.setDimensionInfo = empty ? nullptr : dimsProbe<SLOT_OUTPUT_WIDTH>;
        else
            m.outputPortWidth.setWidth = empty ? nullptr : portProbe<SLOT_OUTPUT_WIDTH>;
        break;
    case SLOT_RTW: m.mdlRTW = empty ? nullptr : module ? mdlRTW : recordProbe<SLOT_RTW>; break;
    case SLOT_INPUT_COMPLEX: m.mdlSetInputPortComplexSignal = empty ? nullptr : portProbe<SLOT_INPUT_COMPLEX>; break;
    case SLOT_OUTPUT_COMPLEX: m.mdlSetOutputPortComplexSignal = empty ? nullptr : portProbe<SLOT_OUTPUT_COMPLEX>; break;
    case SLOT_INPUT_SAMPLE_TIME:
        m.mdlSetInputPortSampleTime = empty ? nullptr : sampleTimeProbe<SLOT_INPUT_SAMPLE_TIME>;
        break;
    case SLOT_OUTPUT_SAMPLE_TIME:
        m.mdlSetOutputPortSampleTime = empty ? nullptr : sampleTimeProbe<SLOT_OUTPUT_SAMPLE_TIME>;
        break;
    case SLOT_FRAME_DATA: m2.mdlSetInputPortFrameData = empty ? nullptr : portProbe<SLOT_FRAME_DATA>; break;
    case SLOT_DEFAULT_DIMS: m2.mdlSetDefaultPortDimensionInfo = empty ? nullptr : recordProbe<SLOT_DEFAULT_DIMS>; break;
    case SLOT_DEFAULT_DATA_TYPES:
        m2.mdlSetDefaultPortDataTypes = empty    ? nullptr
                                        : module ? mdlSetDefaultPortDataTypes
                                                 : recordProbe<SLOT_DEFAULT_DATA_TYPES>;
        break;
    case SLOT_DEFAULT_COMPLEX:
        m2.mdlSetDefaultPortComplexSignals = empty ? nullptr : recordProbe<SLOT_DEFAULT_COMPLEX>;
        break;
    default: m2.mdlInitializePropagationPass = empty ? nullptr : passProbe<SLOT_PROPAGATION_PASS>; break;
    }
}

// What a slot holds: null, a probe, or the block's own method.
const void* slotValue(Host& host, int slot) {
    return reinterpret_cast<const void*>(
        protocol::slotValue(host.record().methods, host.methods2(), static_cast<protocol::Slot>(slot)));
}

// The flag value the bytes pick: mostly the protocol's range and a little
// beyond, sometimes a special number (fractions, NaN, huge).
double flagFrom(fuzz::ByteReader& in) {
    const uint8_t selector = in.byte();
    if (selector < 0xC0) return 95.0 + selector % 52;
    return fuzz::specialValue(in.byte());
}

// One call by flag, and what it must have done.
void dispatch(Host& host, double flagValue) {
    SFcnRecord& S = host.record();
    const int32_t flag = fuzz::truncated(flagValue);
    const protocol::FlagRow* entry = protocol::flagRow(flag);
    const protocol::Route route = entry != nullptr ? entry->route : protocol::Route::Invalid;
    const protocol::FlagRow* row = route == protocol::Route::Slot ? entry : nullptr;
    // The block's own methods run only where the protocol lets the host call
    // them: negotiation needs the input port, code generation the writers.
    const bool sampleTimes = route == protocol::Route::SampleTimes;
    const void* slot = row != nullptr ? slotValue(host, static_cast<int>(row->slot)) : nullptr;
    const bool dimsBit = (S.sizes.sizeFlags & SIZE_FLAG_PORT_DIMENSION_INFO) != 0;
    bool callable = slot != nullptr;
    if (row != nullptr && row->form == Form::Width) callable = callable && !dimsBit;
    if (row != nullptr && row->form == Form::Dims) callable = callable && dimsBit;

    const Snapshot before(host);
    const size_t registryFrom = host.registry.calls().size();
    const size_t traceFrom = host.codegen.trace().size();
    const int32_t idBefore = portTypeBefore(host);
    probe = ProbeCall{};

    mxArray* plhs[2] = {nullptr, nullptr};
    const simhost::CallOutcome outcome = simhost::callByFlag(mexFunction, S, simhost::flagCallArguments(flagValue),
                                                             plhs);
    FUZZ_CHECK(!outcome.endedWithMessage, "a dispatched call never ends with a message: " + outcome.message);
    FUZZ_CHECK(plhs[0] == nullptr && plhs[1] == reinterpret_cast<mxArray*>(&S), "no left-hand slot is written");

    if (sampleTimes) {
        checkSampleTimes(host, before);
    } else if (route == protocol::Route::Message) {
        host.expectedStatus = entry->message;
    } else if (route == protocol::Route::Nothing) {
        FUZZ_CHECK(Snapshot(host) == before, "flags 104 and 107 change nothing");
    } else if (row == nullptr) {
        host.expectedStatus = protocol::kMsgInvalidDispatchFlag;
    } else if (!callable) {
        host.expectedStatus = row->message;
        FUZZ_CHECK(probe.calls == 0, "a refused flag calls nothing");
    } else if (slot == reinterpret_cast<const void*>(mdlSetInputPortDataType)) {
        checkSetInputPortDataType(host, S.sizes.callArg, S.modelInfo->portMethodArg, registryFrom, idBefore);
    } else if (slot == reinterpret_cast<const void*>(mdlSetDefaultPortDataTypes)) {
        if (host.hasPort()) {
            FUZZ_CHECK(host.block->inputPorts[0].dataTypeId == host.lookup(CAN_MESSAGE_STANDARD),
                       "the standard type by default");
            FUZZ_CHECK(host.registry.calls().size() - registryFrom == host.lookupCalls(), "one lookup for the default");
        } else {
            host.expectedStatus = protocol::kMsgBadInputPort;
            FUZZ_CHECK(host.registry.calls().size() == registryFrom && portTypeBefore(host) == idBefore,
                       "a record without its port gets no default type, and no lookup is made");
        }
    } else if (slot == reinterpret_cast<const void*>(mdlRTW)) {
        checkRtw(host, traceFrom);
    } else {
        FUZZ_CHECK(probe.calls == 1 && probe.slot == static_cast<int>(row->slot) && probe.record == &S,
                   "flag " + std::to_string(flag) + " reaches its slot once");
        switch (row->form) {
        case Form::PortInt:
        case Form::Width:
            FUZZ_CHECK(
                probe.port == S.sizes.callArg && probe.value == S.modelInfo->portMethodArg && !probe.dimensionForm,
                "record, callArg, portMethodArg");
            break;
        case Form::Dims:
            FUZZ_CHECK(probe.port == S.sizes.callArg && probe.dims == S.modelInfo->dimsArg && probe.dimensionForm,
                       "record, callArg, dimsArg");
            break;
        case Form::SampleTime:
            FUZZ_CHECK(probe.port == S.sizes.callArg && fuzz::sameDouble(probe.period, S.modelInfo->sampleTimeArg) &&
                           fuzz::sameDouble(probe.offset, S.modelInfo->offsetTimeArg),
                       "record, callArg, sampleTimeArg, offsetTimeArg");
            break;
        case Form::Pass: FUZZ_CHECK(probe.port == S.sizes.callArg, "record, callArg"); break;
        case Form::Record: break;
        }
    }
    host.checkStatus(("flag " + std::to_string(flag)).c_str());
}

// One call through a slot the registration filled, as the host makes it.
void callThroughSlot(Host& host, fuzz::ByteReader& in) {
    SFcnRecord& S = host.record();
    const uint8_t which = in.byte() % 8;
    const Snapshot before(host);
    switch (which) {
    case 0: {  // the set-up once more
        if (S.methods.mdlInitializeSizes == nullptr) return;
        SetUpModel model(host);
        S.methods.mdlInitializeSizes(&S);
        model.check(host);
        break;
    }
    case 1:
        if (S.methods.mdlInitializeSampleTimes == nullptr) return;
        S.methods.mdlInitializeSampleTimes(&S);
        checkSampleTimes(host, before);
        break;
    case 2:
    case 3: {  // the run-time methods: nothing at all
        RecordMethod method = which == 2 ? S.methods.mdlOutputs : S.methods.mdlTerminate;
        if (method == nullptr) return;
        method(&S);
        FUZZ_CHECK(Snapshot(host) == before, "mdlOutputs and mdlTerminate change nothing");
        break;
    }
    case 4:
        if (S.methods.mdlGetTimeOfNextVarHit == nullptr) return;
        S.methods.mdlGetTimeOfNextVarHit(&S);
        host.expectedStatus = protocol::kMsgVarHit;
        break;
    case 5:
        if (S.methods.mdlZeroCrossings == nullptr) return;
        S.methods.mdlZeroCrossings(&S);
        host.expectedStatus = protocol::kMsgZeroCrossings;
        break;
    case 6: {  // negotiation straight through the slot, with its own arguments
        if (S.methods.mdlSetInputPortDataType != mdlSetInputPortDataType) return;
        const int32_t port = static_cast<int32_t>(in.byte() % 3) - 1;
        const int32_t id = in.bit() ? host.lookup(in.bit() ? CAN_MESSAGE_EXTENDED : CAN_MESSAGE_STANDARD) : in.int32();
        const size_t registryFrom = host.registry.calls().size();
        const int32_t idBefore = portTypeBefore(host);
        mdlSetInputPortDataType(&S, port, id);
        checkSetInputPortDataType(host, port, id, registryFrom, idBefore);
        break;
    }
    default: {
        if (S.methods.mdlRTW != mdlRTW) return;
        const size_t traceFrom = host.codegen.trace().size();
        mdlRTW(&S);
        checkRtw(host, traceFrom);
        break;
    }
    }
    host.checkStatus("call through a slot");
}

// The arguments the next dispatched call carries.
void setArguments(Host& host, fuzz::ByteReader& in) {
    SFcnRecord& S = host.record();
    const uint8_t what = in.byte();
    switch (what % 5) {
    case 0: S.sizes.callArg = (what & 0x80) != 0 ? in.int32() : static_cast<int32_t>(in.byte() % 4) - 1; break;
    case 1: {
        const uint8_t pick = in.byte() % 6;
        if (pick == 0)
            S.modelInfo->portMethodArg = host.registry.idOf(CAN_MESSAGE_EXTENDED);
        else if (pick == 1)
            S.modelInfo->portMethodArg = host.registry.idOf(CAN_MESSAGE_STANDARD);
        else if (pick == 2)
            S.modelInfo->portMethodArg = INVALID_DTYPE_ID;
        else if (pick == 3)
            S.modelInfo->portMethodArg = DTYPE_DOUBLE;
        else
            S.modelInfo->portMethodArg = in.int32();
        break;
    }
    case 2:
        S.modelInfo->sampleTimeArg = fuzz::numberFrom(in);
        S.modelInfo->offsetTimeArg = fuzz::numberFrom(in);
        break;
    case 3: S.modelInfo->dimsArg = in.bit() ? host.dims : nullptr; break;
    default: {
        // The host announces the other form of the width slots, and stores
        // that form in them: a filled slot gets the other form's method.
        S.sizes.sizeFlags ^= SIZE_FLAG_PORT_DIMENSION_INFO;
        for (int slot : {SLOT_INPUT_WIDTH, SLOT_OUTPUT_WIDTH}) {
            if (slotValue(host, slot) != nullptr) fillSlot(host, slot, 1);
        }
        break;
    }
    }
}

// The host changes what the record holds between calls: new dialog
// parameters (any number, 0 to 6), or its input port hidden (count 0, or a
// null port array) or shown again.
void changeRecord(Host& host, fuzz::ByteReader& in) {
    SFcnRecord& S = host.record();
    switch (in.byte() % 4) {
    case 0: host.setParams(paramsFrom(in, in.byte() % 7)); break;
    case 1:
        if (host.block->inputPorts.empty()) return;
        S.sizes.numInputPorts = 0;
        S.inputPorts = host.block->inputPorts.data();
        host.portView = Host::PortView::CountZero;
        break;
    case 2:
        if (host.block->inputPorts.empty()) return;
        S.sizes.numInputPorts = static_cast<int32_t>(host.block->inputPorts.size());
        S.inputPorts = nullptr;
        host.portView = Host::PortView::NoPointer;
        break;
    default:
        if (host.block->inputPorts.empty()) return;
        S.sizes.numInputPorts = static_cast<int32_t>(host.block->inputPorts.size());
        S.inputPorts = host.block->inputPorts.data();
        host.portView = Host::PortView::AsMade;
        break;
    }
}

// The record operations called directly, on the host's record or on a copy
// of it with one thing taken away (the parameter handles, a registry
// function): an index outside the parameters, or a missing function, must be
// answered without a read or a call.
void recordOperation(Host& host, fuzz::ByteReader& in) {
    const SFcnRecord& S = host.record();
    SFcnRecord bare = S;  // the same record less what the bytes take away
    const uint8_t what = in.byte();
    const bool takeAway = (what & 0x80) != 0;
    const size_t registryFrom = host.registry.calls().size();
    const auto& calls = host.registry.calls();
    static const char* const names[] = {CAN_MESSAGE_EXTENDED, CAN_MESSAGE_STANDARD, "double", "int32", "T"};
    const char* name = names[in.byte() % 5];
    switch (what % 5) {
    case 0: {
        const uint8_t pick = in.byte();
        const int32_t index = pick < 0xF0 ? static_cast<int32_t>(pick % 9) - 2 : in.int32();
        if (takeAway) bare.dlgParams = nullptr;
        const mxArray* expected = !takeAway && index >= 0 && static_cast<size_t>(index) < host.params.size()
                                      ? host.block->param(static_cast<size_t>(index))
                                      : nullptr;
        FUZZ_CHECK(dialogParameter(&bare, index) == expected, "dialog parameter " + std::to_string(index));
        return;
    }
    case 1: {
        if (takeAway) bare.getDataTypeIdFcn = nullptr;
        const bool present = bare.getDataTypeIdFcn != nullptr;
        const int32_t id = getDataTypeId(&bare, name);
        FUZZ_CHECK(calls.size() == registryFrom + (present ? 1 : 0), "one lookup when the record has the function");
        FUZZ_CHECK(id == (present ? calls.back().id : INVALID_DTYPE_ID), "the registry's answer, or none");
        return;
    }
    case 2: {
        if (takeAway) bare.registerDataTypeFcn = nullptr;
        const bool present = bare.registerDataTypeFcn != nullptr;
        FUZZ_CHECK(hasRegisterDataType(&bare) == present, "the record has a register function");
        const int32_t id = registerDataType(&bare, name);
        FUZZ_CHECK(calls.size() == registryFrom + (present ? 1 : 0),
                   "one registration when the record has the function");
        FUZZ_CHECK(id == (present ? calls.back().id : INVALID_DTYPE_ID), "the registry's answer, or none");
        return;
    }
    case 3: {
        if (takeAway) bare.setDataTypeSizeFcn = nullptr;
        const bool present = bare.setDataTypeSizeFcn != nullptr;
        const int32_t id = host.registry.idOf(name);
        const int32_t size = in.byte() % 21;  // no more than the zero values below hold
        setDataTypeSize(&bare, id, size);
        FUZZ_CHECK(calls.size() == registryFrom + (present ? 1 : 0), "one size call when the record has the function");
        if (present) FUZZ_CHECK(calls.back().id == id && calls.back().size == size, "the size call's arguments");
        return;
    }
    default: {
        if (takeAway) bare.setDataTypeZeroFcn = nullptr;
        const bool present = bare.setDataTypeZeroFcn != nullptr;
        const int32_t id = host.registry.idOf(name);
        const CanMessage zero = canMessageZero(0);  // as many bytes as any type here has
        setDataTypeZero(&bare, id, &zero);
        FUZZ_CHECK(calls.size() == registryFrom + (present ? 1 : 0),
                   "one zero-value call when the record has the function");
        if (present) FUZZ_CHECK(calls.back().id == id, "the zero-value call's id");
        return;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    std::unique_ptr<Host> host = makeHost(in);
    registerBlock(*host);
    host->checkStatus("registration");

    const int steps = in.byte() % 24;
    for (int step = 0; step < steps && !in.exhausted(); ++step) {
        const uint8_t op = in.byte();
        switch (op % 8) {
        case 0:
        case 1: dispatch(*host, flagFrom(in)); break;
        case 2: callThroughSlot(*host, in); break;
        case 3: setArguments(*host, in); break;
        case 4: fillSlot(*host, in.byte() % SLOT_COUNT, in.byte()); break;
        case 5:
            host->failFrom = (op & 0x80) != 0 ? 0 : static_cast<int>(host->codegen.trace().size()) + 1 + in.byte() % 12;
            {
                static const int answers[] = {0, 1, 2, 5, -1};
                host->failAnswer = answers[in.byte() % 5];
            }
            host->codegen.failFrom(host->failFrom, host->failAnswer);
            break;
        case 6: changeRecord(*host, in); break;
        case 7: recordOperation(*host, in); break;
        }
    }
    return 0;
}
