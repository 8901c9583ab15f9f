// blockhost's model command, in process: the fuzzer's bytes are a model
// file, and blockhost's own program (sim_host/blockhost/program.h) reads it
// and runs every block's road on the module file. This process loads that
// file with dlopen at start and keeps it loaded, so that the dlopen of each
// run finds it mapped, its state lives as long as in a host, and libFuzzer
// counts its coverage. Each input runs twice: once writing the record with
// --rtw, once with --json. Half the mutations change the model as JSON
// (LLVMFuzzerCustomMutator below), half its bytes.
//
// Properties:
// - blockhost ends with status 0, 1 or 2: the module is there and the
//   scratch folder takes every write, so 3 and 4 are faults too, and a
//   crash, a hang or memory without bound is caught by libFuzzer;
// - status 2 exactly when the file breaks a rule of model files, judged
//   here from those rules (README, model_file.h) by a reader of our own on
//   nlohmann's plain parser, which blockhost does not use; then nothing is
//   printed on standard output but, with --json, one document with exit
//   status 2 that lists the errors and no block; no record is left, and
//   every line on standard error is a problem naming the file (at most 100
//   errors and 100 warnings, then a count of the rest), without control
//   characters;
// - otherwise standard error holds exactly the warnings the rule of the
//   module's whole numbers gives (truncation toward zero, saturation at the
//   ends of the int32 range) for each Module, TxMode, FifoQueueLength and
//   Buffers element of the file, in file order, each with both values, its
//   entry, and a line and column at which the file's text holds that number;
// - the record file parses with the strict record reader
//   (tests/support/record_reader.h); it holds one model named as the file
//   says, with the block entries of exactly the blocks whose road reached
//   code generation, in the file's order, each named exactly as in the
//   file; the JSON document says the same names and the same status and
//   carries the same record;
// - nothing else is left in the folder: no temporary record file.
//
// The dictionary of model-file words (blockhost_model.dict) is passed to
// libFuzzer from here unless -dict is given, so that scripts/fuzz.sh runs
// this target as it runs the others.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "sim_host/blockhost/program.h"
#include "sim_host/mx_array.h"
#include "tests/support/record_reader.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
// Keys in the file's order, so that warnings can be expected in that order.
using OrderedJson = nlohmann::ordered_json;

const char* const MODULE_FILE = FUZZ_BLOCKHOST_MODULE;
const char* const DICTIONARY = FUZZ_BLOCKHOST_DICTIONARY;
const std::string MODULE_NAME = "halvern_block_zeta";  // the module file's base name, the record's FunctionName

struct Scratch {
    std::string folder;
    std::string model;   // the model file; a model without "name" is named "model" after it
    std::string record;  // where --rtw writes
};

Scratch scratch;
std::unique_ptr<simhost::LoadedModule> heldModule;  // loaded for the whole process

void removeScratch() {
    std::error_code error;
    if (!scratch.folder.empty()) fs::remove_all(scratch.folder, error);
}

// --- The rules of model files, stated again --------------------------------------

// A warning the module's rule for whole numbers gives for a value.
struct ExpectedWarning {
    std::string entry;    // "blocks[0].txMode"
    std::string message;  // "TxMode 3.9 is read as 3"
    double value;         // the number the file gives
};

struct ExpectedModel {
    std::string name;
    std::vector<std::string> blocks;        // block names in the file's order
    std::vector<ExpectedWarning> warnings;  // in the file's order
};

// No control character: C0, delete, or C1 (U+0080 to U+009F, C2 80 to C2 9F in UTF-8).
bool isName(const OrderedJson& value) {
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return false;
        if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return false;
    }
    return true;
}

