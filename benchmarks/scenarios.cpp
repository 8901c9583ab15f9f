// Set-up of the benchmarked calls and their floors; see scenarios.h.
#include "scenarios.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "can_tx_block/can_message.h"
#include "host_interface/rtw_writers.h"
#include "tests/support/protocol.h"

namespace scenarios {

namespace {

// Parameter positions in the dialog: Module, SampleTime, TxMode, Buffers,
// FifoQueueLength.
constexpr size_t MODULE_PARAM = 0;
constexpr size_t TX_MODE_PARAM = 2;
constexpr size_t BUFFERS_PARAM = 3;
constexpr size_t FIFO_PARAM = 4;
// Same value as TX_MODE_QUEUED in can_tx_block.h. It selects the command-line TxMode and decides
// whether the writer floor adds the PWork definition, so the two constants must stay equal.
constexpr int32_t QUEUED_TX_MODE = 3;

// Being noreturn, it lets callers use the checked value straight after the test; the process ends
// with exit status 2.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "benchmark set-up: %s\n", what.c_str());
    std::exit(2);
}

// Never returns null: a failed open ends the process, which is why the accessors below dereference
// without a test.
std::unique_ptr<simhost::LoadedModule> load(const char* path) {
    std::string error;
    auto opened = simhost::LoadedModule::open(path, error);
    if (!opened) fail(std::string("cannot load ") + path + ": " + error);
    return opened;
}

// The module truncates toward zero; the parameters here are whole numbers,
// so a plain conversion gives the same integers.
int32_t paramInt32(const Block& block, size_t index) {
    return static_cast<int32_t>(mxGetScalar(block.host.param(index)));
}

}  // namespace

// The static local is loaded on the first call and kept until the process exits; later calls only
// hand back the reference. The first call therefore carries the cost of the load.
const simhost::LoadedModule& module() {
    static const std::unique_ptr<simhost::LoadedModule> loaded = load(MODULE_FILE);
    return *loaded;
}

// checkFloorsMatchTheirCalls does not use this entry, so that check neither loads it nor tests it.
const simhost::LoadedModule& floorEmpty() {
    static const std::unique_ptr<simhost::LoadedModule> loaded = load(FLOOR_EMPTY_FILE);
    return *loaded;
}

const simhost::LoadedModule& floorSizes38() {
    static const std::unique_ptr<simhost::LoadedModule> loaded = load(FLOOR_SIZES38_FILE);
    return *loaded;
}

const simhost::LoadedModule& floorRequiredWork() {
    static const std::unique_ptr<simhost::LoadedModule> loaded = load(FLOOR_REQUIRED_WORK_FILE);
    return *loaded;
}

const simhost::LoadedModule& floorErrorStatus() {
    static const std::unique_ptr<simhost::LoadedModule> loaded = load(FLOOR_ERROR_STATUS_FILE);
    return *loaded;
}

// A count of 3 gives 0, 1, 2. Full int32 data take the path in mdlRTW that passes the array's own
// memory to the writer.
simhost::ArrayPtr int32Buffers(size_t count) {
    std::vector<int32_t> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = static_cast<int32_t>(i);
    return simhost::makeInt32Row(values);
}

// Doubles send mdlRTW through its converting path, which allocates an int32 copy with mxCalloc
// before writing.
simhost::ArrayPtr doubleBuffers(size_t count) {
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = static_cast<double>(i);
    return simhost::makeDoubleRow(values);
}

std::vector<simhost::ArrayPtr> dialogParams(double txMode, simhost::ArrayPtr buffers) {
    return simhost::dialogParameters(1, simhost::makeDouble(0.01), txMode, std::move(buffers), 10);
}

Block::Block() : BlockOnHost(module().baseName()) {}

std::unique_ptr<Block> registeredBlock(double txMode, simhost::ArrayPtr buffers) {
    auto block = std::make_unique<Block>();
    // Parameters go in before registration because mdlInitializeSizes returns early, with no ports
    // or types set up, when the parameter count is not five.
    block->host.setParams(dialogParams(txMode, std::move(buffers)));
    const simhost::RegistrationResult result = simhost::registerBlock(module(), block->host);
    // A call can fail in two ways, by ending with a message or by leaving an error status, and
    // each needs its own test.
    if (result.outcome.endedWithMessage) fail("registration ended: " + result.outcome.message);
    if (!block->host.errorStatus().empty()) fail("registration set the error status: " + block->host.errorStatus());
    // Registration fills the host logs too; emptying them gives each caller a block whose logs
    // hold only its own calls.
    forgetHostLogs(*block);
    return block;
}

EntryArgs commandLineArgs(size_t nrhs) {
    // nrhs is unsigned, so with 3 arguments the subtraction nrhs - 4 below would wrap to a huge
    // count.
    if (nrhs < 4) fail("a registration call has at least 4 right-hand arguments");
    std::vector<simhost::ArrayPtr> params = dialogParams(QUEUED_TX_MODE, int32Buffers(3));
    // Only shortens the list: nrhs 6 keeps Module and SampleTime, 9 keeps all five. With 11 the
    // loop below appends two zeros, as growing through resize would add empty pointers instead of
    // arrays.
    params.resize(std::min(params.size(), nrhs - 4));
    while (params.size() < nrhs - 4) params.push_back(simhost::makeDouble(0));
    return simhost::commandLineArguments(simhost::makeDouble(0), std::move(params));
}

