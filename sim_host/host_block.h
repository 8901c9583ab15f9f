// A block instance as the host keeps it: the SFcnRecord it hands the module
// and everything that record points to, plus the host's calls into the
// module for that block.
//
// A HostBlock never moves: the module is given its record's address. The
// host owns the dialog parameters, the attribute words, both method tables,
// the model information, the sample-time arrays and the port records. The
// attribute words, the sample-time arrays and the second method table are
// allocated apart at exactly the size a host promises, so that a write
// beyond any of them reaches no other member and AddressSanitizer sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/sfunction_record.h"
#include "codegen_record.h"
#include "data_type_registry.h"
#include "entry_call.h"
#include "loaded_module.h"
#include "mx_array.h"

namespace simhost {

class HostBlock {
public:
    // modelName is what the host puts in the record's modelName: the module
    // file's base name. registry and codegen may be null (no registry
    // functions / no writer functions).
    HostBlock(std::string modelName, DataTypeRegistry* registry, CodeGenRecord* codegen = nullptr);
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;

    // Replaces the dialog parameters; dlgParamCount follows their number.
    void setParams(std::vector<ArrayPtr> params);
    const mxArray* param(size_t index) const { return params_.at(index).get(); }
    size_t paramCount() const { return params_.size(); }

    // What the host's port-count functions do.
    bool inputConnected = true;     // `connected` of every input port record they create
    bool refusePortCounts = false;  // answer 0 and create nothing

    // Re-attaches the registry's functions after its behaviour changed.
    void attachRegistry(DataTypeRegistry* registry);
    void attachCodeGen(CodeGenRecord* codegen);

    static constexpr size_t kParamAttribWords = 5;  // one word per dialog parameter the block declares
    static constexpr size_t kSampleTimes = 1;       // the block's one sample time

    SFcnRecord record{};
    const std::unique_ptr<SFcnMethods2> methods2{new SFcnMethods2{}};
    SFcnModelInfo modelInfo{};
    const std::unique_ptr<uint32_t[]> paramAttribs{new uint32_t[kParamAttribWords]{}};
    // Sentinel values, so a test sees what was written.
    const std::unique_ptr<double[]> sampleTimes{new double[kSampleTimes]{-2.0}};
    const std::unique_ptr<double[]> offsetTimes{new double[kSampleTimes]{-2.0}};
    std::vector<InputPortRecord> inputPorts;
    std::vector<OutputPortRecord> outputPorts;

    // The error status of the record's root, or "" when none is set.
    std::string errorStatus() const;
    void clearErrorStatus() { record.rootRecord->errorStatus = nullptr; }

private:
    static int setNumInputPorts(void* arg, int32_t count);
    static int setNumOutputPorts(void* arg, int32_t count);

    std::string modelName_;
    std::string path_;
    std::vector<ArrayPtr> params_;
    std::vector<const mxArray*> paramHandles_;
};

// A block as a host keeps it, with a data-type registry and a
// code-generation record of its own: what every suite, fuzz target and
// benchmark builds a block on. Never moves: the record points into all
// three. The registry takes its behaviour before the record gets its
// functions, so the record has exactly the functions that behaviour gives.
struct BlockOnHost {
    DataTypeRegistry registry;
    CodeGenRecord codegen;
    HostBlock host;

    explicit BlockOnHost(std::string modelName, DataTypeRegistry::Behaviour behaviour = {});
    BlockOnHost(const BlockOnHost&) = delete;
    BlockOnHost& operator=(const BlockOnHost&) = delete;

    SFcnRecord& record() { return host.record; }
};

// The block's five dialog parameters in dialog order: Module, SampleTime,
// TxMode, Buffers, FifoQueueLength.
std::vector<ArrayPtr> dialogParameters(double module, ArrayPtr sampleTime, double txMode, ArrayPtr buffers,
                                       double fifoQueueLength);

// --- The host's calls into a module ------------------------------------------

// Right-hand arguments of an entry call that own their arrays (or borrow
// them, as a host's dialog parameters), kept alive for repeated calls.
class CallArguments {
public:
    CallArguments& add(ArrayPtr array);
    CallArguments& add(std::vector<ArrayPtr> arrays);
    CallArguments& borrow(const mxArray* array);  // held by someone else, e.g. the block
    CallArguments& reserve(size_t count);         // room for count arguments, so that adding allocates no more

    const std::vector<const mxArray*>& handles() const { return handles_; }
    const mxArray* operator[](size_t i) const { return handles_.at(i); }
    size_t size() const { return handles_.size(); }
    int count() const { return static_cast<int>(handles_.size()); }
    // The entry point takes a mutable array of handles; it writes none.
    const mxArray** data() const { return const_cast<const mxArray**>(handles_.data()); }

private:
    std::vector<ArrayPtr> owned_;
    std::vector<const mxArray*> handles_;
};

// The host form of the registration call: t, [record address;
// SFCN_RECORD_VERSION], u, flag 0, then the block's dialog parameters.
CallArguments registrationArguments(const HostBlock& block);
// The command-line form: t, x, u empty, the flag, then params.
CallArguments commandLineArguments(ArrayPtr flag, std::vector<ArrayPtr> params = {});
// A method call by flag: t, x, u empty and the flag, a 1-by-1 double.
CallArguments flagCallArguments(double flag);

// One method call by flag on a record: nlhs -1, plhs[1] the record's
// address; plhs[0] is left as the caller set it, for the caller to check (a
// dispatched call writes neither).
CallOutcome callByFlag(MexFunction entry, SFcnRecord& record, const CallArguments& args, mxArray* plhs[2]);

struct RegistrationResult {
    CallOutcome outcome;
    ArrayPtr sizes;  // the 38-by-1 sizes vector, when the call returned one
};

// The host's registration call for a block: nlhs 1, right-hand arguments
// (t, [record address; SFCN_RECORD_VERSION], u, flag 0, dialog parameters).
RegistrationResult registerBlock(const LoadedModule& module, HostBlock& block);
RegistrationResult registerBlock(MexFunction entry, HostBlock& block);

// The command-line form: mexFunction(nlhs, plhs, 4 + params, (empty, empty,
// empty, flag, params...)), as a person would call it.
RegistrationResult commandLineCall(const LoadedModule& module, int nlhs, const std::vector<const mxArray*>& rhs);
RegistrationResult commandLineCall(MexFunction entry, int nlhs, const std::vector<const mxArray*>& rhs);

// A method call by flag: nlhs -1, plhs[1] the block's record, the flag in the
// fourth right-hand argument (a 1-by-1 double). The arguments the dispatcher
// passes on are whatever the record's callArg and modelInfo fields hold.
CallOutcome dispatchFlag(const LoadedModule& module, HostBlock& block, double flag);
CallOutcome dispatchFlag(MexFunction entry, HostBlock& block, double flag);

// Word i of the sizes vector as the module reported it.
double sizesWord(const mxArray* sizes, size_t index);

}  // namespace simhost
