// A block instance as the stand-in host keeps it, and the host's three kinds
// of entry call for it.
#include "host_block.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace simhost {

// The record is filled as a host fills one before its registration call. The
// texts it points at are members that never change after construction, so
// the pointers stay valid for the block's life.
HostBlock::HostBlock(std::string modelName, DataTypeRegistry* registry, CodeGenRecord* codegen)
    : modelName_(std::move(modelName)), path_("model/" + modelName_) {
    record.modelName = modelName_.c_str();
    record.path = path_.c_str();
    // The record is its own root, so an error text stored through rootRecord lands in this same
    // record, where errorStatus() reads it and clearErrorStatus() removes it.
    record.rootRecord = &record;
    record.dlgParamAttribs = paramAttribs.get();
    record.methods2 = methods2.get();
    record.modelInfo = &modelInfo;  // simMode 0, a simulation: modelInfo starts zero-filled
    record.sampleTimes = sampleTimes.get();
    record.offsetTimes = offsetTimes.get();
    record.setNumInputPortsFcn = &HostBlock::setNumInputPorts;
    record.setNumInputPortsArg = this;
    record.setNumOutputPortsFcn = &HostBlock::setNumOutputPorts;
    record.setNumOutputPortsArg = this;
    // attach() reads the registry's behaviour now, once. A later change to that behaviour reaches
    // the record only through attachRegistry().
    if (registry != nullptr) registry->attach(record);
    if (codegen != nullptr) codegen->attach(modelInfo);
}

// Replacing the parameters ends this block's ownership of the earlier arrays, so handles borrowed
// from it before, as registrationArguments() does, must not be used afterwards. Build those
// arguments again after each call.
void HostBlock::setParams(std::vector<ArrayPtr> params) {
    params_ = std::move(params);
    paramHandles_.clear();
    for (const ArrayPtr& param : params_) paramHandles_.push_back(param.get());
    record.dlgParamCount = static_cast<int32_t>(paramHandles_.size());
    // Taken only after the loop, because push_back may move the handle buffer while it grows. With
    // no parameters the record gets a count of 0 and a null pointer.
    record.dlgParams = paramHandles_.empty() ? nullptr : paramHandles_.data();
}

// Null takes the registry's functions away from the record.
void HostBlock::attachRegistry(DataTypeRegistry* registry) {
    if (registry != nullptr) {
        // attach() writes all five registry fields, with null for each withheld function, so a
        // function the record held before does not linger.
        registry->attach(record);
        return;
    }
    record.dataTypeArg = nullptr;
    record.getDataTypeIdFcn = nullptr;
    record.registerDataTypeFcn = nullptr;
    record.setDataTypeSizeFcn = nullptr;
    record.setDataTypeZeroFcn = nullptr;
}

// Null takes the writer functions away from the record.
void HostBlock::attachCodeGen(CodeGenRecord* codegen) {
    if (codegen != nullptr) {
        codegen->attach(modelInfo);
        return;
    }
    modelInfo.writeRTWStrFcn = nullptr;
    modelInfo.writeRTWNameValuePairFcn = nullptr;
    modelInfo.writeRTWFcnArg = nullptr;
}

// Returns a copy, which stays valid after the status is cleared or the text it came from is gone.
std::string HostBlock::errorStatus() const {
    const SFcnRecord* root = record.rootRecord;
    if (root == nullptr || root->errorStatus == nullptr) return "";
    return root->errorStatus;
}

// A count the host cannot allocate is refused like a negative one, and the
// record keeps its earlier ports.
int HostBlock::setNumInputPorts(void* arg, int32_t count) {
    // The record is changed only once the new ports exist. A successful call replaces every port
    // record and may move the buffer, so pointers to earlier ports end here. A count of 0 succeeds
    // and leaves a null port pointer.
    auto* self = static_cast<HostBlock*>(arg);
    if (count < 0 || self->refusePortCounts) return 0;
    InputPortRecord port{};
    // inputConnected is read at this moment; changing it later affects only ports created by the
    // next call.
    port.connected = self->inputConnected ? 1 : 0;
    try {
        // assign throws when the count is too large or memory runs out. The exception is turned
        // into the answer 0 here, so it does not unwind through the module that made the call.
        self->inputPorts.assign(static_cast<size_t>(count), port);
    } catch (const std::exception&) {
        return 0;
    }
    self->record.inputPorts = count > 0 ? self->inputPorts.data() : nullptr;
    self->record.sizes.numInputPorts = count;
    return 1;
}

int HostBlock::setNumOutputPorts(void* arg, int32_t count) {
    auto* self = static_cast<HostBlock*>(arg);
    if (count < 0 || self->refusePortCounts) return 0;
    try {
        // Output ports start zero-filled; unlike input ports, they take no setting from the block.
        self->outputPorts.assign(static_cast<size_t>(count), OutputPortRecord{});
    } catch (const std::exception&) {
        return 0;
    }
    self->record.outputPorts = count > 0 ? self->outputPorts.data() : nullptr;
    self->record.sizes.numOutputPorts = count;
    return 1;
}

// The host is built without a registry because behaviour is assigned only in the body, and
// attach() picks the functions from it. With hasSetSize false, for example, the record ends up
// with a null setDataTypeSizeFcn. codegen is declared before host, so it already exists when its
// address is passed.
BlockOnHost::BlockOnHost(std::string modelName, DataTypeRegistry::Behaviour behaviour)
    : host(std::move(modelName), nullptr, &codegen) {
    registry.behaviour = std::move(behaviour);
    host.attachRegistry(&registry);
}

