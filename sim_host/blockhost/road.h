// The host's road for block instances of the loaded module: registration,
// negotiation of the input, default data type, sample time, one simulation
// step, termination and code generation, in the order a host takes them
// for a model update followed by code generation. Also the command-line
// sizes query, the other way a person meets the module.
//
// The road records what each step showed, and what the host had given the
// block, in plain structs of data; reporters (report.h) put them in words,
// text or JSON from the same structs, so both always say the same.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "block_settings.h"
#include "record_structure.h"
#include "sim_host/codegen_record.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"

namespace blockhost {

// Host names of the data types that CAN message sources put on a signal.
constexpr const char* CAN_MESSAGE_STANDARD_TYPE = "CAN_MESSAGE_STANDARD";
constexpr const char* CAN_MESSAGE_EXTENDED_TYPE = "CAN_MESSAGE_EXTENDED";

// The steps of a block's road, in the order the host takes them.
enum class StepKind { Registration, Negotiation, DefaultType, SampleTime, Outputs, Terminate, CodeGeneration };

// --- What the steps showed ---------------------------------------------------
// Texts and lists in these point into the block's settings, the registry and
// the record: they are valid while the step is reported (RoadObserver), and
// not after.

// A data type as a step shows it: its id and its name in the registry, or
// "dynamically typed", "invalid" or "unknown" for an id it does not hold.
struct DataTypeShown {
    int32_t id;             // the host's data type id
    std::string_view name;  // the registry's name for it, or what the id means
    bool operator==(const DataTypeShown&) const = default;
};

// What the registry did with a name the module asked for in registration.
enum class TypeAction { Found, Registered, Refused, NotFound };

struct DataTypeUse {
    std::string_view name;  // the name asked for, in the registry's record of the call
    TypeAction action = TypeAction::NotFound;
    std::optional<int32_t> id;                 // the id it has; none when it has none
    std::optional<int32_t> size;               // bytes, when the registry holds the type
    bool sizeSet = false;                      // Registered: the module set the size
    std::span<const unsigned char> zeroValue;  // Registered: the zero value the module set; empty when none
};

struct RegistrationDetails {
    bool endedCall = false;                     // the module ended the call with a message; nothing else is shown
    std::vector<double> sizes;                  // the sizes vector, as many words as came back
    std::vector<InputPortRecord> inputPorts;    // the port records the port-count functions made
    std::vector<OutputPortRecord> outputPorts;  // the same for the outputs
    std::vector<DataTypeUse> dataTypes;         // one per name asked for, in the order asked
};

struct NegotiationDetails {
    InputSource source = InputSource::Standard;  // what drives the input
    std::optional<DataTypeShown> proposed;       // none: the host proposes nothing
    std::optional<bool> accepted;                // whether the block took the proposal, once asked
    std::optional<DataTypeShown> inputPort0;     // the port's type after the step
};

struct DefaultTypeDetails {
    std::optional<bool> asked;                // whether the block's default was asked; none when it could not be
    std::optional<DataTypeShown> before;      // asked: the port's type before
    std::optional<DataTypeShown> inputPort0;  // the port's type after the step
};

struct SampleTimeDetails {
    std::span<const double> parameter;  // SampleTime as given
    std::optional<double> period;       // what the block set, when it set it without an error
    std::optional<double> offset;       // the same for the offset
};

// The simulation step and termination.
struct RunTimeDetails {
    std::optional<bool> blockChanged;  // whether the method changed the block record; none when not called
};

struct CodeGenerationDetails {
    bool called = false;                  // mdlRTW was called; the rest is shown only then
    size_t writerCalls = 0;               // calls of the two writer functions mdlRTW made
    std::string_view record;              // the block's entry of the record, as written; empty when streamed
    const RecordPieces* entry = nullptr;  // the same as pieces, when the host keeps them (keepRecordStructure)
};

using StepDetails = std::variant<RegistrationDetails, NegotiationDetails, DefaultTypeDetails, SampleTimeDetails,
                                 RunTimeDetails, CodeGenerationDetails>;

// What the host had given the block when the module refused a step, beside
// the step's details and the block's settings: the reporters put it in
// words, in blockhost's terms (the option that changes it), against the
// module's words, which speak of the block's own terms.
struct HostContext {
    std::string_view sFunction;  // the S-function name the registration call gave (the module file's)
    bool inputConnected = true;  // input port 0 was connected
    DataTypeShown standardType;  // negotiation: the types the block takes, as the registry holds them
    DataTypeShown extendedType;
};

// One step of a block's road, as it ended.
struct Step {
    StepKind kind;          // which step; the details are of its kind; it says what the host called
    bool ok = true;         // no error status after the step and no message ending the call
    std::string message;    // when !ok: the module's words, or the host's when no method was installed
    StepDetails details;    // what the step showed; the reporters' source with message and context
    bool byModule = false;  // when !ok: the message is the module's (its error status, or a call it ended)
    std::optional<HostContext> context{};  // when the module refused: what the host had given; else none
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
// lets it go. The record's text is handed out block by block (drainRecord),
// so what a model holds does not grow with its blocks beyond the registry.
class ModelHost {
public:
    // The record keeps its text and counts the writer calls; a trace of every
    // call would grow with the model and nothing here reads it.
    explicit ModelHost(const simhost::LoadedModule& module) : module_(module), moduleName_(module.baseName()) {
        record_.keepTrace(false);
    }