EntryArgs hostRegistrationArgs(Block& block) {
    return simhost::registrationArguments(block.host);
}

EntryArgs dispatchArgs(double flag) {
    return simhost::flagCallArguments(flag);
}

// The outcome of the call is dropped here; registrationWorkOf is where a call that ends with a
// message is caught.
void registrationCall(const simhost::LoadedModule& entry, const EntryArgs& args) {
    mxArray* plhs[1] = {nullptr};
    simhost::callMexFunction(entry.entry(), 1, plhs, args.count(), args.data());
    mxDestroyArray(plhs[0]);
}

// The error status is left on the block for the caller to read, as checkDispatch does.
void dispatchCall(const simhost::LoadedModule& entry, Block& block, const EntryArgs& args) {
    mxArray* plhs[2] = {nullptr, nullptr};
    simhost::callByFlag(entry.entry(), block.record(), args, plhs);
}

// mdlInitializeSizes on a registered host record finds both CAN message
// types, sets the port counts and reads the transmit mode.
void sizesHostServices(Block& block) {
    SFcnRecord& record = block.record();
    // Extended before standard, the order in which registerCanMessageTypes looks them up. On a
    // registered block both are known, so no registering calls belong in this floor.
    record.getDataTypeIdFcn(record.dataTypeArg, CAN_MESSAGE_EXTENDED);
    record.getDataTypeIdFcn(record.dataTypeArg, CAN_MESSAGE_STANDARD);
    record.setNumInputPortsFcn(record.setNumInputPortsArg, 1);
    record.setNumOutputPortsFcn(record.setNumOutputPortsArg, 0);
    mxGetScalar(block.host.param(TX_MODE_PARAM));
}

// Both look-ups run before the proposal is compared; an accepted type is
// stored in the input port record.
void negotiationHostServices(Block& block, int32_t dataTypeId) {
    // A proposal that matches neither type leaves the port's data type as it was.
    SFcnRecord& record = block.record();
    const int32_t extended = record.getDataTypeIdFcn(record.dataTypeArg, CAN_MESSAGE_EXTENDED);
    const int32_t standard = record.getDataTypeIdFcn(record.dataTypeArg, CAN_MESSAGE_STANDARD);
    if (dataTypeId == extended || dataTypeId == standard) record.inputPorts[0].dataTypeId = dataTypeId;
}

// The writer calls of mdlRTW in their order: the settings block with its
// four int32 entries and, in transmit mode 3, the PWork definition.
void codeGenerationHostWriters(Block& block) {
    // checkCodeGeneration compares this text with that of mdlRTW, so a changed name, value or
    // order there has to be repeated here.
    const SFcnModelInfo& info = *block.record().modelInfo;
    void* const arg = info.writeRTWFcnArg;
    const int32_t dtInt32 = dtInfo(DTYPE_INT32, false);
    const int32_t module = paramInt32(block, MODULE_PARAM);
    const int32_t txMode = paramInt32(block, TX_MODE_PARAM);
    const int32_t fifoQueueLength = paramInt32(block, FIFO_PARAM);
    // Buffers must be int32 here: the data pointer goes to the writer unconverted, labelled as
    // int32. Blocks from the default registeredBlock meet this.
    const mxArray* buffers = block.host.param(BUFFERS_PARAM);
    const int32_t bufferCount = static_cast<int32_t>(mxGetNumberOfElements(buffers));

    info.writeRTWStrFcn(arg, "SFcnParamSettings {");
    info.writeRTWNameValuePairFcn(arg, SSWRITE_VALUE_DTYPE_NUM, "Module", &module, dtInt32, 1, 1);
    info.writeRTWNameValuePairFcn(arg, SSWRITE_VALUE_DTYPE_NUM, "TxMode", &txMode, dtInt32, 1, 1);
    info.writeRTWNameValuePairFcn(arg, SSWRITE_VALUE_DTYPE_VECT, "Buffers", mxGetData(buffers), dtInt32, bufferCount,
                                  1);
    info.writeRTWNameValuePairFcn(arg, SSWRITE_VALUE_DTYPE_NUM, "FifoQueueLength", &fifoQueueLength, dtInt32, 1, 1);
    info.writeRTWStrFcn(arg, "}");
    if (txMode != QUEUED_TX_MODE) return;

    // One definition of width 1 starting at index 0, matching the single PWork element that
    // mdlInitializeSizes reserves in this mode.
    const int32_t count = 1;
    const int32_t width = 1;
    const int32_t start = 0;
    info.writeRTWNameValuePairFcn(arg, SSWRITE_VALUE_DTYPE_NUM, "NumPWorkDefines", &count, dtInt32, 1, 1);
    info.writeRTWStrFcn(arg, "PWorkDefine {");
    info.writeRTWNameValuePairFcn(arg, SSWRITE_VALUE_QSTR, "Name", "pCanTxCircBuffer", 0, 1, 1);
    info.writeRTWNameValuePairFcn(arg, SSWRITE_VALUE_DTYPE_NUM, "Width", &width, dtInt32, 1, 1);
    info.writeRTWNameValuePairFcn(arg, SSWRITE_VALUE_DTYPE_NUM, "StartIndex", &start, dtInt32, 1, 1);
    info.writeRTWStrFcn(arg, "}");
}

}  // namespace scenarios

