// Model files are checked whole before any block runs: a bad entry late in
// the file must not leave a half-run model behind.
#include "model_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace blockhost {

namespace {

using Json = nlohmann::json;

constexpr size_t SHOWN_VALUE_LENGTH = 40;  // longest offending value quoted in a message

// JSON text escapes every control character but a delete.
std::string shown(const Json& value) {
    std::string text = value.dump();
    if (text.size() > SHOWN_VALUE_LENGTH) text = text.substr(0, SHOWN_VALUE_LENGTH) + "...";
    return printableText(text);
}

[[noreturn]] void refuse(const std::string& where, const std::string& problem) {
    throw InputError(where + ": " + problem);
}

// nlohmann's messages start with their own tag, which tells a person nothing.
std::string parseProblem(const std::string& what) {
    const size_t tagEnd = what.find("] ");
    return tagEnd == std::string::npos ? what : what.substr(tagEnd + 2);
}

// Builds the document from the parser's events, refusing as it goes what
// the library would take silently or fail on later: a key given twice in
// one object (the last would win), nesting past MODEL_FILE_MAX_NESTING
// (every later walk of the value, quoting it in a message too, recurses)
// and a number no double holds. Each refusal names the entry, as the checks
// after parsing do. The parser itself keeps its nesting on the heap.
class ModelReader : public nlohmann::json_sax<Json> {
public:
    explicit ModelReader(const std::string& origin) : origin_(origin) {}

    Json& document() { return document_; }

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; }  // JSON text holds none

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        Level& level = levels_.back();
        level.key = key;
        if (level.value->contains(key)) {
            refuse(where(), "a second \"" + printableText(key) + "\" (each key is given once)");
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string& lastToken, const Json::exception& error) override {
        // 406: the lexer read a number that is out of the range of a double.
        if (error.id == 406) refuse(where(), lastToken + " is out of the range of a double");
        // The parser writes the C0 controls of the text it quotes as <U+000A>, but not a delete.
        refuse(origin_, "not valid JSON: " + printableText(parseProblem(error.what())));
    }

private:
    // An object or a list being read: where its values go, and for an
    // object the key of the value that comes next.
    struct Level {
        Json* value;
        std::string key;
    };

    // The entry the next value is for, as the messages name it:
    // "blocks[0].sampleTime[1]", prefixed by the file.
    std::string where() const {
        std::string path;
        for (size_t i = 0; i < levels_.size(); ++i) {
            const Level& level = levels_[i];
            if (level.value->is_object()) {
                path += (path.empty() ? "" : ".") + printableText(level.key);
            } else {
                // Every level above the last holds the one being read as its last element.
                const size_t count = level.value->size();
                path += "[" + std::to_string(i + 1 < levels_.size() ? count - 1 : count) + "]";
            }
        }
        return path.empty() ? origin_ : origin_ + ": " + path;
    }

    // A value is placed where the innermost level wants it; the answer is
    // where it now lives.
    Json* place(Json&& value) {
        if (levels_.empty()) {
            document_ = std::move(value);
            return &document_;
        }
        Level& level = levels_.back();
        if (level.value->is_object()) {
            Json& slot = (*level.value)[level.key];
            slot = std::move(value);
            return &slot;
        }
        level.value->push_back(std::move(value));
        return &level.value->back();
    }

    bool put(Json&& value) {
        place(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        if (levels_.size() >= MODEL_FILE_MAX_NESTING) {
            refuse(where(), "nested more than " + std::to_string(MODEL_FILE_MAX_NESTING) + " levels deep");
        }
        // The parent is not written again until this level closes, so the
        // pointer stays good.
        Json* value = place(std::move(container));
        levels_.push_back(Level{value, ""});
        return true;
    }

    bool close() {
        levels_.pop_back();
        return true;
    }

    const std::string& origin_;
    Json document_;
    std::vector<Level> levels_;
};

Json parseDocument(const std::string& text, const std::string& origin) {
    ModelReader reader(origin);
    if (!Json::sax_parse(text, &reader)) refuse(origin, "not valid JSON");
    return std::move(reader.document());
}

// Why a name cannot name a model or a block record, or nothing when it can.
// The record quotes the name inside its own structure.
const char* nameProblem(const std::string& name) {
    if (name.empty()) return "a name may not be empty";
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a name may not hold control characters";
    }
    return nullptr;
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
    if (const char* problem = nameProblem(name)) refuse(where, problem);
    return name;
}

BlockSettings blockOf(const Json& entry, const std::string& where) {
    if (!entry.is_object()) refuse(where, "expected an object describing a block, got " + shown(entry));
    if (!entry.contains("name")) refuse(where, "the block has no \"name\"");
    BlockSettings settings;
    for (const auto& [key, value] : entry.items()) {
        const std::string at = where + "." + printableText(key);
        if (key == "name") {
            settings.name = nameOf(value, at);
        } else if (key == "module") {
            settings.module = numberOf(value, at);
        } else if (key == "sampleTime") {
            // One number, or a list: the block decides which counts it takes.
            settings.sampleTime.clear();
            if (value.is_array()) {
                for (size_t i = 0; i < value.size(); ++i)
                    settings.sampleTime.push_back(numberOf(value[i], at + "[" + std::to_string(i) + "]"));
            } else {
                settings.sampleTime.push_back(numberOf(value, at));
            }
        } else if (key == "txMode") {
            settings.txMode = numberOf(value, at);
        } else if (key == "buffers") {
            if (!value.is_array()) refuse(at, "expected a list of 32-bit integers, got " + shown(value));
            settings.buffers.clear();
            for (size_t i = 0; i < value.size(); ++i)
                settings.buffers.push_back(int32Of(value[i], at + "[" + std::to_string(i) + "]"));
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

}  // namespace

Model parseModel(const std::string& text, const std::string& origin, const std::string& defaultName) {
    const Json document = parseDocument(text, origin);
    if (!document.is_object()) refuse(origin, "expected an object with a \"blocks\" list, got " + shown(document));

    Model model;
    model.name = defaultName;
    if (!document.contains("name")) {
        if (const char* problem = nameProblem(defaultName)) {
            refuse(origin, std::string("a model without a \"name\" is named after its file, and ") + problem);
        }
    }
    for (const auto& [key, value] : document.items()) {
        if (key == "name") {
            model.name = nameOf(value, origin + ": name");
        } else if (key != "blocks") {
            refuse(origin + ": " + printableText(key), "unknown key (known: name, blocks)");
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
        if (!names.insert(settings.name).second)
            refuse(where + ".name", "a second block named \"" + settings.name + "\"");
        model.blocks.push_back(std::move(settings));
    }
    return model;
}

// At most one byte past the bound is read, so that a file without end
// (/dev/zero) is refused as soon as it is too large.
Model loadModelFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw InputError("model file " + path + ": no such file");
    if (std::filesystem::is_directory(status)) throw InputError("model file " + path + ": is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("model file " + path + ": cannot be read");
    std::string text;
    char chunk[65536];
    while (in && text.size() <= MODEL_FILE_BOUND) {
        const size_t wanted = std::min(sizeof chunk, MODEL_FILE_BOUND + 1 - text.size());
        in.read(chunk, static_cast<std::streamsize>(wanted));
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw InputError("model file " + path + ": cannot be read");
    if (text.size() > MODEL_FILE_BOUND) {
        throw InputError("model file " + path + ": larger than " + std::string(MODEL_FILE_BOUND_TEXT) +
                         ", the most a model file may hold");
    }
    return parseModel(text, path, std::filesystem::path(path).stem().string());
}

}  // namespace blockhost
