// The host's road for one block, step by step.
//
// Each step calls what a host calls at that point (the registration call
// through mexFunction, later the methods the module installed in the
// record's slots), then reads the record's root error status: the module
// reports every failure there and never clears it, so the first step that
// leaves one is where the road stops.
#include "road.h"

#include <cstdio>
#include <cstring>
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

std::vector<double> sizesValues(const mxArray* sizes) {
    if (sizes == nullptr || mxGetPr(sizes) == nullptr) return {};
    return std::vector<double>(mxGetPr(sizes), mxGetPr(sizes) + mxGetNumberOfElements(sizes));
}

// Everything of a block a method could change, region by region, so that
// the host can say whether a step left the block alone.
template <typename Region>
void forEachBlockRegion(const simhost::HostBlock& block, Region&& region) {
    region(&block.record, sizeof block.record);
    region(block.methods2.get(), sizeof *block.methods2);
    region(&block.modelInfo, sizeof block.modelInfo);
    region(block.paramAttribs.get(), block.kParamAttribWords * sizeof block.paramAttribs[0]);
    region(block.sampleTimes.get(), block.kSampleTimes * sizeof(double));
    region(block.offsetTimes.get(), block.kSampleTimes * sizeof(double));
    region(block.inputPorts.data(), block.inputPorts.size() * sizeof(InputPortRecord));
    region(block.outputPorts.data(), block.outputPorts.size() * sizeof(OutputPortRecord));
}

// The block's bytes, or whether it still has them, compared where they lie.
void takeBlockBytes(const simhost::HostBlock& block, std::vector<unsigned char>& bytes) {
    bytes.clear();
    forEachBlockRegion(block, [&bytes](const void* data, size_t size) {
        const auto* start = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), start, start + size);
    });
}

bool hasBlockBytes(const simhost::HostBlock& block, const std::vector<unsigned char>& bytes) {
    size_t at = 0;
    bool same = true;
    forEachBlockRegion(block, [&](const void* data, size_t size) {
        same = same && at + size <= bytes.size() && (size == 0 || std::memcmp(bytes.data() + at, data, size) == 0);
        at += size;
    });
    return same && at == bytes.size();
}

// The step ended in the module's words: its error status, or the message
// that ended its call.
void stopByModule(Step& step, std::string message) {
    step.ok = false;
    step.byModule = true;
    step.message = std::move(message);
}

// The step ended in the host's own words, for what the module did not give
// it. Each step then returns its own Step by name, so that it is built in
// place: a step handed back through a function is moved, 643 instructions
// per block more (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
void stopByHost(Step& step, std::string message) {
    step.ok = false;
    step.message = std::move(message);
}

// Ends a step by the record's error status, which carries the module's words.
void settle(Step& step, const simhost::HostBlock& block) {
    const std::string status = block.errorStatus();
    if (!status.empty()) stopByModule(step, status);
}

}  // namespace

void ModelHost::beginModelRecord(const std::string& modelName) {
    record_.openBlock("Model");
    record_.writeQuotedPair("Name", modelName);
}

void ModelHost::endModelRecord() {
    record_.closeBlock();
}

void ModelHost::runBlock(BlockSettings settings, RoadObserver& observer) {
    observer.blockStarted(settings);
    // The host names the record after the module file, as the module checks.
    simhost::HostBlock host(moduleName_, &registry_, &record_);
    host.inputConnected = settings.input != InputSource::Unconnected;
    host.setParams(makeDialogParameters(settings));
    std::vector<double>().swap(settings.buffers);

    const auto done = [&](Step step) {
        if (!step.ok && step.byModule) step.context = contextOf(host);
        observer.stepDone(settings, step);
        if (!step.ok) observer.blockDone(settings, step.kind);
        return step.ok;
    };
    if (!done(registration(host))) return;
    if (!done(negotiation(host, settings.input))) return;
    if (!done(defaultType(host))) return;
    if (!done(sampleTime(host, settings))) return;
    if (!done(runTimeMethod(host, StepKind::Outputs, host.record.methods.mdlOutputs, "mdlOutputs"))) return;
    if (!done(runTimeMethod(host, StepKind::Terminate, host.record.methods.mdlTerminate, "mdlTerminate"))) return;
    if (!done(codeGeneration(host, settings))) return;
    observer.blockDone(settings, std::nullopt);
}

