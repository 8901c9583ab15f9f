// Model files are checked whole before any block runs: a bad entry late in
// the file must not leave a half-run model behind.
#include "model_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace blockhost {

namespace {

using Json = nlohmann::json;

constexpr size_t SHOWN_VALUE_LENGTH = 40;  // longest offending value quoted in a message

std::string shown(const Json& value) {
    std::string text = value.dump();
    if (text.size() > SHOWN_VALUE_LENGTH) text = text.substr(0, SHOWN_VALUE_LENGTH) + "...";
    return text;
}

[[noreturn]] void refuse(const std::string& where, const std::string& problem) {
    throw InputError(where + ": " + problem);
}

double numberOf(const Json& value, const std::string& where) {
    if (!value.is_number()) refuse(where, "expected a number, got " + shown(value));
    return value.get<double>();
}

int32_t int32Of(const Json& value, const std::string& where) {
    const double number = numberOf(value, where);
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (!(number >= lowest && number <= highest) || std::trunc(number) != number) {
        refuse(where, "expected a 32-bit integer, got " + shown(value));
    }
    return static_cast<int32_t>(number);
}

std::string nameOf(const Json& value, const std::string& where) {
    if (!value.is_string()) refuse(where, "expected a text, got " + shown(value));
    const std::string name = value.get<std::string>();
    if (name.empty()) refuse(where, "a name may not be empty");
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) refuse(where, "a name may not hold control characters");
    }
    return name;
}

BlockSettings blockOf(const Json& entry, const std::string& where) {
    if (!entry.is_object()) refuse(where, "expected an object describing a block, got " + shown(entry));
    if (!entry.contains("name")) refuse(where, "the block has no \"name\"");
    BlockSettings settings;
    for (const auto& [key, value] : entry.items()) {
        const std::string at = where + "." + key;
        if (key == "name") {
            settings.name = nameOf(value, at);
        } else if (key == "module") {
            settings.module = numberOf(value, at);
        } else if (key == "sampleTime") {
            // One number, or a list: the block decides which counts it takes.
            settings.sampleTime.clear();
            if (value.is_array()) {
                for (size_t i = 0; i < value.size(); ++i) settings.sampleTime.push_back(numberOf(value[i], at + "[" + std::to_string(i) + "]"));
            } else {
                settings.sampleTime.push_back(numberOf(value, at));
            }
        } else if (key == "txMode") {
            settings.txMode = numberOf(value, at);
        } else if (key == "buffers") {
            if (!value.is_array()) refuse(at, "expected a list of 32-bit integers, got " + shown(value));
            settings.buffers.clear();
            for (size_t i = 0; i < value.size(); ++i) settings.buffers.push_back(int32Of(value[i], at + "[" + std::to_string(i) + "]"));
        } else if (key == "fifoQueueLength") {
            settings.fifoQueueLength = numberOf(value, at);
        } else if (key == "input") {
            if (!value.is_string()) refuse(at, "expected an input source name, got " + shown(value));
            settings.input = parseInputSource(value.get<std::string>(), at);
        } else {
            refuse(at, "unknown key (known: name, module, sampleTime, txMode, buffers, fifoQueueLength, input)");
        }
    }
    return settings;
}

// nlohmann's messages start with their own tag, which tells a person nothing.
std::string parseProblem(const std::string& what) {
    const size_t tagEnd = what.find("] ");
    return tagEnd == std::string::npos ? what : what.substr(tagEnd + 2);
}

}  // namespace

Model parseModel(const std::string& text, const std::string& origin, const std::string& defaultName) {
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& error) {
        refuse(origin, "not valid JSON: " + parseProblem(error.what()));
    }
    if (!document.is_object()) refuse(origin, "expected an object with a \"blocks\" list, got " + shown(document));

    Model model;
    model.name = defaultName;
    for (const auto& [key, value] : document.items()) {
        if (key == "name") {
            model.name = nameOf(value, origin + ": name");
        } else if (key != "blocks") {
            refuse(origin + ": " + key, "unknown key (known: name, blocks)");
        }
    }
    if (!document.contains("blocks")) refuse(origin, "no \"blocks\" list");
    const Json& blocks = document["blocks"];
    if (!blocks.is_array()) refuse(origin + ": blocks", "expected a list of blocks, got " + shown(blocks));
    if (blocks.empty()) refuse(origin + ": blocks", "the model has no block");

    std::set<std::string> names;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string where = origin + ": blocks[" + std::to_string(i) + "]";
        BlockSettings settings = blockOf(blocks[i], where);
        if (!names.insert(settings.name).second) refuse(where + ".name", "a second block named \"" + settings.name + "\"");
        model.blocks.push_back(std::move(settings));
    }
    return model;
}

Model loadModelFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw InputError("model file " + path + ": no such file");
    if (std::filesystem::is_directory(status)) throw InputError("model file " + path + ": is a directory");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) throw InputError("model file " + path + ": cannot be read");
    return parseModel(text.str(), path, std::filesystem::path(path).stem().string());
}

}  // namespace blockhost
