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

class TextReporter : public RoadObserver {
public:
    explicit TextReporter(Output& out) : out_(out) {}
    void blockStarted(const BlockSettings& settings) override;
    void stepDone(const BlockSettings& settings, const Step& step) override;
    void blockDone(const BlockSettings& settings, std::optional<StepKind> stoppedAt) override;

private:
    Output& out_;
    int stepNumber_ = 0;
};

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

// The sizes query: the parameters as the person typed them, then the 38
// named words, then any message that ended the call. The JSON document's
// members after those (the module file, the exit status) are the caller's;
// it closes the document.
// The block's header for a person: "Module 1, SampleTime 0.01, TxMode 3,
// Buffers [0, 1, 2], FifoQueueLength 10", a number the module reads
// differently shown with what it reads ("TxMode 3.9 (read as 3)").
std::string describeParameters(const BlockSettings& settings);

void printSizes(Output& out, const std::vector<std::string>& paramTexts, const SizesAnswer& answer);
void writeSizesDocument(JsonWriter& document, const std::vector<std::string>& paramTexts, const SizesAnswer& answer);

}  // namespace blockhost