DataTypeShown ModelHost::dataTypeShown(int32_t id) const {
    if (const simhost::DataTypeRegistry::Type* known = registry_.find(id)) return DataTypeShown{id, known->name};
    if (id == DYNAMICALLY_TYPED) return DataTypeShown{id, "dynamically typed"};
    if (id == INVALID_DTYPE_ID) return DataTypeShown{id, "invalid"};
    return DataTypeShown{id, "unknown"};
}

HostContext ModelHost::contextOf(const simhost::HostBlock& block) const {
    return HostContext{moduleName_, block.inputConnected, dataTypeShown(registry_.idOf(CAN_MESSAGE_STANDARD_TYPE)),
                       dataTypeShown(registry_.idOf(CAN_MESSAGE_EXTENDED_TYPE))};
}

// The registration call, and what the set-up declared: the sizes vector,
// the port records the host's port-count functions made, and the data types
// the module looked up and registered in this call, with the sizes the
// registry keeps for them.
Step ModelHost::registration(simhost::HostBlock& block) {
    Step step{StepKind::Registration, true, "", RegistrationDetails{}};
    RegistrationDetails& details = std::get<RegistrationDetails>(step.details);
    registry_.clearCalls();
    const simhost::RegistrationResult result = simhost::registerBlock(module_, block);
    if (result.outcome.endedWithMessage) {
        stopByModule(step, result.outcome.message);
        details.endedCall = true;
        return step;
    }

    details.sizes = sizesValues(result.sizes.get());
    details.inputPorts = block.inputPorts;
    details.outputPorts = block.outputPorts;

    // One entry per name the module asked for, in the order it asked.
    std::vector<DataTypeUse>& uses = details.dataTypes;
    const auto useOfId = [&uses](int32_t id) -> DataTypeUse* {
        for (DataTypeUse& use : uses) {
            if (use.id == id && id != INVALID_DTYPE_ID) return &use;
        }
        return nullptr;
    };
    const auto useOfName = [&uses](std::string_view name) -> DataTypeUse& {
        for (DataTypeUse& use : uses) {
            if (use.name == name) return use;
        }
        DataTypeUse& use = uses.emplace_back();
        use.name = name;
        return use;
    };
    using Kind = simhost::DataTypeRegistry::CallKind;
    for (const simhost::DataTypeRegistry::Call& call : registry_.calls()) {
        switch (call.kind) {
        case Kind::Lookup: {
            DataTypeUse& use = useOfName(call.name);
            if (call.id != INVALID_DTYPE_ID) {
                use.action = TypeAction::Found;
                use.id = call.id;
            }
            break;
        }
        case Kind::Register: {
            DataTypeUse& use = useOfName(call.name);
            use.action = call.id != INVALID_DTYPE_ID ? TypeAction::Registered : TypeAction::Refused;
            use.id = call.id != INVALID_DTYPE_ID ? std::optional<int32_t>(call.id) : std::nullopt;
            break;
        }
        case Kind::SetSize:
            if (DataTypeUse* use = useOfId(call.id)) use->sizeSet = true;
            break;
        case Kind::SetZero:
            if (DataTypeUse* use = useOfId(call.id)) use->zeroValue = call.zero;
            break;
        }
    }
    for (DataTypeUse& use : uses) {
        if (!use.id) continue;
        if (const simhost::DataTypeRegistry::Type* known = registry_.find(*use.id)) use.size = known->size;
    }

    settle(step, block);
    if (step.ok && details.sizes.size() != SIZES_VECTOR_LENGTH) stopByHost(step, MSG_NO_SIZES);
    return step;
}

// The host proposes the type its source puts on the signal; with no source,
// or one that leaves the type to the block, it proposes nothing and leaves
// the port to the default.
Step ModelHost::negotiation(simhost::HostBlock& block, InputSource source) {
    Step step{StepKind::Negotiation, true, "", NegotiationDetails{}};
    NegotiationDetails& details = std::get<NegotiationDetails>(step.details);
    details.source = source;
    const PortIntMethod method = block.record.methods.mdlSetInputPortDataType;
    int32_t proposed = INVALID_DTYPE_ID;
    switch (source) {
    case InputSource::Standard: proposed = registry_.idOf(CAN_MESSAGE_STANDARD_TYPE); break;
    case InputSource::Extended: proposed = registry_.idOf(CAN_MESSAGE_EXTENDED_TYPE); break;
    case InputSource::Double: proposed = DTYPE_DOUBLE; break;
    case InputSource::Inherited:
    case InputSource::Unconnected:
        details.inputPort0 = dataTypeShown(block.inputPorts.empty() ? DYNAMICALLY_TYPED
                                                                    : block.inputPorts[0].dataTypeId);
        return step;
    }
    details.proposed = dataTypeShown(proposed);
    if (method == nullptr || block.inputPorts.empty()) {
        stopByHost(step, method == nullptr ? noMethodMessage("mdlSetInputPortDataType") : MSG_NO_INPUT_PORT);
        return step;
    }
    method(&block.record, 0, proposed);
    settle(step, block);
    details.accepted = step.ok && block.inputPorts[0].dataTypeId == proposed;
    details.inputPort0 = dataTypeShown(block.inputPorts[0].dataTypeId);
    return step;
}