// The shortest text that reads back as the number.
std::string shortest(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The module reads these numbers as int32: toward zero, saturating at the
// ends of the range (JSON has no NaN).
void expectWarning(const std::string& entry, const std::string& parameter, double value,
                   std::vector<ExpectedWarning>& warnings) {
    double read = std::trunc(value);
    if (value >= 2147483647.0) read = 2147483647.0;
    if (value <= -2147483648.0) read = -2147483648.0;
    if (read == value) return;
    warnings.push_back(ExpectedWarning{
        entry, parameter + " " + shortest(value) + " is read as " + std::to_string(static_cast<int64_t>(read)), value});
}

bool isBlock(const OrderedJson& block, size_t index, std::vector<ExpectedWarning>& warnings) {
    static const std::set<std::string> sources{"standard", "extended", "inherited", "double", "unconnected"};
    if (!block.is_object() || !block.contains("name")) return false;
    const std::string at = "blocks[" + std::to_string(index) + "].";
    for (const auto& [key, value] : block.items()) {
        if (key == "name") {
            if (!isName(value)) return false;
        } else if (key == "module" || key == "txMode" || key == "fifoQueueLength") {
            if (!value.is_number()) return false;
            const std::string parameter = key == "module" ? "Module" : key == "txMode" ? "TxMode" : "FifoQueueLength";
            expectWarning(at + key, parameter, value.get<double>(), warnings);
        } else if (key == "sampleTime") {
            if (value.is_array()) {
                for (const OrderedJson& element : value) {
                    if (!element.is_number()) return false;
                }
            } else if (!value.is_number()) {
                return false;
            }
        } else if (key == "buffers") {
            if (!value.is_array()) return false;
            for (size_t i = 0; i < value.size(); ++i) {
                if (!value[i].is_number()) return false;
                const std::string element = "[" + std::to_string(i) + "]";
                expectWarning(at + key + element, "Buffers" + element, value[i].get<double>(), warnings);
            }
        } else if (key == "input") {
            if (!value.is_string() || sources.count(value.get<std::string>()) == 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The model a file describes, or nothing when blockhost must refuse it.
// nlohmann's parser refuses text that is not JSON, text that is not UTF-8
// and numbers beyond a double; a key given twice is seen as it is parsed,
// since the parsed object keeps only one. A NUL byte is never JSON (not
// white space, and raw in a string no more than any control character), but
// nlohmann takes it as the end of the text, so it is judged here.
std::optional<ExpectedModel> expectedModel(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    bool keyTwice = false;
    std::vector<std::set<std::string>> keys;
    const OrderedJson::parser_callback_t watch = [&](int, OrderedJson::parse_event_t event, OrderedJson& parsed) {
        if (event == OrderedJson::parse_event_t::object_start) keys.emplace_back();
        if (event == OrderedJson::parse_event_t::object_end) keys.pop_back();
        if (event == OrderedJson::parse_event_t::key && !keys.back().insert(parsed.get<std::string>()).second) {
            keyTwice = true;
        }
        return true;
    };
    const OrderedJson document = OrderedJson::parse(text, watch, false);
    if (document.is_discarded() || keyTwice || !document.is_object()) return std::nullopt;

    ExpectedModel model{"model", {}, {}};
    for (const auto& [key, value] : document.items()) {
        if (key == "name") {
            if (!isName(value)) return std::nullopt;
            model.name = value.get<std::string>();
        } else if (key != "blocks") {
            return std::nullopt;
        }
    }
    if (!document.contains("blocks")) return std::nullopt;
    const OrderedJson& blocks = document["blocks"];
    if (!blocks.is_array() || blocks.empty()) return std::nullopt;
    std::set<std::string> names;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (!isBlock(blocks[i], i, model.warnings)) return std::nullopt;
        const std::string name = blocks[i]["name"].get<std::string>();
        if (!names.insert(name).second) return std::nullopt;
        model.blocks.push_back(name);
    }
    return model;
}

// --- Running blockhost -----------------------------------------------------------

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

Run runBlockhost(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"blockhost"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    Run run;
    run.status = blockhost::runBlockhost(static_cast<int>(argv.size() - 1), argv.data(), in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

std::vector<std::string> folderContents() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string shown(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + Json(name).dump();
    return "[" + text + "]";
}

// A member of a JSON object, or null when there is none.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The Name of a block's entry of the record, as its code-generation step
// (the last) holds it: {"block": "Block", "content": [Type, Name, ...]}.
std::optional<std::string> entryBlockName(const Json& road) {
    const Json* steps = member(road, "steps");
    if (steps == nullptr || !steps->is_array() || steps->empty()) return std::nullopt;
    const Json* details = member(steps->back(), "details");
    const Json* entry = details != nullptr ? member(*details, "entry") : nullptr;
    if (entry == nullptr || !entry->is_array() || entry->empty()) return std::nullopt;
    const Json* content = member((*entry)[0], "content");
    if (content == nullptr || !content->is_array()) return std::nullopt;
    for (const Json& item : *content) {
        if (textMember(item, "name") == "Name") return textMember(item, "value");
    }
    return std::nullopt;
}

// A pair read from the record whose value is a quoted text.
bool isText(const record_reader::Line& line, const char* name) {
    return line.kind == record_reader::Line::Kind::Pair && line.name == name &&
           line.value.kind == record_reader::Value::Kind::Text;
}

// The record's model and the names of its block entries, in order. Every
// name the host writes is quoted, so a bare word there is a fault too.
std::vector<std::string> recordBlockNames(const std::string& text, const ExpectedModel& expected) {
    using Kind = record_reader::Line::Kind;
    const record_reader::Record record = record_reader::read(text);
    FUZZ_CHECK(record.ok, record.error + " in\n" + text);
    const std::vector<record_reader::Line>& lines = record.lines;
    FUZZ_CHECK(lines.size() >= 3 && lines.front().kind == Kind::Open && lines.front().name == "Model" &&
                   lines.back().kind == Kind::Close && lines.back().depth == 0,
               "the record is one Model block:\n" + text);
    FUZZ_CHECK(isText(lines[1], "Name"), "the model's first entry is its quoted Name:\n" + text);
    FUZZ_CHECK(
        lines[1].value.text == expected.name,
        "the model's name reads back: " + Json(lines[1].value.text).dump() + " for " + Json(expected.name).dump());
    std::vector<std::string> names;
    // A block's closing line is at depth 1 too, the Model's alone at 0.
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        FUZZ_CHECK(lines[i].depth != 0, "the Model block closes only at the end:\n" + text);
        if (lines[i].depth != 1 || lines[i].kind == Kind::Close) continue;
        FUZZ_CHECK(lines[i].kind == Kind::Open && lines[i].name == "Block",
                   "the model holds only Block entries:\n" + text);
        FUZZ_CHECK(i + 3 < lines.size() && isText(lines[i + 1], "Type") && lines[i + 1].value.text == "S-Function" &&
                       isText(lines[i + 2], "Name") && isText(lines[i + 3], "FunctionName") &&
                       lines[i + 3].value.text == MODULE_NAME,
                   "a block entry starts with its quoted Type, Name and FunctionName:\n" + text);
        names.push_back(lines[i + 2].value.text);
    }
    return names;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

std::string countOf(size_t count, const char* kind) {
    return std::to_string(count) + " " + kind + (count == 1 ? "" : "s");
}

// The line that closes standard error after two problems or more, errors
// and warnings each counted whole (those past the bound too): "blockhost:
// 3 errors, 1 warning; no block ran".
std::optional<std::string> closingCount(size_t errors, size_t warnings, const std::string& end) {
    if (errors + warnings < 2) return std::nullopt;
    std::string line = "blockhost: ";
    if (errors > 0) line += countOf(errors, "error") + (warnings > 0 ? ", " : "");
    if (warnings > 0) line += countOf(warnings, "warning");
    return line + "; " + end;
}

// Where line:column (counting characters from 1, after a byte order mark)
// stands in the text, as a byte offset; npos when the text has no such place.
size_t offsetOf(const std::string& text, size_t line, size_t column) {
    size_t at = startsWith(text, "\xef\xbb\xbf") ? 3 : 0;
    for (size_t l = 1; l < line; ++l) {
        at = text.find('\n', at);
        if (at == std::string::npos) return at;
        ++at;
    }
    for (size_t c = 1; c < column; ++c) {
        if (at >= text.size() || text[at] == '\n') return std::string::npos;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) ++at;
    }
    return at;
}

// The number JSON writes at the offset, read with nlohmann's own reader.
std::optional<double> numberAt(const std::string& text, size_t at) {
    if (at >= text.size()) return std::nullopt;
    size_t end = at;
    while (end < text.size() && std::strchr("0123456789+-.eE", text[end]) != nullptr) ++end;
    const Json number = Json::parse(text.substr(at, end - at), nullptr, false);
    if (number.is_discarded() || !number.is_number()) return std::nullopt;
    return number.get<double>();
}

void checkOneLineEach(const std::string& err) {
    for (const char c : err) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(c == '\n' || (byte >= 0x20 && byte != 0x7f),
                   "the messages hold no control character: " + Json(err).dump());
    }
    FUZZ_CHECK(err.empty() || err.back() == '\n', "each message ends its line: " + Json(err).dump());
}

// Each line a problem of the file, an error or a warning, or the count of
// the rest of one kind.
void checkRefused(const Run& run, const Run& json) {
    const std::string error = "blockhost: " + scratch.model + ":";
    const std::string warning = "blockhost: warning: " + scratch.model + ":";
    FUZZ_CHECK(run.out.empty(), "a refused model file prints no report");
    checkOneLineEach(run.err);
    size_t errors = 0;
    size_t warnings = 0;
    size_t moreErrors = 0;
    size_t moreWarnings = 0;
    std::vector<std::string> lines = linesOf(run.err);
    // The closing count, when there is one, is checked once the rest is counted.
    std::string last;
    if (!lines.empty() && !startsWith(lines.back(), error) && !startsWith(lines.back(), warning) &&
        !startsWith(lines.back(), "blockhost: and ")) {
        last = lines.back();
        lines.pop_back();
    }
    for (const std::string& line : lines) {
        size_t more = 0;
        char kind[16] = {};
        if (startsWith(line, error)) {
            ++errors;
        } else if (startsWith(line, warning)) {
            ++warnings;
        } else if (std::sscanf(line.c_str(), "blockhost: and %zu more %15s", &more, kind) == 2 &&
                   line == "blockhost: and " + std::to_string(more) + " more " + kind) {
            (startsWith(kind, "error") ? moreErrors : moreWarnings) += more;
        } else {
            FUZZ_CHECK(false, "each line names the model file: " + Json(line).dump());
        }
    }
    const std::optional<std::string> count = closingCount(errors + moreErrors, warnings + moreWarnings, "no block ran");
    FUZZ_CHECK(last == count.value_or(""), "standard error closes with the count of its problems: " +
                                               Json(last).dump() + " for " + Json(count.value_or("")).dump());
    FUZZ_CHECK(errors >= 1 && errors <= 100, std::to_string(errors) + " errors: " + Json(run.err).dump());
    FUZZ_CHECK(warnings <= 100, std::to_string(warnings) + " warnings");
    FUZZ_CHECK(json.err == run.err, "--json refuses the file with the same messages");
    // With --json the document holds them, and no road.
    const Json document = Json::parse(json.out, nullptr, false);
    FUZZ_CHECK(!document.is_discarded() && document.is_object(), "--json prints one JSON document: " + json.out);
    const Json* exitStatus = member(document, "exitStatus");
    const Json* listed = member(document, "errors");
    FUZZ_CHECK(exitStatus != nullptr && *exitStatus == 2 && json.status == 2, "the document's exitStatus is 2");
    FUZZ_CHECK(listed != nullptr && listed->is_array() && listed->size() == errors,
               "the document lists the errors standard error names");
    FUZZ_CHECK(member(document, "blocks") == nullptr, "no block of a refused model runs");
    FUZZ_CHECK(folderContents() == std::vector<std::string>{"model.json"},
               "a refused model file leaves no record: " + shown(folderContents()));
}

// Exactly the warnings the rule gives, each where the file holds its number.
// stopped: the blocks whose road stopped, by the document; after the
// warnings comes a line for each of them (up to 100, then how many more),
// with --rtw the note that the record's file was left alone, and the
// closing count.
void checkWarnings(const Run& run, const std::string& text, const ExpectedModel& expected,
                   const std::vector<std::string>& stopped, bool withRecord) {
    checkOneLineEach(run.err);
    std::vector<std::string> lines = linesOf(run.err);
    const std::optional<std::string> count = closingCount(stopped.size(), expected.warnings.size(),
                                                          std::to_string(expected.blocks.size() - stopped.size()) +
                                                              " of " + countOf(expected.blocks.size(), "block") +
                                                              " complete");
    if (count) {
        FUZZ_CHECK(!lines.empty() && lines.back() == *count,
                   "standard error closes with the count " + Json(*count).dump() + ": " + Json(run.err).dump());
        lines.pop_back();
    }
    if (withRecord && !stopped.empty()) {
        FUZZ_CHECK(!lines.empty() && startsWith(lines.back(), "blockhost: --rtw: the record file ") &&
                       lines.back().find(" is left as it was") != std::string::npos,
                   "a stopped model says the record's file is left as it was: " + Json(run.err).dump());
        lines.pop_back();
    }
    const size_t stopsShown = std::min<size_t>(stopped.size(), 100);
    if (stopped.size() > stopsShown) {
        const size_t more = stopped.size() - stopsShown;
        FUZZ_CHECK(!lines.empty() && lines.back() == "blockhost: and " + std::to_string(more) + " more block" +
                                                         (more == 1 ? "" : "s") + " stopped",
                   "the rest of the stopped blocks is counted: " + Json(run.err).dump());
        lines.pop_back();
    }
    FUZZ_CHECK(lines.size() >= stopsShown, "a line for each stopped block: " + Json(run.err).dump());
    for (size_t i = 0; i < stopsShown; ++i) {
        const std::string& line = lines[lines.size() - stopsShown + i];
        FUZZ_CHECK(startsWith(line, "blockhost: block \"") && line.find("\" stopped at ") != std::string::npos,
                   "stopped block " + std::to_string(i) + " is named: " + Json(line).dump());
    }
    lines.resize(lines.size() - stopsShown);
    const size_t shownCount = std::min<size_t>(expected.warnings.size(), 100);
    const size_t more = expected.warnings.size() - shownCount;
    FUZZ_CHECK(lines.size() == shownCount + (more > 0 ? 1 : 0), std::to_string(lines.size()) + " lines for " +
                                                                    std::to_string(expected.warnings.size()) +
                                                                    " warnings: " + Json(run.err).dump());
    const std::string start = "blockhost: warning: " + scratch.model + ":";
    for (size_t i = 0; i < shownCount; ++i) {
        const ExpectedWarning& warning = expected.warnings[i];
        const std::string& line = lines[i];
        const std::string tail = ": " + warning.entry + ": " + warning.message;
        FUZZ_CHECK(
            startsWith(line, start) && line.size() > start.size() + tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0,
            "warning " + std::to_string(i) + " is " + Json(start + "L:C" + tail).dump() + ": " + Json(line).dump());
        size_t lineNumber = 0;
        size_t column = 0;
        const std::string place = line.substr(start.size(), line.size() - tail.size() - start.size());
        FUZZ_CHECK(std::sscanf(place.c_str(), "%zu:%zu", &lineNumber, &column) == 2 &&
                       place == std::to_string(lineNumber) + ":" + std::to_string(column),
                   "a warning has a line and a column: " + Json(line).dump());
        const std::optional<double> number = numberAt(text, offsetOf(text, lineNumber, column));
        FUZZ_CHECK(number && *number == warning.value,
                   "the file holds " + shortest(warning.value) + " at " + place + ": " + Json(line).dump());
    }
    if (more > 0) {
        FUZZ_CHECK(lines.back() == "blockhost: and " + std::to_string(more) + " more warning" + (more == 1 ? "" : "s"),
                   "the rest of the warnings is counted: " + Json(lines.back()).dump());
    }
}

void checkRoad(const Run& run, const Run& json, const std::string& text, const ExpectedModel& expected) {
    const Json document = Json::parse(json.out, nullptr, false);
    FUZZ_CHECK(!document.is_discarded() && document.is_object(), "--json prints one JSON document: " + json.out);
    const Json* exitStatus = member(document, "exitStatus");
    FUZZ_CHECK(exitStatus != nullptr && *exitStatus == json.status, "the document's exitStatus is the status");
    const std::optional<std::string> modelName = textMember(document, "model");
    FUZZ_CHECK(modelName == expected.name, "the document names the model: " + Json(modelName.value_or("")).dump() +
                                               " for " + Json(expected.name).dump());
    FUZZ_CHECK(member(document, "record") == nullptr, "the record is stated once, beside each block");
    const Json* blocks = member(document, "blocks");
    FUZZ_CHECK(blocks != nullptr && blocks->is_array() && blocks->size() == expected.blocks.size(),
               "the document has every block");

    // A block's entry is written when its road reaches code generation,
    // whether or not mdlRTW then fails.
    std::vector<std::string> reached;
    std::vector<std::string> stopped;
    bool complete = true;
    for (size_t i = 0; i < blocks->size(); ++i) {
        const Json& entry = (*blocks)[i];
        const Json* block = member(entry, "block");
        const std::optional<std::string> name = block != nullptr ? textMember(*block, "name") : std::nullopt;
        FUZZ_CHECK(name == expected.blocks[i], "block " + std::to_string(i) + " is named " +
                                                   Json(name.value_or("")).dump() + " for " +
                                                   Json(expected.blocks[i]).dump());
        const Json* stoppedAt = member(entry, "stoppedAt");
        FUZZ_CHECK(stoppedAt != nullptr && (stoppedAt->is_null() || stoppedAt->is_string()),
                   "each block says where its road stopped");
        if (!stoppedAt->is_null()) {
            complete = false;
            stopped.push_back(*name);
        }
        if (stoppedAt->is_null() || *stoppedAt == "codeGeneration") {
            reached.push_back(*name);
            FUZZ_CHECK(entryBlockName(entry) == name, "the block's record entry, with its code generation, names it");
        }
    }
    FUZZ_CHECK(run.status == (complete ? 0 : 1), "status " + std::to_string(run.status) + " for " +
                                                     (complete ? "a complete road" : "a road that stopped"));
    checkWarnings(run, text, expected, stopped, true);
    checkWarnings(json, text, expected, stopped, false);
    // The record's file is written only when every block completed.
    if (!complete) {
        FUZZ_CHECK(folderContents() == std::vector<std::string>{"model.json"},
                   "a stopped model writes no record file: " + shown(folderContents()));
        return;
    }
    FUZZ_CHECK(folderContents() == (std::vector<std::string>{"model.json", "record.rtw"}),
               "the record file is written, and nothing beside it: " + shown(folderContents()));
    const std::vector<std::string> recorded = recordBlockNames(readFile(scratch.record), expected);
    FUZZ_CHECK(recorded == reached,
               "the record's blocks " + shown(recorded) + " are those that reached code generation " + shown(reached));
    std::error_code error;
    fs::remove(scratch.record, error);
}

// --- Mutations of the model as JSON ----------------------------------------------
// Bytes changed at random make text that is no JSON nearly every time, and
// such inputs only ever meet the parser. Half the mutations therefore parse
// the input and change the model itself: a text (a name, an input source)
// to a hostile one or to its bytes mutated, a number to one at an edge, a
// key to one that is none of the model's or holds control characters, a
// block added, copied or dropped; the model is then written back as JSON,
// compact or indented, with or without its non-ASCII text escaped.

const char* const HOSTILE_TEXTS[] = {
    "",
    "tx",
    "a\nb",
    "tab\there",
    "\r",
    "\x1b[2J",
    "del\x7f",
    "\x01",
    "caf\xc3\xa9",
    "\xf0\x9f\x98\x80",
    "\xc2\x85",
    "m\xc2\x9b\x33\x31m",
    "\xc2\xa0",
    "\xe2\x80\xa8",
    "\"",
    "\\",
    "\\\"",
    "}",
    "{",
    "Name  \"x\"",
    "  ",
    "standard",
    "extended",
    "inherited",
    "double",
    "unconnected",
    "Standard",
    "name",
    "blocks",
};
const double EDGE_NUMBERS[] = {0.0,          -0.0,          1.0,           2.0,           3.0,          4.0,
                               -1.0,         3.7,           3.9,           -3.9,          0.5,          -0.5,
                               0.01,         1e308,         -1e308,        5e-324,        2147483647.0, 2147483647.5,
                               2147483648.0, -2147483648.0, -2147483648.5, -2147483649.0, 4294967296.0, 1e15};
const char* const BLOCK_KEYS[] = {"name", "module", "sampleTime", "txMode", "buffers", "fifoQueueLength", "input"};

template <typename T, size_t N>
const T& pick(const T (&table)[N], std::minstd_rand& random) {
    return table[random() % N];
}

// Every value of the document, its containers too, to a bounded depth.
void collect(Json& value, std::vector<Json*>& values, int depth) {
    values.push_back(&value);
    if (depth == 0 || !value.is_structured()) return;
    for (Json& element : value) collect(element, values, depth - 1);
}

Json edgeValue(std::minstd_rand& random) {
    switch (random() % 4) {
    case 0: return pick(EDGE_NUMBERS, random);
    case 1: return static_cast<int64_t>(random() % 7) - 2;
    case 2: return Json::array({pick(EDGE_NUMBERS, random), static_cast<int64_t>(random() % 4)});
    default: return pick(HOSTILE_TEXTS, random);
    }
}

std::string mutatedText(const std::string& text, std::minstd_rand& random) {
    if (random() % 2 == 0) return pick(HOSTILE_TEXTS, random);
    std::string bytes = text;
    const size_t size = bytes.size();
    bytes.resize(size + 8);
    bytes.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(bytes.data()), size, bytes.size()));
    return bytes;
}

void mutateModel(Json& document, std::minstd_rand& random) {
    std::vector<Json*> values;
    collect(document, values, 6);
    Json& value = *values[random() % values.size()];
    if (value.is_string()) {
        value = mutatedText(value.get<std::string>(), random);
    } else if (value.is_number() || value.is_boolean() || value.is_null()) {
        value = edgeValue(random);
    } else if (value.is_array() && !value.empty() && random() % 2 == 0) {
        const size_t at = random() % value.size();
        if (random() % 2 == 0) {
            value.erase(at);
        } else {
            Json copy = value[at];
            if (copy.is_object() && copy.contains("name") && copy["name"].is_string()) {
                copy["name"] = copy["name"].get<std::string>() + std::to_string(random() % 10);
            }
            value.push_back(std::move(copy));
        }
    } else if (value.is_array()) {
        value.push_back(random() % 2 == 0 ? Json{{"name", mutatedText("b", random)}} : edgeValue(random));
    } else if (value.is_object() && !value.empty() && random() % 3 == 0) {
        // A key renamed: to a hostile text or a known key.
        auto it = value.begin();
        std::advance(it, static_cast<long>(random() % value.size()));
        Json moved = it.value();
        const std::string key = random() % 2 == 0 ? std::string(pick(BLOCK_KEYS, random))
                                                  : mutatedText(it.key(), random);
        value.erase(it);
        value[key] = std::move(moved);
    } else if (value.is_object()) {
        value[pick(BLOCK_KEYS, random)] = edgeValue(random);
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    Json document = Json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return LLVMFuzzerMutate(data, size, maxSize);
    const int mutations = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < mutations; ++i) mutateModel(document, random);
    const std::string text = document.dump(random() % 2 == 0 ? -1 : 2, ' ', random() % 4 == 0,
                                           Json::error_handler_t::replace);
    if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char folder[] = "/tmp/fuzz_blockhost_model.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("fuzz_blockhost_model: cannot make a scratch folder");
        std::abort();
    }
    scratch = Scratch{folder, std::string(folder) + "/model.json", std::string(folder) + "/record.rtw"};
    std::atexit(removeScratch);

    std::string error;
    heldModule = simhost::LoadedModule::open(MODULE_FILE, error);
    if (!heldModule) {
        std::fprintf(stderr, "fuzz_blockhost_model: cannot load %s: %s\n", MODULE_FILE, error.c_str());
        std::abort();
    }

    // libFuzzer reads its flags after this call.
    static std::vector<char*> args(*argv, *argv + *argc);
    static std::string dictionary = std::string("-dict=") + DICTIONARY;
    bool given = false;
    for (char* arg : args) given = given || std::strncmp(arg, "-dict=", 6) == 0;
    if (!given) {
        args.push_back(dictionary.data());
        *argc = static_cast<int>(args.size());
        args.push_back(nullptr);
        *argv = args.data();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(scratch.model, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        FUZZ_CHECK(file.flush(), "the model file is written");
    }
    const Run run = runBlockhost({"model", scratch.model, "--module-file", MODULE_FILE, "--rtw", scratch.record});
    FUZZ_CHECK(run.status == 0 || run.status == 1 || run.status == 2,
               "exit status " + std::to_string(run.status) + ": " + run.err);
    // The record file is looked at before the second run, which writes none.
    const std::vector<std::string> afterFirst = folderContents();
    const Run json = runBlockhost({"model", scratch.model, "--module-file", MODULE_FILE, "--json"});
    FUZZ_CHECK(json.status == run.status,
               "--json ends with status " + std::to_string(json.status) + ", not " + std::to_string(run.status));
    FUZZ_CHECK(folderContents() == afterFirst, "--json without --rtw writes no file");

    const std::optional<ExpectedModel> expected = expectedModel(text);
    FUZZ_CHECK((run.status == 2) == !expected.has_value(),
               "status " + std::to_string(run.status) + " for a model file that " +
                   (expected ? "keeps the rules" : "breaks a rule") + ": " + run.err);
    if (expected) {
        checkRoad(run, json, text, *expected);
    } else {
        checkRefused(run, json);
    }
    return 0;
}
