// How blockhost shows the road and the sizes query: text for a person,
// printed step by step as the road goes, or one JSON document for scripts.
// Both read only the steps' details, so they never disagree.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "road.h"

namespace blockhost {

class TextReporter : public RoadObserver {
public:
    explicit TextReporter(std::ostream& out) : out_(out) {}
    void blockStarted(const BlockSettings& settings) override;
    void stepDone(const BlockSettings& settings, const Step& step) override;
    void blockDone(const BlockSettings& settings, const std::string& stoppedAt) override;

private:
    std::ostream& out_;
    int stepNumber_ = 0;
};

// Collects every block's steps; the commands put them into their document.
class JsonReporter : public RoadObserver {
public:
    void blockStarted(const BlockSettings& settings) override;
    void stepDone(const BlockSettings& settings, const Step& step) override;
    void blockDone(const BlockSettings& settings, const std::string& stoppedAt) override;

    // One entry per block: {"block": {...}, "steps": [...], "stoppedAt": name or null}.
    const Json& blocks() const { return blocks_; }

private:
    Json blocks_ = Json::array();
};

// The block's description as JSON: name, parameters by dialog name, input.
Json blockJson(const BlockSettings& settings);

// The sizes query: the parameters as the person typed them, then the 38
// named words, then any message that ended the call.
void printSizes(std::ostream& out, const std::vector<std::string>& paramTexts, const SizesAnswer& answer);
Json sizesDocument(const std::vector<std::string>& paramTexts, const SizesAnswer& answer);

}  // namespace blockhost
