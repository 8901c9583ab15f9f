// How blockhost shows the road and the sizes query: text for a person,
// written step by step as the road goes, or one JSON document for scripts,
// written block by block. Both write from the same step records, so they
// never disagree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json_writer.h"
#include "output.h"
#include "road.h"

namespace blockhost {

// Each block's header, each step with what it showed, and the block's end;
// with quiet (--quiet) only each step that ended in an error, named with its
// block ("block \"a\": 2. input data type (...): error: ..."), the
// summary being the command's.
class TextReporter : public RoadObserver {
public:
    TextReporter(Output& out, bool quiet) : out_(out), quiet_(quiet) {}
    void blockStarted(const BlockSettings& settings) override;
    void stepDone(const BlockSettings& settings, const Step& step) override;
    void blockDone(const BlockSettings& settings, std::optional<StepKind> stoppedAt) override;

private:
    Output& out_;
    bool quiet_;
};

// "block \"can_tx\": road complete" or "... stopped at input data type".
void writeBlockOutcome(Output& out, const BlockSettings& settings, std::optional<StepKind> stoppedAt);

// Writes each block's road into a JSON document as it goes: "block" (its
// description), "steps" and "stoppedAt" (the step's name or null). They are
// members of the document's innermost open object, or with objectPerBlock
// each block's object is an entry of the innermost open list.
class JsonReporter : public RoadObserver {
public:
    JsonReporter(JsonWriter& document, bool objectPerBlock) : document_(document), objectPerBlock_(objectPerBlock) {}
    void blockStarted(const BlockSettings& settings) override;
    void stepDone(const BlockSettings& settings, const Step& step) override;
    void blockDone(const BlockSettings& settings, std::optional<StepKind> stoppedAt) override;

private:
    JsonWriter& document_;
    bool objectPerBlock_;
};

// A block's entry of the record as structure (RecordPieces), the entries of
// the document's innermost open list: each block of the record an object of
// its name and content, each pair an object of its name and its value as
// JSON (numbers as numbers, vectors as lists, matrices as lists of rows)
// with the host data type of a number ("int32", ...) or "raw" for text
// written as given, each other line as its text:
//
//   {"block": "SFcnParamSettings", "content": [
//       {"name": "Module", "type": "int32", "value": 1},
//       {"name": "Buffers", "type": "int32", "value": [0, 1, 2]}]}
//
// A block left open is closed.
void writeRecordEntry(JsonWriter& document, const RecordPieces& pieces);

// What the road of a command came to: the closing summary, which names
// each block that did not complete and the step it stopped at.
struct RoadSummary {
    struct Stop {
        std::string block;    // the block's name
        StepKind step;        // where it stopped
        std::string message;  // the step's message
        std::string context;  // the host's context line; empty when none
    };
    size_t blocks = 0;          // blocks run
    size_t complete = 0;        // blocks whose road completed
    std::vector<Stop> stopped;  // the first DIAGNOSTIC_BOUND that did not, in the model's order
    size_t stoppedOmitted = 0;  // more that did not, past the bound
};

// Passes each report on to another observer (none: the road is reported
// by its summary alone, as `--json --quiet` does) and keeps the summary.
class SummaryKeeper : public RoadObserver {
public:
    explicit SummaryKeeper(RoadObserver* reporter) : reporter_(reporter) {}
    void blockStarted(const BlockSettings& settings) override;
    void stepDone(const BlockSettings& settings, const Step& step) override;
    void blockDone(const BlockSettings& settings, std::optional<StepKind> stoppedAt) override;
    const RoadSummary& summary() const { return summary_; }

private:
    RoadObserver* reporter_;
    RoadSummary summary_;
    std::string message_;  // the last step's that ended in an error, until its block is done
    std::string context_;
};

// A stopped block as standard error names it: `block "refused" stopped at
// input data type: <the module's message>`, the name and the message with
// their control characters escaped, so that it stays one line.
std::string stopText(const RoadSummary::Stop& stop);

// `model "m": 4 of 6 blocks complete; 2 stopped:` and a line for each.
void printModelSummary(Output& out, const std::string& modelName, const RoadSummary& summary);
// The document's "summary": {"blocks", "complete", "stopped": [{"block",
// "stoppedAt", "message", "context"}], "stoppedOmitted"}.
void writeSummary(JsonWriter& document, const RoadSummary& summary);

// The block's header for a person: "Module 1, SampleTime 0.01, TxMode 3,
// Buffers [0, 1, 2], FifoQueueLength 10", a number the module reads
// differently shown with what it reads ("TxMode 3.9 (read as 3)"); written
// as it is made, for a list can hold millions of numbers.
void writeParameters(Output& out, const BlockSettings& settings);

// The sizes query: the call as it was made and the parameters as the person
// typed them, then the 38 named words, then any message that ended the
// call. The JSON document's members around those are the caller's.
struct SizesCall {
    double flag = 0;                             // FLAG; 0 is the registration call
    int nlhs = 1;                                // left-hand values asked for
    const std::vector<std::string>* paramTexts;  // the dialog parameters as typed
};
void printSizes(Output& out, const SizesCall& call, const SizesAnswer& answer);
void writeSizesDocument(JsonWriter& document, const SizesCall& call, const SizesAnswer& answer);

}  // namespace blockhost
