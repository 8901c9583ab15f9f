// Text and JSON views of the road and of the sizes query.
#include "report.h"

#include <cinttypes>
#include <cstdio>

#include "sizes_words.h"

namespace blockhost {

namespace {

constexpr const char* DETAIL_INDENT = "      ";

// A person's title for each step the road takes.
const char* stepTitle(StepKind kind) {
    switch (kind) {
    case StepKind::Registration: return "registration";
    case StepKind::Negotiation: return "input data type";
    case StepKind::DefaultType: return "default data type";
    case StepKind::SampleTime: return "sample time";
    case StepKind::Outputs: return "simulation step";
    case StepKind::Terminate: return "termination";
    case StepKind::CodeGeneration: return "code generation";
    }
    return stepName(kind);
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

std::string typeText(const Json& type) {
    return type.at("name").get<std::string>() + " (id " + std::to_string(type.at("id").get<int64_t>()) + ")";
}

// A word the module filled is a whole 32-bit number; anything else is shown
// as the double it is.
std::string sizesWordText(size_t index, double value) {
    std::string text = numberText(value);
    if (sizesWordIsBits(index) && value >= 0 && value <= 4294967295.0 &&
        value == static_cast<double>(static_cast<uint64_t>(value))) {
        text += " (" + hex(static_cast<uint64_t>(value)) + ")";
    }
    return text;
}

void printRegistration(std::ostream& out, const Json& details) {
    if (details.contains("sizes")) {
        const Json& sizes = details["sizes"];
        std::string line = "sizes:";
        size_t index = 0;
        bool any = false;
        for (const auto& [name, value] : sizes.items()) {
            const double word = value.get<double>();
            if (word != 0) {
                line += std::string(any ? ", " : " ") + name + " " + sizesWordText(index, word);
                any = true;
            }
            ++index;
        }
        out << DETAIL_INDENT << line << (any ? "; every other word 0" : " every word 0") << '\n';
    }
    if (details.contains("inputPorts")) {
        size_t index = 0;
        for (const Json& port : details["inputPorts"]) {
            const int64_t width = port["width"].get<int64_t>();
            const int64_t type = port["dataTypeId"].get<int64_t>();
            out << DETAIL_INDENT << "input port " << index++ << ": width " << width
                << (width == DYNAMICALLY_SIZED ? " (dynamically sized)" : "") << ", dataTypeId " << type
                << (type == DYNAMICALLY_TYPED ? " (dynamically typed)" : "") << ", directFeedThrough "
                << port["directFeedThrough"].get<int64_t>() << ", connected " << port["connected"].get<int64_t>()
                << ", attributes " << hex(port["attributes"].get<uint64_t>()) << '\n';
        }
        if (index == 0) out << DETAIL_INDENT << "input ports: none\n";
    }
    if (details.contains("outputPorts")) {
        out << DETAIL_INDENT << "output ports: " << details["outputPorts"].get<uint64_t>() << '\n';
    }
    if (details.contains("dataTypes")) {
        if (details["dataTypes"].empty()) out << DETAIL_INDENT << "data types: none asked for\n";
        for (const Json& type : details["dataTypes"]) {
            const std::string action = type["action"];
            out << DETAIL_INDENT << "data type " << type["name"].get<std::string>() << ": ";
            if (action == "registered") {
                out << "registered as id " << type["id"].get<int64_t>();
            } else if (action == "found") {
                out << "found in the registry as id " << type["id"].get<int64_t>();
            } else if (action == "refused") {
                out << "registration refused by the registry";
            } else {
                out << "not found and not registered";
            }
            if (type.contains("size")) out << ", size " << type["size"].get<int64_t>() << " bytes";
            if (type.contains("zeroValue")) out << ", zero value " << type["zeroValue"].get<std::string>();
            out << '\n';
        }
    }
}

void printNegotiation(std::ostream& out, const Json& details) {
    const std::string source = details["source"];
    if (details["proposed"].is_null()) {
        out << DETAIL_INDENT << "input source " << source << ": the host proposes no data type\n";
    } else {
        out << DETAIL_INDENT << "input source " << source << ": proposed " << typeText(details["proposed"]);
        if (details.contains("accepted")) out << ": " << (details["accepted"].get<bool>() ? "accepted" : "refused");
        out << '\n';
    }
    if (details.contains("inputPort0")) {
        out << DETAIL_INDENT << "input port 0 data type: " << typeText(details["inputPort0"]) << '\n';
    }
}

void printDefaultType(std::ostream& out, const Json& details) {
    if (!details.contains("inputPort0")) return;
    if (!details["asked"].get<bool>()) {
        out << DETAIL_INDENT << "input port 0 data type: " << typeText(details["inputPort0"])
            << ", already typed after negotiation; the block's default was not asked\n";
        return;
    }
    out << DETAIL_INDENT << "input port 0 data type: " << typeText(details["inputPort0"]) << ", the block's default";
    if (details["inputPort0"] == details["before"]) {
        out << " (unchanged)\n";
    } else {
        out << ", replacing " << typeText(details["before"]) << '\n';
    }
}

std::string numberListText(const Json& values) {
    std::vector<double> numbers;
    for (const Json& value : values) numbers.push_back(value.is_number() ? value.get<double>() : 0.0);
    return listText(numbers);
}

// JSON has no infinities or NaNs; the text view shows them through the
// double the details hold, which nlohmann keeps until it is dumped.
void printSampleTime(std::ostream& out, const Json& details) {
    out << DETAIL_INDENT << "SampleTime " << numberListText(details["parameter"]);
    if (details.contains("period")) {
        out << ": period " << numberText(details["period"].get<double>()) << ", offset "
            << numberText(details["offset"].get<double>());
    }
    out << '\n';
}

void printRunTime(std::ostream& out, const Json& details) {
    if (!details.contains("blockChanged")) return;
    out << DETAIL_INDENT
        << (details["blockChanged"].get<bool>() ? "the method changed the block record"
                                                : "the block record is unchanged")
        << '\n';
}

void printCodeGeneration(std::ostream& out, const Json& details) {
    if (!details.contains("record")) return;
    const std::string text = details["record"];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out << DETAIL_INDENT << text.substr(start, end - start) << '\n';
        start = end + 1;
    }
}

}  // namespace

Json blockJson(const BlockSettings& settings) {
    // A whole buffer number is written as the integer it is, as before buffers took fractions.
    Json buffers = Json::array();
    for (const double buffer : settings.buffers) {
        buffers.push_back(readAsGiven(buffer) ? Json(int32AsModuleReads(buffer)) : Json(buffer));
    }
    Json parameters{{"Module", settings.module},
                    {"SampleTime", settings.sampleTime},
                    {"TxMode", settings.txMode},
                    {"Buffers", buffers},
                    {"FifoQueueLength", settings.fifoQueueLength}};
    return Json{{"name", settings.name}, {"parameters", parameters}, {"input", inputSourceName(settings.input)}};
}

// --- Text ------------------------------------------------------------------------

void TextReporter::blockStarted(const BlockSettings& settings) {
    stepNumber_ = 0;
    out_ << "block \"" << settings.name << "\": " << describeParameters(settings) << "; input "
         << inputSourceName(settings.input) << '\n';
}

void TextReporter::stepDone(const BlockSettings&, const Step& step) {
    out_ << "  " << ++stepNumber_ << ". " << stepTitle(step.kind) << " (" << step.call << "): ";
    if (step.ok) {
        out_ << "ok\n";
    } else {
        out_ << "error: " << step.message << '\n';
    }
    switch (step.kind) {
    case StepKind::Registration: printRegistration(out_, step.details); break;
    case StepKind::Negotiation: printNegotiation(out_, step.details); break;
    case StepKind::DefaultType: printDefaultType(out_, step.details); break;
    case StepKind::SampleTime: printSampleTime(out_, step.details); break;
    case StepKind::Outputs:
    case StepKind::Terminate: printRunTime(out_, step.details); break;
    case StepKind::CodeGeneration: printCodeGeneration(out_, step.details); break;
    }
    out_.flush();  // each step shows as it happens, also through a pipe
}

void TextReporter::blockDone(const BlockSettings& settings, std::optional<StepKind> stoppedAt) {
    out_ << "block \"" << settings.name << "\": ";
    if (!stoppedAt) {
        out_ << "road complete\n";
    } else {
        out_ << "stopped at " << stepTitle(*stoppedAt) << '\n';
    }
    out_.flush();
}

// --- JSON ------------------------------------------------------------------------

void JsonReporter::blockStarted(const BlockSettings& settings) {
    if (objectPerBlock_) document_.beginObjectEntry();
    document_.member("block", blockJson(settings));
    document_.beginList("steps");
}

void JsonReporter::stepDone(const BlockSettings&, const Step& step) {
    document_.beginObjectEntry();
    document_.member("name", stepName(step.kind));
    document_.member("call", step.call);
    document_.member("status", step.ok ? "ok" : "error");
    document_.member("message", step.ok ? Json(nullptr) : Json(step.message));
    document_.member("details", step.details);
    document_.end();
}

void JsonReporter::blockDone(const BlockSettings&, std::optional<StepKind> stoppedAt) {
    document_.end();  // the steps
    document_.member("stoppedAt", stoppedAt ? Json(stepName(*stoppedAt)) : Json(nullptr));
    if (objectPerBlock_) document_.end();
    document_.flush();
}

// --- The sizes query ---------------------------------------------------------------

void printSizes(std::ostream& out, const std::vector<std::string>& paramTexts, const SizesAnswer& answer) {
    out << "command-line registration call with " << paramTexts.size() << " dialog parameter"
        << (paramTexts.size() == 1 ? "" : "s");
    for (size_t i = 0; i < paramTexts.size(); ++i) out << (i == 0 ? ": " : " | ") << paramTexts[i];
    out << '\n';
    if (!answer.sizes.empty()) {
        out << "sizes vector (" << answer.sizes.size() << " words):\n";
        char line[96];
        for (size_t i = 0; i < answer.sizes.size(); ++i) {
            const std::string value = sizesWordText(i, answer.sizes[i]);
            std::snprintf(line, sizeof line, "  %2zu  %-18s %s\n", i, sizesWordName(i), value.c_str());
            out << line;
        }
    } else {
        out << "no sizes vector came back\n";
    }
    if (answer.endedWithMessage) out << "the module ended the call: " << answer.message << '\n';
}

Json sizesDocument(const std::vector<std::string>& paramTexts, const SizesAnswer& answer) {
    Json words = Json::array();
    for (size_t i = 0; i < answer.sizes.size(); ++i) {
        words.push_back(Json{{"index", i}, {"name", sizesWordName(i)}, {"value", sizesWordJson(answer.sizes[i])}});
    }
    return Json{{"command", "sizes"},
                {"parameters", paramTexts},
                {"sizes", words},
                {"message", answer.endedWithMessage ? Json(answer.message) : Json(nullptr)}};
}

}  // namespace blockhost