// A host asks a block for its default data types only when propagation left
// a port dynamically typed; a type the block accepted in negotiation stays.
Step ModelHost::defaultType(simhost::HostBlock& block) {
    Step step{StepKind::DefaultType, true, "", DefaultTypeDetails{}};
    DefaultTypeDetails& details = std::get<DefaultTypeDetails>(step.details);
    const RecordMethod method = block.methods2->mdlSetDefaultPortDataTypes;
    if (block.inputPorts.empty()) {
        stopByHost(step, MSG_NO_INPUT_PORT);
        return step;
    }
    if (block.inputPorts[0].dataTypeId != DYNAMICALLY_TYPED) {
        details.asked = false;
        details.inputPort0 = dataTypeShown(block.inputPorts[0].dataTypeId);
        return step;
    }
    if (method == nullptr) {
        stopByHost(step, noMethodMessage("mdlSetDefaultPortDataTypes"));
        return step;
    }
    details.asked = true;
    details.before = dataTypeShown(block.inputPorts[0].dataTypeId);
    method(&block.record);
    settle(step, block);
    details.inputPort0 = dataTypeShown(block.inputPorts[0].dataTypeId);
    return step;
}

Step ModelHost::sampleTime(simhost::HostBlock& block, const BlockSettings& settings) {
    Step step{StepKind::SampleTime, true, "", SampleTimeDetails{}};
    SampleTimeDetails& details = std::get<SampleTimeDetails>(step.details);
    details.parameter = settings.sampleTime;
    const RecordMethod method = block.record.methods.mdlInitializeSampleTimes;
    if (method == nullptr) {
        stopByHost(step, noMethodMessage("mdlInitializeSampleTimes"));
        return step;
    }
    method(&block.record);
    settle(step, block);
    if (step.ok) {
        details.period = block.sampleTimes[0];
        details.offset = block.offsetTimes[0];
    }
    return step;
}

Step ModelHost::runTimeMethod(simhost::HostBlock& block, StepKind kind, RecordMethod method, const char* slotName) {
    Step step{kind, true, "", RunTimeDetails{}};
    if (method == nullptr) {
        stopByHost(step, noMethodMessage(slotName));
        return step;
    }
    takeBlockBytes(block, blockBefore_);
    method(&block.record);
    std::get<RunTimeDetails>(step.details).blockChanged = !hasBlockBytes(block, blockBefore_);
    settle(step, block);
    return step;
}

// The host writes the block's own header around what mdlRTW writes.
Step ModelHost::codeGeneration(simhost::HostBlock& block, const BlockSettings& settings) {
    Step step{StepKind::CodeGeneration, true, "", CodeGenerationDetails{}};
    const RecordMethod method = block.record.methods.mdlRTW;
    if (method == nullptr) {
        stopByHost(step, noMethodMessage("mdlRTW"));
        return step;
    }
    const size_t start = record_.text().size();
    const size_t callsBefore = record_.callCount();
    const int depthBefore = record_.depth();
    pieces_.clear();
    record_.openBlockEntry(settings.name, moduleName_);
    method(&block.record);
    // A writer that stopped early leaves its block open; the host closes it,
    // and the block's own, so that the rest of the record keeps its shape.
    while (record_.depth() > depthBefore) record_.closeBlock();
    settle(step, block);
    CodeGenerationDetails& details = std::get<CodeGenerationDetails>(step.details);
    details.called = true;
    details.writerCalls = record_.callCount() - callsBefore;
    if (!streamed_) details.record = std::string_view(record_.text()).substr(start);
    details.entry = &pieces_;
    return step;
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
    return SizesAnswer{result.outcome.endedWithMessage, result.outcome.message, sizesValues(result.sizes.get())};
}

}  // namespace blockhost
