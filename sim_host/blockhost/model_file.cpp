// The model reader, the model file's refusals, and the descriptor that
// standard input is read through.
#include "model_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <set>
#include <span>
#include <sstream>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json_reader.h"
#include "platform.h"
#include "suggest.h"
#include "value_text.h"

namespace blockhost {

namespace {

using Kind = JsonReader::Kind;

constexpr std::string_view BLOCK_KEYS[] = {"name",    "module",          "sampleTime", "txMode",
                                           "buffers", "fifoQueueLength", "input"};
enum BlockKey { NAME, MODULE, SAMPLE_TIME, TX_MODE, BUFFERS, FIFO_QUEUE_LENGTH, INPUT };
constexpr std::string_view MODEL_KEYS[] = {"name", "blocks"};
enum ModelKey { MODEL_NAME, MODEL_BLOCKS };

// A key is told apart by its length, and by its first letter where two
// share a length; then it is compared whole with the one it can be. On the
// scale benchmark's model that is 168 instructions per block fewer than a
// search of BLOCK_KEYS (scripts/callgrind.sh).
constexpr int blockKeyIndex(std::string_view key) {
    BlockKey candidate = NAME;
    switch (key.size()) {
    case 4: candidate = NAME; break;
    case 5: candidate = INPUT; break;
    case 6: candidate = key[0] == 'm' ? MODULE : TX_MODE; break;
    case 7: candidate = BUFFERS; break;
    case 10: candidate = SAMPLE_TIME; break;
    case 15: candidate = FIFO_QUEUE_LENGTH; break;
    default: return -1;
    }
    return key == BLOCK_KEYS[candidate] ? candidate : -1;
}

constexpr bool everyBlockKeyTold() {
    for (size_t i = 0; i < std::size(BLOCK_KEYS); ++i) {
        if (blockKeyIndex(BLOCK_KEYS[i]) != static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(everyBlockKeyTold(), "blockKeyIndex finds each of BLOCK_KEYS");

int modelKeyIndex(std::string_view key) {
    const auto* found = std::find(std::begin(MODEL_KEYS), std::end(MODEL_KEYS), key);
    return found != std::end(MODEL_KEYS) ? static_cast<int>(found - std::begin(MODEL_KEYS)) : -1;
}

// The keys an object has given so far, to tell one given twice: a known key
// by its bit, any other by name.
struct KeysGiven {
    unsigned known = 0;                         // bit k: the known key of index k was given
    std::set<std::string, std::less<>> others;  // the other keys given

    // Whether the key, of index index among the known ones (-1: none of
    // them), was given before; it counts as given from now on.
    bool again(int index, std::string_view key) {
        if (index < 0) return !others.emplace(key).second;
        const bool before = has(index);
        known |= 1u << index;
        return before;
    }
    bool has(int index) const { return (known & (1u << index)) != 0; }
};

// A list longer than this many numbers is kept as it was read, room and all.
constexpr size_t HANDED_OVER_LIST = 1024;

// A block before its keys are read: the defaults but for the lists, which
// a block that leaves them out takes after, so that a list the file gives
// costs one allocation.
const BlockSettings& listlessDefaults() {
    static const BlockSettings listless = [] {
        BlockSettings settings;
        settings.sampleTime = std::vector<double>();
        settings.buffers = std::vector<double>();
        return settings;
    }();
    return listless;
}

std::string secondKeyMessage(std::string_view key) {
    return "a second " + quotedForMessage(key) + " (each key is given once)";
}

// "unknown key (known: name, blocks)", and the nearest of keys.
std::string unknownKeyMessage(std::string_view key, std::span<const std::string_view> keys) {
    std::string known;
    for (const std::string_view each : keys) known += (known.empty() ? "" : ", ") + std::string(each);
    return "unknown key (known: " + known + ")" + didYouMean(key, keys);
}

// The entry being read, as messages name it: "blocks[0].sampleTime[1]".
// Segments keep their strings when popped, so that a path of short keys is
// built again without allocating; a key the model knows is not copied at
// all (on the scale benchmark's model, copying them too cost 544
// instructions per block, BLOCKHOST_ONLY=1 scripts/callgrind.sh). The path
// is written out only for a message.
class EntryPath {
public:
    // A key that lives as long as the reading (one of the model's own).
    void pushKnownKey(std::string_view key) {
        Segment& segment = grown();
        segment.isKey = true;
        segment.known = key;
    }
    void pushKey(std::string_view key) {
        Segment& segment = grown();
        segment.isKey = true;
        segment.key = key;
        segment.known = {};
    }
    void pushIndex(size_t index) {
        Segment& segment = grown();
        segment.isKey = false;
        segment.index = index;
    }
    void pop() { --depth_; }

    std::string text() const {
        std::string path;
        for (size_t i = 0; i < depth_; ++i) {
            const Segment& segment = segments_[i];
            if (segment.isKey) {
                const std::string_view key = segment.known.empty() ? std::string_view(segment.key) : segment.known;
                path += (path.empty() ? "" : ".") + printableText(key, SHOWN_TEXT_LENGTH);
            } else {
                path += "[" + std::to_string(segment.index) + "]";
            }
        }
        return path;
    }

private:
    struct Segment {
        bool isKey = false;      // an object's member, else a list's element
        std::string_view known;  // the member's key when it is one of the model's own; else empty
        std::string key;         // else the member's key, copied
        size_t index = 0;        // the element's index
    };

    Segment& grown() {
        if (segments_.size() == depth_) segments_.emplace_back();
        return segments_[depth_++];
    }

    std::vector<Segment> segments_;
    size_t depth_ = 0;
};

// A value as a message quotes it: as written, without the white space
// between its parts, shown by the one rule (printableText).
class ShownValue {
public:
    // Kept no longer than the rule shows, and a character more to tell that it is cut.
    void add(std::string_view part) {
        const size_t room = SHOWN_TEXT_LENGTH + 4 > text_.size() ? SHOWN_TEXT_LENGTH + 4 - text_.size() : 0;
        text_.append(part.substr(0, room));
    }
    std::string text() const { return printableText(text_, SHOWN_TEXT_LENGTH); }

private:
    std::string text_;
};

std::string outOfRangeMessage(std::string_view number) {
    return printableText(number, SHOWN_TEXT_LENGTH) + " is out of the range of a double";
}

constexpr const char* CANNOT_READ_FILE = "cannot read the model file";
constexpr const char* CANNOT_READ_INPUT = "cannot read standard input";

class ModelReader {
public:
    ModelReader(std::istream& in, const std::string& origin, const std::string& defaultName, size_t bound)
        : json_(in, bound, MODEL_FILE_MAX_NESTING), origin_(origin), defaultName_(defaultName), bound_(bound) {}

    Model read() {
        try {
            readDocument();
        } catch (const JsonReader::Stop& stop) {
            Diagnostic diagnostic = at(stop.code, stop.at, stop.message);
            if (stop.code == DiagnosticCode::TooLarge) {
                diagnostic.message = "larger than " + sizeText(bound_) +
                                     ", the most a model file may hold (see --max-model-size)";
            } else if (stop.code == DiagnosticCode::Unreadable) {
                diagnostic.message = std::string(origin_ == STANDARD_INPUT_NAME ? CANNOT_READ_INPUT
                                                                                : CANNOT_READ_FILE) +
                                     ": " + stop.message;
            }
            // Only nesting has an entry: the others are about the text, not a value.
            if (stop.code != DiagnosticCode::TooDeep) diagnostic.entry.clear();
            errors_.add(std::move(diagnostic));
        }
        if (!errors_.empty()) throw InputErrors(std::move(errors_), std::move(warnings_));
        model_.warnings = std::move(warnings_);
        return std::move(model_);
    }

private:
    // A diagnostic about the entry being read.
    Diagnostic at(DiagnosticCode code, TextPosition position, std::string message) const {
        return Diagnostic{.code = code,
                          .message = std::move(message),
                          .file = origin_,
                          .entry = path_.text(),
                          .line = position.line,
                          .column = position.column};
    }

    void note(DiagnosticCode code, TextPosition position, std::string message) {
        errors_.add(at(code, position, std::move(message)));
    }

    void noteWrongKind(TextPosition position, const char* expected) {
        ShownValue shown;
        readAny(&shown);
        note(DiagnosticCode::WrongKind, position, std::string("expected ") + expected + ", got " + shown.text());
    }

    // Whether the next value is of kind, at is where it starts; else it is
    // noted as not what was expected, and read past.
    bool nextIs(Kind kind, const char* expected, TextPosition& at) {
        const bool is = json_.next() == kind;
        at = json_.position();
        if (!is) noteWrongKind(at, expected);
        return is;
    }

    // Any value, its own problems noted: keys given twice and numbers beyond
    // a double, at any depth. shown, when given, gets the value as written.
    void readAny(ShownValue* shown) {
        const Kind kind = json_.next();
        const TextPosition position = json_.position();
        std::string* written = shown != nullptr ? &written_ : nullptr;
        switch (kind) {
        case Kind::Object: {
            json_.beginObject();
            if (shown) shown->add("{");
            KeysGiven keys;
            TextPosition keyAt;
            for (size_t i = 0; json_.nextMember(key_, keyAt, written); ++i) {
                if (shown) {
                    shown->add(i == 0 ? "" : ",");
                    shown->add(written_);
                    shown->add(":");
                }
                path_.pushKey(key_);
                if (keys.again(-1, key_)) note(DiagnosticCode::DuplicateKey, keyAt, secondKeyMessage(key_));
                readAny(shown);
                path_.pop();
            }
            if (shown) shown->add("}");
            break;
        }
        case Kind::Array: {
            json_.beginArray();
            if (shown) shown->add("[");
            for (size_t i = 0; json_.nextElement(); ++i) {
                if (shown && i > 0) shown->add(",");
                path_.pushIndex(i);
                readAny(shown);
                path_.pop();
            }
            if (shown) shown->add("]");
            break;
        }
        case Kind::String:
            json_.readString(written);
            if (shown) shown->add(written_);
            break;
        case Kind::Number: {
            const std::string_view token = json_.readNumber();
            if (shown) shown->add(token);
            double value = 0;
            if (readNumberText(token, value) == NumberReading::OutOfRange) {
                note(DiagnosticCode::OutOfDoubleRange, position, outOfRangeMessage(token));
            }
            break;
        }
        case Kind::Word: {
            const std::string_view word = json_.readWord();
            if (shown) shown->add(word);
            break;
        }
        }
    }

    // The index among keys of the member key just read (known: its index
    // there, or -1), or -1 when it is none of them or was given before in
    // the object: then it is noted, with the nearest of keys, and its value
    // is read past.
    int memberKey(int known, KeysGiven& given, TextPosition at, std::span<const std::string_view> keys) {
        const bool twice = given.again(known, key_);
        if (!twice && known >= 0) return known;
        note(twice ? DiagnosticCode::DuplicateKey : DiagnosticCode::UnknownKey, at,
             twice ? secondKeyMessage(key_) : unknownKeyMessage(key_, keys));
        readAny(nullptr);
        return -1;
    }

    // A number, or a problem noted and false.
    bool readNumber(double& value, TextPosition& position) {
        if (!nextIs(Kind::Number, "a number", position)) return false;
        const std::string_view token = json_.readNumber();
        if (readNumberText(token, value) == NumberReading::Number) return true;
        note(DiagnosticCode::OutOfDoubleRange, position, outOfRangeMessage(token));
        return false;
    }

    // A value the module does not read as given. Each caller asks readAsGiven
    // first, as most values are read as given, so that the warning's name is
    // made only for a warning (289 instructions per block fewer in reading).
    void warnReadDifferently(const std::string& parameter, double value, TextPosition position) {
        if (std::optional<Diagnostic> warning = readDifferentlyWarning(parameter, value)) {
            warnings_.add(at(warning->code, position, std::move(warning->message)));
        }
    }

    // Module, TxMode, FifoQueueLength: numbers the module reads as whole ones.
    void readWholeNumberParameter(double& field, const char* parameter) {
        double value = 0;
        TextPosition position;
        if (!readNumber(value, position)) return;
        field = value;
        if (!readAsGiven(value)) warnReadDifferently(parameter, value, position);
    }

    // A list is read into numbers_, whose room serves every block, and is
    // then kept at its exact size; a long one is handed over as it was read,
    // so that no list is ever held twice.
    void keepNumbers(std::vector<double>& list) {
        if (numbers_.size() > HANDED_OVER_LIST) {
            list = std::move(numbers_);
            numbers_ = std::vector<double>();
        } else {
            list.assign(numbers_.begin(), numbers_.end());
            numbers_.clear();
        }
    }

    // The numbers of the list that is next into numbers_; wholeNumbers: the
    // parameter whose elements the module reads as whole numbers, or null.
    void readListNumbers(const char* wholeNumbers) {
        json_.beginArray();
        double value = 0;
        TextPosition position;
        for (size_t i = 0; json_.nextElement(); ++i) {
            path_.pushIndex(i);
            if (readNumber(value, position)) {
                numbers_.push_back(value);
                if (wholeNumbers != nullptr && !readAsGiven(value)) {
                    warnReadDifferently(wholeNumbers + ("[" + std::to_string(i) + "]"), value, position);
                }
            }
            path_.pop();
        }
    }

    // One number, or a list: the block decides which counts it takes.
    void readSampleTime(std::vector<double>& sampleTime) {
        if (json_.next() == Kind::Array) {
            readListNumbers(nullptr);
        } else {
            double value = 0;
            TextPosition position;
            if (readNumber(value, position)) numbers_.push_back(value);
        }
        keepNumbers(sampleTime);
    }

    void readBuffers(std::vector<double>& buffers) {
        TextPosition position;
        if (!nextIs(Kind::Array, "a list of numbers", position)) return;
        readListNumbers("Buffers");
        keepNumbers(buffers);
    }

    void readInput(InputSource& input) {
        TextPosition position;
        if (!nextIs(Kind::String, "an input source name", position)) return;
        const std::string_view text = json_.readString();
        if (const std::optional<InputSource> source = inputSourceNamed(text)) {
            input = *source;
        } else {
            note(DiagnosticCode::UnknownInputSource, position, unknownInputSourceMessage(text));
        }
    }

    // A model's or a block's name, or a problem noted and false.
    bool readName(std::string& name, TextPosition& position) {
        if (!nextIs(Kind::String, "a text", position)) return false;
        const std::string_view text = json_.readString();
        if (const std::optional<Diagnostic> problem = nameProblem(text)) {
            note(problem->code, position, problem->message);
            return false;
        }
        name = text;
        return true;
    }

    void readBlock() {
        TextPosition start;
        if (!nextIs(Kind::Object, "an object describing a block", start)) return;
        json_.beginObject();
        BlockSettings& settings = model_.blocks.emplace_back(listlessDefaults());
        KeysGiven given;
        bool named = false;
        TextPosition nameAt;
        TextPosition keyAt;
        while (json_.nextMember(key_, keyAt, nullptr)) {
            const int known = blockKeyIndex(key_);
            if (known >= 0) {
                path_.pushKnownKey(BLOCK_KEYS[known]);
            } else {
                path_.pushKey(key_);
            }
            switch (memberKey(known, given, keyAt, BLOCK_KEYS)) {
            case NAME: named = readName(settings.name, nameAt); break;
            case MODULE: readWholeNumberParameter(settings.module, "Module"); break;
            case SAMPLE_TIME: readSampleTime(settings.sampleTime); break;
            case TX_MODE: readWholeNumberParameter(settings.txMode, "TxMode"); break;
            case BUFFERS: readBuffers(settings.buffers); break;
            case FIFO_QUEUE_LENGTH: readWholeNumberParameter(settings.fifoQueueLength, "FifoQueueLength"); break;
            case INPUT: readInput(settings.input); break;
            default: break;  // noted and read past
            }
            path_.pop();
        }
        if (!given.has(NAME)) note(DiagnosticCode::BlockWithoutName, start, "the block has no \"name\"");
        if (!named) {
            model_.blocks.pop_back();
            return;
        }
        if (!given.has(SAMPLE_TIME)) settings.sampleTime = BlockSettings().sampleTime;
        if (!given.has(BUFFERS)) settings.buffers = BlockSettings().buffers;
        if (!blockNames_.insert(settings.name).second) {
            path_.pushKnownKey(BLOCK_KEYS[NAME]);
            note(DiagnosticCode::DuplicateBlockName, nameAt, "a second block named " + quotedForMessage(settings.name));
            path_.pop();
        }
    }

    void readBlocks() {
        TextPosition start;
        if (!nextIs(Kind::Array, "a list of blocks", start)) return;
        json_.beginArray();
        size_t count = 0;
        for (; json_.nextElement(); ++count) {
            path_.pushIndex(count);
            readBlock();
            path_.pop();
        }
        if (count == 0) note(DiagnosticCode::EmptyBlocks, start, "the model has no block");
    }

    void readDocument() {
        TextPosition start;
        if (!nextIs(Kind::Object, "an object with a \"blocks\" list", start)) {
            json_.end();
            return;
        }
        json_.beginObject();
        KeysGiven given;
        TextPosition keyAt;
        TextPosition nameAt;
        while (json_.nextMember(key_, keyAt, nullptr)) {
            path_.pushKey(key_);
            switch (memberKey(modelKeyIndex(key_), given, keyAt, MODEL_KEYS)) {
            case MODEL_NAME: readName(model_.name, nameAt); break;
            case MODEL_BLOCKS: readBlocks(); break;
            default: break;  // noted and read past
            }
            path_.pop();
        }
        json_.end();
        if (!given.has(MODEL_BLOCKS)) note(DiagnosticCode::NoBlocks, start, "no \"blocks\" list");
        if (!given.has(MODEL_NAME)) {
            model_.name = defaultName_;
            if (const std::optional<Diagnostic> problem = nameProblem(defaultName_)) {
                note(problem->code, TextPosition{},
                     "a model without a \"name\" is named after its file, and " + problem->message);
            }
        }
    }

    JsonReader json_;
    const std::string& origin_;
    const std::string& defaultName_;
    const size_t bound_;
    EntryPath path_;
    DiagnosticList errors_;
    DiagnosticList warnings_;
    Model model_;
    std::vector<double> numbers_;  // the list being read
    // The names of model_'s blocks, the first block of each: two blocks of
    // one name would be one record entry. The views are into the blocks,
    // which never move. The set's memory is cut from one pool, given back
    // whole with the reader: a model adds a name per block.
    std::pmr::monotonic_buffer_resource namePool_;
    std::pmr::unordered_set<std::string_view> blockNames_{&namePool_};
    std::string_view key_;  // the member key read last, until json_ is next called
    std::string written_;   // the text read last as written, for a message
};

// Each refusal gives the system's reason, as the record file's does.
[[noreturn]] void refuseFile(DiagnosticCode code, const std::string& path, std::error_code reason) {
    throw InputError(
        Diagnostic{.code = code, .message = std::string(CANNOT_READ_FILE) + ": " + reason.message(), .file = path});
}

// The model file's descriptor, closed with it.
struct OpenFile {
    explicit OpenFile(const std::string& path) : descriptor(openToRead(path)) {}
    ~OpenFile() {
        if (descriptor >= 0) closeFile(descriptor);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    const int descriptor;  // -1 when it could not be opened, with errno
};

}  // namespace

// Each call reads until it has count bytes or the input ends, as sgetn
// promises; a closed descriptor reads nothing, as it did before the
// program opened it again.
std::streamsize DescriptorInput::xsgetn(char* data, std::streamsize count) {
    std::streamsize got = 0;
    while (got < count) {
        if (closed_) throw std::system_error(EBADF, std::generic_category());
        const long read = readSome(descriptor_, data + got, static_cast<size_t>(count - got));
        if (read < 0) throw std::system_error(errno, std::generic_category());
        if (read == 0) break;
        got += read;
    }
    return got;
}

DescriptorInput::int_type DescriptorInput::underflow() {
    if (xsgetn(&byte_, 1) == 0) return traits_type::eof();
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
}

std::string sizeText(size_t bytes) {
    const char* const units[] = {"GiB", "MiB", "KiB"};
    for (size_t i = 0; i < std::size(units); ++i) {
        const size_t unit = size_t{1} << (30 - 10 * i);
        if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + " " + units[i];
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

Model readModel(std::istream& in, const std::string& origin, const std::string& defaultName, size_t bound) {
    return ModelReader(in, origin, defaultName, bound).read();
}

Model parseModel(const std::string& text, const std::string& origin, const std::string& defaultName) {
    std::istringstream in(text);
    return readModel(in, origin, defaultName);
}

Model loadModelFile(const std::string& path, std::istream& standardInput, size_t bound) {
    if (path == STANDARD_INPUT_PATH) {
        return readModel(standardInput, STANDARD_INPUT_NAME, STANDARD_INPUT_MODEL_NAME, bound);
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        refuseFile(DiagnosticCode::NoSuchFile, path, std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (error) refuseFile(DiagnosticCode::Unreadable, path, error);
    if (std::filesystem::is_directory(status)) {
        refuseFile(DiagnosticCode::IsDirectory, path, std::make_error_code(std::errc::is_a_directory));
    }
    const OpenFile file(path);
    if (file.descriptor < 0)
        refuseFile(DiagnosticCode::Unreadable, path, std::error_code(errno, std::generic_category()));
    DescriptorInput buffer(file.descriptor);
    std::istream in(&buffer);
    return readModel(in, path, std::filesystem::path(path).stem().string(), bound);
}

}  // namespace blockhost
