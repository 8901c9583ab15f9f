// The host's road for one block, step by step.
//
// Each step calls what a host calls at that point (the registration call
// through mexFunction, later the methods the module installed in the
// record's slots), then reads the record's root error status: the module
// reports every failure there and never clears it, so the first step that
// leaves one is where the road stops.
#include "road.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "sizes_words.h"

namespace blockhost {

namespace {

// Texts of the host's own, for what the module did not give it.
constexpr const char* MSG_NO_METHOD = "the module installed no method in the %s slot";
constexpr const char* MSG_NO_SIZES = "the registration call returned no sizes vector";
constexpr const char* MSG_NO_INPUT_PORT = "the block declared no input port";

std::string noMethodMessage(const char* slotName) {
    char text[160];
    std::snprintf(text, sizeof text, MSG_NO_METHOD, slotName);
    return text;
}

std::string hexBytes(const std::vector<unsigned char>& bytes) {
    std::string text;
    char byte[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
        if (i != 0) text += ' ';
        text += byte;
    }
    return text;
}

Json sizesJson(const std::vector<double>& sizes) {
    Json words = Json::object();
    for (size_t i = 0; i < sizes.size(); ++i) words[sizesWordName(i)] = sizesWordJson(sizes[i]);
    return words;
}

std::vector<double> sizesValues(const mxArray* sizes) {
    std::vector<double> values;
    if (sizes == nullptr || mxGetPr(sizes) == nullptr) return values;
    const size_t count = mxGetNumberOfElements(sizes);
    values.assign(mxGetPr(sizes), mxGetPr(sizes) + count);
    return values;
}

Json inputPortJson(const InputPortRecord& port) {
    return Json{{"width", port.width},
                {"dataTypeId", port.dataTypeId},
                {"directFeedThrough", port.directFeedThrough},
                {"connected", port.connected},
                {"attributes", port.attributes}};
}

// Everything of a block a method could change, byte for byte, so that the
// host can say whether a step left the block alone.
std::vector<unsigned char> blockBytes(const simhost::HostBlock& block) {
    std::vector<unsigned char> bytes;
    const auto add = [&bytes](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    add(&block.record, sizeof block.record);
    add(block.methods2.get(), sizeof *block.methods2);
    add(&block.modelInfo, sizeof block.modelInfo);
    add(block.paramAttribs.get(), block.kParamAttribWords * sizeof block.paramAttribs[0]);
    add(block.sampleTimes.get(), block.kSampleTimes * sizeof(double));
    add(block.offsetTimes.get(), block.kSampleTimes * sizeof(double));
    if (!block.inputPorts.empty()) add(block.inputPorts.data(), block.inputPorts.size() * sizeof(InputPortRecord));
    if (!block.outputPorts.empty()) add(block.outputPorts.data(), block.outputPorts.size() * sizeof(OutputPortRecord));
    return bytes;
}

// Ends a step by the record's error status, which carries the module's words.
void settle(Step& step, const simhost::HostBlock& block) {
    const std::string status = block.errorStatus();
    if (!status.empty()) {
        step.ok = false;
        step.message = status;
    }
}

}  // namespace

void ModelHost::beginModelRecord(const std::string& modelName) {
    record_.openBlock("Model");
    record_.writeLine("Name  " + simhost::quotedText(modelName));
}

void ModelHost::endModelRecord() {
    record_.closeBlock();
}

const char* stepName(StepKind kind) {
    switch (kind) {
    case StepKind::Registration: return "registration";
    case StepKind::Negotiation: return "negotiation";
    case StepKind::DefaultType: return "defaultType";
    case StepKind::SampleTime: return "sampleTime";
    case StepKind::Outputs: return "outputs";
    case StepKind::Terminate: return "terminate";
    case StepKind::CodeGeneration: return "codeGeneration";
    }
    return "unknown";
}

bool ModelHost::runBlock(const BlockSettings& settings, RoadObserver& observer) {
    // The host names the record after the module file, as the module checks.
    const auto block = std::make_unique<simhost::HostBlock>(module_.baseName(), &registry_, &record_);
    block->inputConnected = settings.input != InputSource::Unconnected;
    block->setParams(makeDialogParameters(settings));
    simhost::HostBlock& host = *block;

    observer.blockStarted(settings);
    const auto done = [&](Step step) {
        observer.stepDone(settings, step);
        if (!step.ok) observer.blockDone(settings, step.kind);
        return step.ok;
    };
    if (!done(registration(host))) return false;
    if (!done(negotiation(host, settings.input))) return false;
    if (!done(defaultType(host))) return false;
    if (!done(sampleTime(host, settings))) return false;
    if (!done(runTimeMethod(host, StepKind::Outputs, host.record.methods.mdlOutputs, "mdlOutputs"))) return false;
    if (!done(runTimeMethod(host, StepKind::Terminate, host.record.methods.mdlTerminate, "mdlTerminate"))) return false;
    if (!done(codeGeneration(host, settings))) return false;
    observer.blockDone(settings, std::nullopt);
    return true;
}

Json ModelHost::dataTypeJson(int32_t id) const {
    Json type{{"id", id}};
    if (const simhost::DataTypeRegistry::Type* known = registry_.find(id)) {
        type["name"] = known->name;
    } else if (id == DYNAMICALLY_TYPED) {
        type["name"] = "dynamically typed";
    } else if (id == INVALID_DTYPE_ID) {
        type["name"] = "invalid";
    } else {
        type["name"] = "unknown";
    }
    return type;
}

// The registration call, and what the set-up declared: the sizes vector,
// the port records the host's port-count functions made, and the data types
// the module looked up and registered in this call, with the sizes the
// registry keeps for them.
Step ModelHost::registration(simhost::HostBlock& block) {
    Step step{StepKind::Registration, "mexFunction registration call, flag 0", true, "", Json::object()};
    registry_.clearCalls();
    const simhost::RegistrationResult result = simhost::registerBlock(module_, block);
    if (result.outcome.endedWithMessage) {
        step.ok = false;
        step.message = result.outcome.message;
        step.details["endedCall"] = true;
        return step;
    }

    const std::vector<double> sizes = sizesValues(result.sizes.get());
    step.details["sizes"] = sizesJson(sizes);
    Json inputs = Json::array();
    for (const InputPortRecord& port : block.inputPorts) inputs.push_back(inputPortJson(port));
    step.details["inputPorts"] = inputs;
    step.details["outputPorts"] = block.outputPorts.size();

    // One entry per name the module asked for, in the order it asked.
    struct TypeUse {
        std::string name;
        std::string action;  // "found", "registered", "refused", "notFound"
        int32_t id = INVALID_DTYPE_ID;
        bool sizeSet = false;
        std::string zeroValue;
    };
    std::vector<TypeUse> uses;
    const auto useOfId = [&uses](int32_t id) -> TypeUse* {
        for (TypeUse& use : uses) {
            if (use.id == id && id != INVALID_DTYPE_ID) return &use;
        }
        return nullptr;
    };
    const auto useOfName = [&uses](const std::string& name) -> TypeUse& {
        for (TypeUse& use : uses) {
            if (use.name == name) return use;
        }
        uses.push_back(TypeUse{name, "notFound", INVALID_DTYPE_ID, false, ""});
        return uses.back();
    };
    using Kind = simhost::DataTypeRegistry::CallKind;
    for (const simhost::DataTypeRegistry::Call& call : registry_.calls()) {
        switch (call.kind) {
        case Kind::Lookup: {
            TypeUse& use = useOfName(call.name);
            if (call.id != INVALID_DTYPE_ID) {
                use.action = "found";
                use.id = call.id;
            }
            break;
        }
        case Kind::Register: {
            TypeUse& use = useOfName(call.name);
            use.action = call.id != INVALID_DTYPE_ID ? "registered" : "refused";
            use.id = call.id;
            break;
        }
        case Kind::SetSize:
            if (TypeUse* use = useOfId(call.id)) use->sizeSet = true;
            break;
        case Kind::SetZero:
            if (TypeUse* use = useOfId(call.id)) use->zeroValue = hexBytes(call.zero);
            break;
        }
    }
    Json types = Json::array();
    for (const TypeUse& use : uses) {
        Json type{{"name", use.name}, {"action", use.action}};
        if (use.id != INVALID_DTYPE_ID) type["id"] = use.id;
        if (const simhost::DataTypeRegistry::Type* known = registry_.find(use.id)) type["size"] = known->size;
        if (use.action == "registered") {
            type["sizeSet"] = use.sizeSet;
            if (!use.zeroValue.empty()) type["zeroValue"] = use.zeroValue;
        }
        types.push_back(type);
    }
    step.details["dataTypes"] = types;

    settle(step, block);
    if (step.ok && sizes.size() != SIZES_VECTOR_LENGTH) {
        step.ok = false;
        step.message = MSG_NO_SIZES;
    }
    return step;
}

// The host proposes the type its source puts on the signal; with no source,
// or one that leaves the type to the block, it proposes nothing and leaves
// the port to the default.
Step ModelHost::negotiation(simhost::HostBlock& block, InputSource source) {
    Step step{StepKind::Negotiation, "mdlSetInputPortDataType slot", true, "", Json::object()};
    step.details["source"] = inputSourceName(source);
    const PortIntMethod method = block.record.methods.mdlSetInputPortDataType;
    int32_t proposed = INVALID_DTYPE_ID;
    switch (source) {
    case InputSource::Standard: proposed = registry_.idOf(CAN_MESSAGE_STANDARD_TYPE); break;
    case InputSource::Extended: proposed = registry_.idOf(CAN_MESSAGE_EXTENDED_TYPE); break;
    case InputSource::Double: proposed = DTYPE_DOUBLE; break;
    case InputSource::Inherited:
    case InputSource::Unconnected:
        step.details["proposed"] = nullptr;
        step.details["inputPort0"] = dataTypeJson(block.inputPorts.empty() ? DYNAMICALLY_TYPED
                                                                           : block.inputPorts[0].dataTypeId);
        return step;
    }
    step.details["proposed"] = dataTypeJson(proposed);
    if (method == nullptr || block.inputPorts.empty()) {
        step.ok = false;
        step.message = method == nullptr ? noMethodMessage("mdlSetInputPortDataType") : MSG_NO_INPUT_PORT;
        return step;
    }
    method(&block.record, 0, proposed);
    settle(step, block);
    step.details["accepted"] = step.ok && block.inputPorts[0].dataTypeId == proposed;
    step.details["inputPort0"] = dataTypeJson(block.inputPorts[0].dataTypeId);
    return step;
}

// A host asks a block for its default data types only when propagation left
// a port dynamically typed; a type the block accepted in negotiation stays.
Step ModelHost::defaultType(simhost::HostBlock& block) {
    Step step{StepKind::DefaultType, "methods2 mdlSetDefaultPortDataTypes slot", true, "", Json::object()};
    const RecordMethod method = block.methods2->mdlSetDefaultPortDataTypes;
    if (block.inputPorts.empty()) {
        step.ok = false;
        step.message = MSG_NO_INPUT_PORT;
        return step;
    }
    if (block.inputPorts[0].dataTypeId != DYNAMICALLY_TYPED) {
        step.details["asked"] = false;
        step.details["inputPort0"] = dataTypeJson(block.inputPorts[0].dataTypeId);
        return step;
    }
    if (method == nullptr) {
        step.ok = false;
        step.message = noMethodMessage("mdlSetDefaultPortDataTypes");
        return step;
    }
    step.details["asked"] = true;
    step.details["before"] = dataTypeJson(block.inputPorts[0].dataTypeId);
    method(&block.record);
    settle(step, block);
    step.details["inputPort0"] = dataTypeJson(block.inputPorts[0].dataTypeId);
    return step;
}

Step ModelHost::sampleTime(simhost::HostBlock& block, const BlockSettings& settings) {
    Step step{StepKind::SampleTime, "mdlInitializeSampleTimes slot", true, "", Json::object()};
    step.details["parameter"] = settings.sampleTime;
    const RecordMethod method = block.record.methods.mdlInitializeSampleTimes;
    if (method == nullptr) {
        step.ok = false;
        step.message = noMethodMessage("mdlInitializeSampleTimes");
        return step;
    }
    method(&block.record);
    settle(step, block);
    if (step.ok) {
        step.details["period"] = block.sampleTimes[0];
        step.details["offset"] = block.offsetTimes[0];
    }
    return step;
}

Step ModelHost::runTimeMethod(simhost::HostBlock& block, StepKind kind, RecordMethod method, const char* slotName) {
    Step step{kind, std::string(slotName) + " slot", true, "", Json::object()};
    if (method == nullptr) {
        step.ok = false;
        step.message = noMethodMessage(slotName);
        return step;
    }
    const std::vector<unsigned char> before = blockBytes(block);
    method(&block.record);
    step.details["blockChanged"] = blockBytes(block) != before;
    settle(step, block);
    return step;
}

// The host writes the block's own header around what mdlRTW writes.
Step ModelHost::codeGeneration(simhost::HostBlock& block, const BlockSettings& settings) {
    Step step{StepKind::CodeGeneration, "mdlRTW slot", true, "", Json::object()};
    const RecordMethod method = block.record.methods.mdlRTW;
    if (method == nullptr) {
        step.ok = false;
        step.message = noMethodMessage("mdlRTW");
        return step;
    }
    const size_t start = record_.text().size();
    const size_t callsBefore = record_.callCount();
    const int depthBefore = record_.depth();
    record_.openBlockEntry(settings.name, module_.baseName());
    method(&block.record);
    // A writer that stopped early leaves its block open; the host closes it,
    // and the block's own, so that the rest of the record keeps its shape.
    while (record_.depth() > depthBefore) record_.closeBlock();
    settle(step, block);
    step.details["writerCalls"] = record_.callCount() - callsBefore;
    step.details["record"] = record_.text().substr(start);
    return step;
}

Json sizesWordJson(double value) {
    constexpr double limit = 9007199254740992.0;  // 2^53: every whole double below it converts exactly
    if (value > -limit && value < limit && std::trunc(value) == value) return static_cast<int64_t>(value);
    return value;
}

SizesAnswer querySizes(const simhost::LoadedModule& module, const std::vector<simhost::ArrayPtr>& params, int nlhs,
                       double flag) {
    simhost::ArrayPtr t = simhost::makeEmptyDouble();
    simhost::ArrayPtr x = simhost::makeEmptyDouble();
    simhost::ArrayPtr u = simhost::makeEmptyDouble();
    simhost::ArrayPtr flagArray = simhost::makeDouble(flag);
    std::vector<const mxArray*> rhs{t.get(), x.get(), u.get(), flagArray.get()};
    for (const simhost::ArrayPtr& param : params) rhs.push_back(param.get());

    const simhost::RegistrationResult result = simhost::commandLineCall(module, nlhs, rhs);
    SizesAnswer answer;
    answer.endedWithMessage = result.outcome.endedWithMessage;
    answer.message = result.outcome.message;
    answer.sizes = sizesValues(result.sizes.get());
    return answer;
}

}  // namespace blockhost