    // Host text around the blocks of a model in the record: "Model {" with
    // its name, and the closing "}".
    void beginModelRecord(const std::string& modelName);
    void endModelRecord();

    // One block's whole road; stops at the first step that ends in an error,
    // as the observer is told. The road owns the settings: once the observer
    // has been told the block started, their Buffers are let go as the
    // module's array is made from them, so that a long list is not held
    // twice while the block runs. The observer's later calls see it empty.
    void runBlock(BlockSettings settings, RoadObserver& observer);

    // Hands the record text written since the last drain to take (a
    // callable taking a std::string_view) and forgets it. After a block's
    // road this is the block's entry; after beginModelRecord and
    // endModelRecord, the model's own lines.
    template <typename Take>
    void drainRecord(Take&& take) {
        record_.drain(take);
    }

    // From now on each block's entry of the record is kept as structure too,
    // and shown with its code-generation step (CodeGenerationDetails::entry).
    void keepRecordStructure() { record_.listen(&pieces_); }

    // From now on the record's text is also handed to take whenever it grows
    // past 1 MiB, in the middle of a block's entry too, so that a block with
    // a long list is never held whole; for a host whose reporters do not
    // show the entry's text (CodeGenerationDetails::record is then empty).
    void streamRecord(std::function<void(std::string_view)> take) {
        streamed_ = true;
        record_.drainPast(size_t{1} << 20, std::move(take));
    }

private:
    Step registration(simhost::HostBlock& block);
    Step negotiation(simhost::HostBlock& block, InputSource source);
    Step defaultType(simhost::HostBlock& block);
    Step sampleTime(simhost::HostBlock& block, const BlockSettings& settings);
    Step runTimeMethod(simhost::HostBlock& block, StepKind kind, RecordMethod method, const char* slotName);
    Step codeGeneration(simhost::HostBlock& block, const BlockSettings& settings);

    DataTypeShown dataTypeShown(int32_t id) const;
    HostContext contextOf(const simhost::HostBlock& block) const;

    const simhost::LoadedModule& module_;
    const std::string moduleName_;  // the module file's base name: the records' model name and S-function name
    simhost::DataTypeRegistry registry_;
    std::vector<unsigned char> blockBefore_;  // the block's bytes before a run-time method, kept for the next
    simhost::CodeGenRecord record_;
    RecordPieces pieces_;    // the running block's entry as structure, when kept
    bool streamed_ = false;  // streamRecord: the entry's text is not kept for the step
};

// --- The command-line sizes query ----------------------------------------------

struct SizesAnswer {
    bool endedWithMessage = false;  // the module ended the call through mexErrMsgTxt
    std::string message;            // its text
    std::vector<double> sizes;      // the sizes vector's elements; empty when none came back
};

// mexFunction(nlhs, plhs, 4 + params, (t, x, u, FLAG, params...)) with empty
// t, x and u, as a person types it at the host's command line; the params
// are the dialog parameters, the fifth and later right-hand arguments.
SizesAnswer querySizes(const simhost::LoadedModule& module, const std::vector<simhost::ArrayPtr>& params, int nlhs,
                       double flag);

}  // namespace blockhost
