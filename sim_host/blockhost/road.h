// The host's road for block instances of the loaded module: registration,
// negotiation of the input, default data type, sample time, one simulation
// step, termination and code generation, in the order a host takes them
// for a model update followed by code generation. Also the command-line
// sizes query, the other way a person meets the module.
//
// The road records what each step showed as structured details; reporters
// (report.h) turn them into text or JSON, so both always say the same.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_settings.h"
#include "sim_host/codegen_record.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"

namespace blockhost {

using Json = nlohmann::ordered_json;

// Host names of the data types that CAN message sources put on a signal.
constexpr const char* CAN_MESSAGE_STANDARD_TYPE = "CAN_MESSAGE_STANDARD";
constexpr const char* CAN_MESSAGE_EXTENDED_TYPE = "CAN_MESSAGE_EXTENDED";

// The steps of a block's road, in the order the host takes them.
enum class StepKind { Registration, Negotiation, DefaultType, SampleTime, Outputs, Terminate, CodeGeneration };

// The step's name in reports and JSON: "registration", "negotiation",
// "defaultType", "sampleTime", "outputs", "terminate", "codeGeneration".
const char* stepName(StepKind kind);

// One step of a block's road, as it ended.
struct Step {
    StepKind kind;
    std::string call;     // what the host called, for a person ("mdlOutputs slot")
    bool ok = true;       // no error status after the step and no message ending the call
    std::string message;  // when !ok: the module's words, or the host's when no method was installed
    Json details;         // what the step showed; the reporters' only source
};

// Told about each block and step as soon as it happened.
class RoadObserver {
public:
    virtual ~RoadObserver() = default;
    virtual void blockStarted(const BlockSettings& settings) = 0;
    virtual void stepDone(const BlockSettings& settings, const Step& step) = 0;
    // stoppedAt: the step with the error, or none when the road is complete.
    virtual void blockDone(const BlockSettings& settings, std::optional<StepKind> stoppedAt) = 0;
};

// A model as the host holds it: the loaded module, and one data-type
// registry and one code-generation record shared by every block. A block's
// record lives (at one address) for the whole of its road, which ends with
// code generation; after that the host calls nothing of the block, so it
// lets it go, and what a model holds does not grow with its blocks beyond
// the registry and the record text.
class ModelHost {
public:
    // The record keeps its text and counts the writer calls; a trace of every
    // call would grow with the model and nothing here reads it.
    explicit ModelHost(const simhost::LoadedModule& module) : module_(module) { record_.keepTrace(false); }

    // Host text around the blocks of a model in the record: "Model {" with
    // its name, and the closing "}".
    void beginModelRecord(const std::string& modelName);
    void endModelRecord();

    // One block's whole road; stops at the first step that ends in an error.
    // Answers true when every step ended without one.
    bool runBlock(const BlockSettings& settings, RoadObserver& observer);

    const simhost::DataTypeRegistry& registry() const { return registry_; }
    const simhost::CodeGenRecord& record() const { return record_; }

private:
    Step registration(simhost::HostBlock& block);
    Step negotiation(simhost::HostBlock& block, InputSource source);
    Step defaultType(simhost::HostBlock& block);
    Step sampleTime(simhost::HostBlock& block, const BlockSettings& settings);
    Step runTimeMethod(simhost::HostBlock& block, StepKind kind, RecordMethod method, const char* slotName);
    Step codeGeneration(simhost::HostBlock& block, const BlockSettings& settings);

    Json dataTypeJson(int32_t id) const;

    const simhost::LoadedModule& module_;
    simhost::DataTypeRegistry registry_;
    simhost::CodeGenRecord record_;
};

// --- The command-line sizes query ----------------------------------------------

struct SizesAnswer {
    bool endedWithMessage = false;  // the module ended the call through mexErrMsgTxt
    std::string message;            // its text
    std::vector<double> sizes;      // the sizes vector's elements; empty when none came back
};

// A word of a sizes vector for JSON: a whole number as an integer, anything
// else (which the module never writes) as the double it is.
Json sizesWordJson(double value);

// mexFunction(nlhs, plhs, 4 + params, (t, x, u, FLAG, params...)) with empty
// t, x and u, as a person types it at the host's command line; the params
// are the dialog parameters, the fifth and later right-hand arguments.
SizesAnswer querySizes(const simhost::LoadedModule& module, const std::vector<simhost::ArrayPtr>& params, int nlhs,
                       double flag);

}  // namespace blockhost