namespace scenarios {

namespace {

// What a registration call hands back, and the mxCalloc blocks it asked for
// (count and element size of each, in order).
struct RegistrationWork {
    std::vector<double> sizes;
    std::vector<std::pair<size_t, size_t>> callocs;
};

// Makes one registration call with its results checked, and copies out what is compared, so
// nothing in the returned value depends on the host's array or log.
RegistrationWork registrationWorkOf(const simhost::LoadedModule& entry, const EntryArgs& args) {
    mxArray* plhs[1] = {nullptr};
    const simhost::CallOutcome outcome = simhost::callMexFunction(entry.entry(), 1, plhs, args.count(), args.data());
    if (outcome.endedWithMessage) fail(entry.path() + " ended with: " + outcome.message);
    // Takes ownership, so the array is released on return. An entry that returned nothing leaves
    // null, which is tested before the element count is read.
    const simhost::ArrayPtr sizes(plhs[0]);
    if (sizes == nullptr || mxGetNumberOfElements(sizes.get()) != SIZES_VECTOR_LENGTH) {
        fail(entry.path() + " returned no 38-element vector");
    }
    RegistrationWork work;
    const double* data = mxGetPr(sizes.get());
    work.sizes.assign(data, data + SIZES_VECTOR_LENGTH);
    for (const simhost::CallocRecord& block : simhost::callocLog())
        work.callocs.emplace_back(block.count, block.elementSize);
    return work;
}

// Runs mdlRTW and then the writer floor on the same block, so both texts come from identical
// parameters.
void checkCodeGeneration(double txMode) {
    auto block = registeredBlock(txMode);
    block->record().methods.mdlRTW(&block->record());
    // Kept as a copy, because the log is emptied before the floor writes into it.
    const std::string written = block->codegen.text();
    forgetHostLogs(*block);
    codeGenerationHostWriters(*block);
    if (block->codegen.text() != written) {
        fail("the writer floor of transmit mode " + std::to_string(txMode) + " writes\n" + block->codegen.text() +
             "\nbut mdlRTW writes\n" + written);
    }
}

// Each check gets a fresh block, whose error status registeredBlock has found empty, so any status
// seen afterwards comes from this dispatch.
void checkDispatch(const simhost::LoadedModule& entry, double flag, const char* expectedStatus) {
    auto block = registeredBlock();
    // The flag is the only thing dispatchArgs carries; what the method works on is placed in the
    // record beforehand.
    block->record().sizes.callArg = 0;
    block->record().modelInfo->portMethodArg = block->registry.idOf(CAN_MESSAGE_STANDARD);
    dispatchCall(entry, *block, dispatchArgs(flag));
    if (block->host.errorStatus() != expectedStatus) {
        fail(entry.path() + ", flag " + std::to_string(flag) + ", left the error status \"" +
             block->host.errorStatus() + "\", not \"" + expectedStatus + "\"");
    }
}

}  // namespace

// The module's own command-line call is the reference for both registration floors. The first
// mismatch ends the process, so later checks do not run.
void checkFloorsMatchTheirCalls() {
    const RegistrationWork registration = registrationWorkOf(module(), commandLineArgs());
    if (registrationWorkOf(floorSizes38(), commandLineArgs()).sizes != registration.sizes) {
        fail("the 38-by-1 floor does not return the module's command-line sizes vector");
    }
    const RegistrationWork required = registrationWorkOf(floorRequiredWork(), commandLineArgs());
    if (required.sizes != registration.sizes) {
        fail("the required-work floor does not return the module's command-line sizes vector");
    }
    // Compared pair by pair and in order: one block of 38 elements of 8 bytes does not equal one
    // of 304 single bytes, though the total is the same.
    if (required.callocs != registration.callocs) {
        fail("the required-work floor does not ask for the module's mxCalloc blocks");
    }
    // Mode 1 covers the settings block alone, mode 3 the PWork definition as well.
    checkCodeGeneration(1);
    checkCodeGeneration(3);
    // Flag 113 must leave no error, while 111 and 102 must each leave their own message.
    checkDispatch(module(), 113, "");
    checkDispatch(module(), 111, protocol::slotMessage(111));
    checkDispatch(module(), 102, protocol::kMsgInvalidDispatchFlag);
    // The same text is demanded of the module for flag 111 above, which ties this floor to the
    // refusal it stands for.
    checkDispatch(floorErrorStatus(), 111, protocol::slotMessage(111));
}

}  // namespace scenarios