std::vector<ArrayPtr> dialogParameters(double module, ArrayPtr sampleTime, double txMode, ArrayPtr buffers,
                                       double fifoQueueLength) {
    std::vector<ArrayPtr> params;
    params.push_back(makeDouble(module));
    params.push_back(std::move(sampleTime));
    params.push_back(makeDouble(txMode));
    params.push_back(std::move(buffers));
    params.push_back(makeDouble(fifoQueueLength));
    return params;
}

// --- The host's calls into a module -------------------------------------------

CallArguments& CallArguments::add(ArrayPtr array) {
    // The handle must be read before the move, which hands the array over to owned_.
    handles_.push_back(array.get());
    owned_.push_back(std::move(array));
    return *this;
}

CallArguments& CallArguments::add(std::vector<ArrayPtr> arrays) {
    for (ArrayPtr& array : arrays) add(std::move(array));
    return *this;
}

CallArguments& CallArguments::borrow(const mxArray* array) {
    // Only handles_ grows, so positions in owned_ and handles_ need not match. The lender must
    // keep the array alive as long as these arguments are used.
    handles_.push_back(array);
    return *this;
}

CallArguments& CallArguments::reserve(size_t count) {
    owned_.reserve(count);
    handles_.reserve(count);
    return *this;
}

CallArguments registrationArguments(const HostBlock& block) {
    CallArguments args;
    // Four fixed arguments come before the parameters, so a block with five parameters gives nine.
    args.reserve(4 + block.paramCount());
    args.add(makeEmptyDouble()).add(makeRegistrationArgument(&block.record)).add(makeEmptyDouble()).add(makeDouble(0));
    for (size_t i = 0; i < block.paramCount(); ++i) args.borrow(block.param(i));
    return args;
}

CallArguments commandLineArguments(ArrayPtr flag, std::vector<ArrayPtr> params) {
    CallArguments args;
    args.add(makeEmptyDouble()).add(makeEmptyDouble()).add(makeEmptyDouble()).add(std::move(flag));
    args.add(std::move(params));
    return args;
}

CallArguments flagCallArguments(double flag) {
    CallArguments args;
    args.add(makeEmptyDouble()).add(makeEmptyDouble()).add(makeEmptyDouble()).add(makeDouble(flag));
    return args;
}

CallOutcome callByFlag(MexFunction entry, SFcnRecord& record, const CallArguments& args, mxArray* plhs[2]) {
    // This slot carries a record's address, not an array, so it must never be given to
    // mxDestroyArray.
    plhs[1] = reinterpret_cast<mxArray*>(&record);
    return callMexFunction(entry, -1, plhs, args.count(), args.data());
}

RegistrationResult registerBlock(MexFunction entry, HostBlock& block) {
    const CallArguments args = registrationArguments(block);
    mxArray* plhs[1] = {nullptr};
    RegistrationResult result;
    result.outcome = callMexFunction(entry, 1, plhs, args.count(), args.data());
    // The result takes ownership of the returned array. The slot started null, so a call that ends
    // before filling it leaves sizes empty.
    result.sizes.reset(plhs[0]);
    return result;
}

RegistrationResult registerBlock(const LoadedModule& module, HostBlock& block) {
    return registerBlock(module.entry(), block);
}

// A negative nlhs makes the module read plhs[1], so there are always two
// slots at least (null); only plhs[0] is kept.
RegistrationResult commandLineCall(MexFunction entry, int nlhs, const std::vector<const mxArray*>& rhs) {
    // For example, nlhs -1, 0 or 1 gives two slots, and nlhs 5 gives five.
    const auto slots = static_cast<size_t>(std::max(nlhs, 2));
    std::vector<mxArray*> plhs(slots, nullptr);
    RegistrationResult result;
    result.outcome = callMexFunction(entry, nlhs, plhs.data(), static_cast<int>(rhs.size()),
                                     const_cast<const mxArray**>(rhs.data()));
    result.sizes.reset(plhs[0]);
    // Starts at 1 because result.sizes already owns slot 0; destroying that one too would free it
    // twice.
    for (size_t i = 1; i < plhs.size(); ++i) mxDestroyArray(plhs[i]);
    return result;
}

RegistrationResult commandLineCall(const LoadedModule& module, int nlhs, const std::vector<const mxArray*>& rhs) {
    return commandLineCall(module.entry(), nlhs, rhs);
}

CallOutcome dispatchFlag(MexFunction entry, HostBlock& block, double flag) {
    mxArray* plhs[2] = {nullptr, nullptr};
    // The temporary arguments live until the end of this statement, so their arrays outlast the
    // call.
    CallOutcome outcome = callByFlag(entry, block.record, flagCallArguments(flag), plhs);
    mxDestroyArray(plhs[0]);  // a dispatched call returns nothing; drop anything left there
    return outcome;
}

CallOutcome dispatchFlag(const LoadedModule& module, HostBlock& block, double flag) {
    return dispatchFlag(module.entry(), block, flag);
}

double sizesWord(const mxArray* sizes, size_t index) {
    // Null is tested first because the class check reads through the pointer, and the class is
    // settled before the data is read as doubles.
    if (sizes == nullptr || sizes->classId != mxDOUBLE_CLASS) {
        throw std::invalid_argument("sizesWord: not a double array");
    }
    // The index counts from 0: in a vector of 38 words, 37 is the last one accepted and 38 throws.
    if (index >= mxGetNumberOfElements(sizes) || mxGetPr(sizes) == nullptr) {
        throw std::out_of_range("sizesWord: index beyond the sizes vector");
    }
    return mxGetPr(sizes)[index];
}

}  // namespace simhost
