#include "report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <span>
#include <sstream>

#include "sizes_words.h"
#include "value_text.h"

namespace blockhost {

namespace {

// Sets a step's details deeper than the step's own line, which TextReporter::stepDone indents by
// two blanks.
constexpr std::string_view DETAIL_INDENT = "      ";

// Each step the road takes, in StepKind's order: its title for a person,
// its name in the document, and what the host called.
struct StepWords {
    std::string_view title;
    JsonKey name;
    JsonKey call;
};
constexpr StepWords STEPS[] = {
    {"registration", "registration", "mexFunction registration call, flag 0"},
    {"input data type", "negotiation", "mdlSetInputPortDataType slot"},
    {"default data type", "defaultType", "methods2 mdlSetDefaultPortDataTypes slot"},
    {"sample time", "sampleTime", "mdlInitializeSampleTimes slot"},
    {"simulation step", "outputs", "mdlOutputs slot"},
    {"termination", "terminate", "mdlTerminate slot"},
    {"code generation", "codeGeneration", "mdlRTW slot"},
};
static_assert(std::size(STEPS) == static_cast<size_t>(StepKind::CodeGeneration) + 1);

const StepWords& words(StepKind kind) {
    return STEPS[static_cast<size_t>(kind)];
}

// The registry's action on a name, in TypeAction's order: its words for a
// person, before the id where there is one, and its name in the document.
struct TypeActionWords {
    std::string_view text;
    JsonKey name;
};
constexpr TypeActionWords TYPE_ACTIONS[] = {
    {"found in the registry as id ", "found"},
    {"registered as id ", "registered"},
    {"registration refused by the registry", "refused"},
    {"not found and not registered", "notFound"},
};
static_assert(std::size(TYPE_ACTIONS) == static_cast<size_t>(TypeAction::NotFound) + 1);

const TypeActionWords& words(TypeAction action) {
    return TYPE_ACTIONS[static_cast<size_t>(action)];
}

// --- Text ------------------------------------------------------------------------

void writeHex(Output& out, uint64_t value) {
    // A 64-bit value has at most 16 hex digits, so to_chars has room enough. It writes neither
    // leading zeros nor a closing NUL, so the view takes its length from the returned end: 255
    // gives 0xff.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    out << "0x" << std::string_view(digits, static_cast<size_t>(end - digits));
}

// "[0.01, 0.005]", to the text (Output) or into the document's string
// (JsonText) alike.
template <typename Out>
void writeList(Out& out, std::span<const double> values) {
    out << '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out << ", ";
        out.writeShortest(values[i]);
    }
    out << ']';
}

// "CAN_MESSAGE_STANDARD (id 10)"
template <typename Out>
void writeType(Out& out, const DataTypeShown& type) {
    out << type.name << " (id " << type.id << ')';
}

// A word the module filled is a whole 32-bit number, signed or not, given
// to write as the integer it is, in text and JSON alike; anything else
// (which no module that keeps the protocol writes) as the double it is.
template <typename Write>
void withSizesWord(double word, const Write& write) {
    if (word >= -2147483648.0 && word <= 4294967295.0 && word == static_cast<double>(static_cast<int64_t>(word))) {
        return write(static_cast<int64_t>(word));
    }
    write(word);
}

void writeSizesWord(Output& out, size_t index, double value) {
    withSizesWord(value, [&](auto word) {
        if constexpr (std::is_floating_point_v<decltype(word)>) {
            out.writeShortest(word);
        } else {
            out << word;
            if (sizesWordIsBits(index) && word >= 0) {
                out << " (";
                writeHex(out, static_cast<uint64_t>(word));
                out << ')';
            }
        }
    });
}

// "00 00 01 00": bytes in hex, as a person compares them.
std::string hexBytesText(std::span<const unsigned char> bytes) {
    const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text += ' ';
        // The high half of the byte comes first, then the low one: 0x1f gives 1, then f.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

void writeText(Output& out, const RegistrationDetails& details) {
    if (details.endedCall) return;
    // Words past the 38 named ones (which no module that keeps the protocol
    // returns) share the name "?": one "?" shows, with the last word's value.
    out << DETAIL_INDENT << "sizes:";
    bool any = false;
    const size_t shown = std::min(details.sizes.size(), SIZES_VECTOR_LENGTH + 1);
    for (size_t i = 0; i < shown; ++i) {
        const double word = i < SIZES_VECTOR_LENGTH ? details.sizes[i] : details.sizes.back();
        if (word == 0) continue;
        out << (any ? ", " : " ") << sizesWordName(i) << ' ';
        writeSizesWord(out, i, word);
        any = true;
    }
    out << (any ? "; every other word 0" : " every word 0") << '\n';

    for (size_t index = 0; index < details.inputPorts.size(); ++index) {
        const InputPortRecord& port = details.inputPorts[index];
        out << DETAIL_INDENT << "input port " << index << ": width " << port.width
            << (port.width == DYNAMICALLY_SIZED ? " (dynamically sized)" : "") << ", dataTypeId " << port.dataTypeId
            << (port.dataTypeId == DYNAMICALLY_TYPED ? " (dynamically typed)" : "") << ", directFeedThrough "
            << port.directFeedThrough << ", connected " << port.connected << ", attributes ";
        writeHex(out, port.attributes);
        out << '\n';
    }
    if (details.inputPorts.empty()) out << DETAIL_INDENT << "input ports: none\n";
    for (size_t index = 0; index < details.outputPorts.size(); ++index) {
        const OutputPortRecord& port = details.outputPorts[index];
        out << DETAIL_INDENT << "output port " << index << ": width " << port.width << ", dataTypeId "
            << port.dataTypeId << '\n';
    }
    if (details.outputPorts.empty()) out << DETAIL_INDENT << "output ports: none\n";

    if (details.dataTypes.empty()) out << DETAIL_INDENT << "data types: none asked for\n";
    for (const DataTypeUse& type : details.dataTypes) {
        out << DETAIL_INDENT << "data type " << type.name << ": " << words(type.action).text;
        if (type.action == TypeAction::Registered || type.action == TypeAction::Found) {
            out << type.id.value_or(INVALID_DTYPE_ID);
        }
        if (type.size) out << ", size " << *type.size << " bytes";
        if (type.action == TypeAction::Registered && !type.zeroValue.empty()) {
            out << ", zero value " << hexBytesText(type.zeroValue);
        }
        out << '\n';
    }
}

void writeText(Output& out, const NegotiationDetails& details) {
    out << DETAIL_INDENT << "input source " << inputSourceName(details.source);
    // There are three outcomes: no proposal, a proposal without an answer, and one accepted or
    // refused. The answer is looked at only under a proposal, and when it is unset the line ends
    // after the type.
    if (!details.proposed) {
        out << ": the host proposes no data type\n";
    } else {
        out << ": proposed ";
        writeType(out, *details.proposed);
        if (details.accepted) out << ": " << (*details.accepted ? "accepted" : "refused");
        out << '\n';
    }
    if (details.inputPort0) {
        out << DETAIL_INDENT << "input port 0 data type: ";
        writeType(out, *details.inputPort0);
        out << '\n';
    }
}

void writeText(Output& out, const DefaultTypeDetails& details) {
    // Both endings of this line are about the type of port 0, so without one there is nothing to
    // say.
    if (!details.inputPort0) return;
    out << DETAIL_INDENT << "input port 0 data type: ";
    writeType(out, *details.inputPort0);
    // An unset answer counts as false here, so it too reads as a default that was not asked.
    if (!details.asked.value_or(false)) {
        out << ", already typed after negotiation; the block's default was not asked\n";
        return;
    }
    out << ", the block's default";
    if (details.inputPort0 == details.before) {
        out << " (unchanged)\n";
    } else {
        out << ", replacing ";
        if (details.before) writeType(out, *details.before);
        out << '\n';
    }
}

// Infinities and NaNs show as the text reads them back ("inf", "nan"); JSON
// has no such numbers and shows null.
void writeText(Output& out, const SampleTimeDetails& details) {
    out << DETAIL_INDENT << "SampleTime ";
    writeList(out, details.parameter);
    // Both or neither: if just one of the two is set, the line ends after the parameter.
    if (details.period && details.offset) {
        out << ": period ";
        out.writeShortest(*details.period);
        out << ", offset ";
        out.writeShortest(*details.offset);
    }
    out << '\n';
}

void writeText(Output& out, const RunTimeDetails& details) {
    // The flag has three states. Unset writes no line, while false is a finding of its own and
    // gets one.
    if (!details.blockChanged) return;
    out << DETAIL_INDENT
        << (*details.blockChanged ? "the method changed the block record" : "the block record is unchanged") << '\n';
}

void writeText(Output& out, const CodeGenerationDetails& details) {
    if (!details.called) return;
    const std::string_view text = details.record;
    size_t start = 0;
    // Indents the record line by line. A line end at the very end makes no extra line: with two
    // lines of one letter, each with its line end, start reaches 4, the size, and the loop stops.
    // An empty line inside the record is kept, as the indent alone. A last line without a line end
    // is written too.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out << DETAIL_INDENT << text.substr(start, end - start) << '\n';
        start = end + 1;
    }
}

// A number the module reads as a 32-bit integer: as given, and what the
// module reads when that differs ("3.9 (read as 3)").
void writeWholeParameter(Output& out, double value) {
    out.writeShortest(value);
    if (!readAsGiven(value)) out << " (read as " << int32AsModuleReads(value) << ')';
}

// What drives the input, as the context of a refusal names it.
const char* sourceText(InputSource source) {
    switch (source) {
    case InputSource::Standard: return "a CAN_MESSAGE_STANDARD source";
    case InputSource::Extended: return "a CAN_MESSAGE_EXTENDED source";
    case InputSource::Inherited: return "a source that leaves the type to the block";
    case InputSource::Double: return "a double signal";
    case InputSource::Unconnected: return "no source";
    }
    return "a source";
}

// Text written into a JSON string as it is made (JsonWriter::beginText), so
// that a sentence that names a long list is never held whole.
class JsonText {
public:
    explicit JsonText(JsonWriter& document) : document_(document) {}
    JsonText& operator<<(std::string_view text) {
        document_.textPart(text);
        return *this;
    }
    JsonText& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    JsonText& operator<<(Integer value) {
        char digits[24];
        return *this << std::string_view(digits,
                                         static_cast<size_t>(std::to_chars(digits, digits + 24, value).ptr - digits));
    }
    void writeShortest(double value) {
        char digits[32];
        *this << std::string_view(digits, static_cast<size_t>(Output::shortest(digits, value) - digits));
    }

private:
    JsonWriter& document_;
};

// One line of the host's own after the module's message: what the host gave
// the block in that step, in blockhost's terms (the option that changes
// it), and for a data type the types the block takes. Written to the text
// (Output) or into the document's string (JsonText) alike.
template <typename Out>
void writeContext(Out& out, const BlockSettings& settings, const Step& step) {
    const HostContext& context = *step.context;
    const auto input = [&] { out << " (--input " << inputSourceName(settings.input) << ')'; };
    const auto type = [&](const DataTypeShown& shown) { out << shown.name << " (id " << shown.id; };
    switch (step.kind) {
    case StepKind::Registration:
        out << "the host made the registration call for S-function \"" << context.sFunction
            << "\" (the module file's name) with input port 0 ";
        if (!context.inputConnected) {
            out << "unconnected (--input unconnected)";
            return;
        }
        out << "connected, to " << sourceText(settings.input);
        input();
        return;
    case StepKind::Negotiation: {
        const auto& details = std::get<NegotiationDetails>(step.details);
        out << "the host proposed ";
        if (details.proposed) {
            writeType(out, *details.proposed);
        } else {
            out << "no data type";
        }
        out << " for input port 0, connected to " << sourceText(settings.input);
        input();
        out << "; the block takes ";
        type(context.standardType);
        out << ", --input standard) or ";
        type(context.extendedType);
        out << ", --input extended)";
        return;
    }
    case StepKind::DefaultType:
        out << "the host asked the block's default data type for input port 0, which negotiation left dynamically "
               "typed";
        input();
        return;
    case StepKind::SampleTime: {
        const std::span<const double> parameter = std::get<SampleTimeDetails>(step.details).parameter;
        out << "the host passed SampleTime ";
        writeList(out, parameter);
        out << ", " << countText(parameter.size(), "number")
            << "; the block takes a period, or a period and an offset (--sample-time T or T,OFFSET)";
        return;
    }
    case StepKind::Outputs:
        out << "the host called the block's mdlOutputs once, for one simulation step, after its set-up completed";
        return;
    case StepKind::Terminate: out << "the host called the block's mdlTerminate once, after its simulation step"; return;
    case StepKind::CodeGeneration:
        out << "the host had opened the block's entry in the record (Type, Name \"" << settings.name
            << "\", FunctionName) and lent the block its two writer functions";
        return;
    }
}

// The same line, for the summary, which keeps it past its block.
std::string contextText(const BlockSettings& settings, const Step& step) {
    std::ostringstream text;
    {
        Output out(streamSink(text), false);
        writeContext(out, settings, step);
    }
    return text.str();
}

// --- JSON ------------------------------------------------------------------------

// The sizes words' names as keys, checked once when the program starts.
const std::vector<JsonKey> SIZES_WORD_KEYS = [] {
    std::vector<JsonKey> all;
    for (size_t i = 0; i < SIZES_VECTOR_LENGTH; ++i) all.push_back(JsonKey::checked(sizesWordName(i)));
    return all;
}();

// A sizes vector, in every document the same member "sizes": an object of
// the words by name in the vector's order, words past the 38 named ones
// (which no module that keeps the protocol returns) as "extra[38]" and on;
// null when no vector came back. The words are read from a span of their
// own, which no byte written can change, as the compiler must take it a
// vector's could: 280 instructions fewer per block of the compact document;
// with everything it calls inline (flatten) 110 more (BLOCKHOST_ONLY=1
// scripts/callgrind.sh).
[[gnu::flatten]] void writeSizesJson(JsonWriter& document, const std::vector<double>& sizes) {
    if (sizes.empty()) return document.member("sizes", nullptr);
    document.beginObject("sizes");
    const std::span<const double> words(sizes);
    const size_t named = std::min(words.size(), SIZES_VECTOR_LENGTH);
    const JsonKey* const keys = SIZES_WORD_KEYS.data();
    for (size_t i = 0; i < named; ++i) {
        withSizesWord(words[i], [&](auto word) { document.member(keys[i], word); });
    }
    for (size_t i = named; i < words.size(); ++i) {
        document.anyKey("extra[" + std::to_string(i) + "]");
        withSizesWord(words[i], [&](auto word) { document.value(word); });
    }
    document.end();
}

// {"id", "name"}, where there is a type.
void writeOptionalType(JsonWriter& document, const JsonKey& key, const std::optional<DataTypeShown>& type) {
    if (!type) return;
    document.beginObject(key);
    document.member("id", type->id);
    document.member("name", type->name);
    document.end();
}

void writeList(JsonWriter& document, const JsonKey& key, std::span<const double> values) {
    document.beginList(key);
    for (const double value : values) document.value(value);
    document.end();
}

void writeJson(JsonWriter& document, const RegistrationDetails& details) {
    if (details.endedCall) {
        document.member("endedCall", true);
        return;
    }
    writeSizesJson(document, details.sizes);
    document.beginList("inputPorts");
    for (const InputPortRecord& port : details.inputPorts) {
        document.beginObject();
        document.member("width", port.width);
        document.member("dataTypeId", port.dataTypeId);
        document.member("directFeedThrough", port.directFeedThrough);
        document.member("connected", port.connected);
        document.member("attributes", port.attributes);
        document.end();
    }
    document.end();
    document.beginList("outputPorts");
    for (const OutputPortRecord& port : details.outputPorts) {
        document.beginObject();
        document.member("width", port.width);
        document.member("dataTypeId", port.dataTypeId);
        document.end();
    }
    document.end();
    document.beginList("dataTypes");
    for (const DataTypeUse& type : details.dataTypes) {
        document.beginObject();
        document.member("name", type.name);
        document.member("action", words(type.action).name);
        if (type.id) document.member("id", *type.id);
        if (type.size) document.member("size", *type.size);
        if (type.action == TypeAction::Registered) {
            document.member("sizeSet", type.sizeSet);
            if (!type.zeroValue.empty()) document.member("zeroValue", hexBytesText(type.zeroValue));
        }
        document.end();
    }
    document.end();
}

void writeJson(JsonWriter& document, const NegotiationDetails& details) {
    document.member("source", inputSourceName(details.source));
    if (!details.proposed) document.member("proposed", nullptr);
    writeOptionalType(document, "proposed", details.proposed);
    if (details.accepted) document.member("accepted", *details.accepted);
    writeOptionalType(document, "inputPort0", details.inputPort0);
}

void writeJson(JsonWriter& document, const DefaultTypeDetails& details) {
    // Kept apart from false: an unset answer gives no member, where the text view treats the two
    // alike.
    if (details.asked) document.member("asked", *details.asked);
    writeOptionalType(document, "before", details.before);
    writeOptionalType(document, "inputPort0", details.inputPort0);
}

void writeJson(JsonWriter& document, const SampleTimeDetails& details) {
    writeList(document, "parameter", details.parameter);
    if (details.period) document.member("period", *details.period);
    if (details.offset) document.member("offset", *details.offset);
}

void writeJson(JsonWriter& document, const RunTimeDetails& details) {
    if (details.blockChanged) document.member("blockChanged", *details.blockChanged);
}

// The record's pieces as JSON (writeRecordEntry), told them as a
// simhost::RecordListener is (RecordPieces::replay); end() closes a block
// left open.
class RecordJson {
public:
    explicit RecordJson(JsonWriter& document) : document_(document) {}
    void blockOpened(std::string_view name) {
        document_.beginObject();
        document_.member("block", name);
        document_.beginList("content");
        ++openBlocks_;
    }
    void blockClosed() {
        if (openBlocks_ == 0) return;
        document_.end();
        document_.end();
        --openBlocks_;
    }
    void lineWritten(std::string_view text) {
        document_.beginObject();
        document_.member("line", text);
        document_.end();
    }
    void pairWritten(std::string_view name, const simhost::RecordValue& value);
    void end() {
        while (openBlocks_ > 0) blockClosed();
    }

private:
    void element(const simhost::RecordValue& value, size_t k);

    JsonWriter& document_;
    size_t openBlocks_ = 0;
};

constexpr int32_t DOUBLE_TYPE = 0;   // the host's id of double
constexpr int32_t SINGLE_TYPE = 1;   // the host's id of single
constexpr int32_t BOOLEAN_TYPE = 8;  // the host's id of boolean

// The host's names of the record's number types as keys, by id, and the
// name of an id it does not take last: written as keys are, 540 instructions
// fewer per block of the compact document than as any text
// (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
const std::vector<JsonKey> RECORD_TYPE_NAMES = [] {
    std::vector<JsonKey> all;
    for (int32_t id = 0; id <= BOOLEAN_TYPE + 1; ++id) all.push_back(JsonKey::checked(simhost::recordTypeName(id)));
    return all;
}();

const JsonKey& recordTypeKey(int32_t typeId) {
    const auto index = static_cast<size_t>(typeId);
    return RECORD_TYPE_NAMES[std::min(index, RECORD_TYPE_NAMES.size() - 1)];
}

// Element k's real or imaginary part, given to write as the number it is:
// a whole-number type's as an integer (a boolean's as true or false), a
// single as a float, in its own shortest digits as the record's text has
// them, a double as itself. write is one of the JSON writer's functions, so
// that a scalar's member goes out with its key at once: 300 instructions
// fewer per block of the compact document than each number through a
// function of its own (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
template <typename Write>
void withNumber(const simhost::RecordValue& value, size_t k, bool imaginary, const Write& write) {
    if (value.typeId == BOOLEAN_TYPE && !imaginary) return write(value.integerAt(k) != 0);
    if (value.typeId == DOUBLE_TYPE) return write(value.doubleAt(k, imaginary));
    if (value.typeId == SINGLE_TYPE) return write(static_cast<float>(value.doubleAt(k, imaginary)));
    write(value.integerAt(k, imaginary));
}

// A complex element as its two parts.
void RecordJson::element(const simhost::RecordValue& value, size_t k) {
    if (!value.isComplex) return withNumber(value, k, false, [this](auto number) { document_.value(number); });
    document_.beginObject();
    withNumber(value, k, false, [this](auto number) { document_.member("re", number); });
    withNumber(value, k, true, [this](auto number) { document_.member("im", number); });
    document_.end();
}

// A text pair's value is its string (a text list's the list of them); a
// number's pair says its type, and raw text says it is raw.
void RecordJson::pairWritten(std::string_view name, const simhost::RecordValue& value) {
    using Form = simhost::RecordValue::Form;
    using Shape = simhost::RecordValue::Shape;
    document_.beginObject();
    document_.member("name", name);
    switch (value.form) {
    case Form::Raw:
        document_.member("type", JsonKey("raw"));
        document_.member("value", value.text);
        break;
    case Form::Text: document_.member("value", value.text); break;
    case Form::TextList:
        document_.beginList("value");
        for (size_t i = 0; i < value.rows; ++i) document_.value(value.texts[i]);
        document_.end();
        break;
    case Form::Number:
        document_.member("type", recordTypeKey(value.typeId));
        if (value.shape == Shape::Scalar && !value.isComplex) {
            withNumber(value, 0, false, [this](auto number) { document_.member("value", number); });
            break;
        }
        document_.key("value");
        if (value.shape == Shape::Scalar) {
            element(value, 0);
        } else if (value.shape == Shape::Vector) {
            document_.beginList();
            for (size_t k = 0; k < value.rows; ++k) element(value, k);
            document_.end();
        } else {
            // Rows of the matrix, whose data are column by column.
            document_.beginList();
            for (size_t r = 0; r < value.rows; ++r) {
                document_.beginList();
                for (size_t c = 0; c < value.cols; ++c) element(value, c * value.rows + r);
                document_.end();
            }
            document_.end();
        }
        break;
    }
    document_.end();
}

// The block's entry of the record, once in the document: as structure; its
// text is what the --rtw file holds.
void writeJson(JsonWriter& document, const CodeGenerationDetails& details) {
    if (!details.called) return;
    document.member("writerCalls", details.writerCalls);
    if (details.entry != nullptr) {
        document.beginList("entry");
        writeRecordEntry(document, *details.entry);
        document.end();
    }
}

// The block's description, the member "block": name, parameters by dialog
// name, input.
void writeBlock(JsonWriter& document, const BlockSettings& settings) {
    document.beginObject("block");
    document.member("name", settings.name);
    document.beginObject("parameters");
    document.member("Module", settings.module);
    writeList(document, "SampleTime", std::span<const double>(settings.sampleTime.begin(), settings.sampleTime.size()));
    document.member("TxMode", settings.txMode);
    // A whole buffer number is written as the integer it is, as the dialog gives it.
    document.beginList("Buffers");
    for (const double buffer : settings.buffers) {
        if (readAsGiven(buffer)) {
            document.value(int32AsModuleReads(buffer));
        } else {
            document.value(buffer);
        }
    }
    document.end();
    document.member("FifoQueueLength", settings.fifoQueueLength);
    document.end();
    document.member("input", inputSourceName(settings.input));
    document.end();
}

}  // namespace

// --- The text reporter -------------------------------------------------------------

void writeParameters(Output& out, const BlockSettings& settings) {
    out << "Module ";
    writeWholeParameter(out, settings.module);
    out << ", SampleTime ";
    // A single value is printed bare, as 0.01; any other count goes in brackets, as [0.01, 0.005].
    if (settings.sampleTime.size() == 1) {
        out.writeShortest(settings.sampleTime[0]);
    } else {
        writeList(out, std::span<const double>(settings.sampleTime.begin(), settings.sampleTime.size()));
    }
    out << ", TxMode ";
    writeWholeParameter(out, settings.txMode);
    out << ", Buffers [";
    for (size_t i = 0; i < settings.buffers.size(); ++i) {
        if (i != 0) out << ", ";
        // A whole buffer number shows as the integer it is, -0 as 0.
        const double value = settings.buffers[i];
        if (readAsGiven(value)) {
            out << int32AsModuleReads(value);
        } else {
            writeWholeParameter(out, value);
        }
    }
    out << "], FifoQueueLength ";
    writeWholeParameter(out, settings.fifoQueueLength);
}

void TextReporter::blockStarted(const BlockSettings& settings) {
    if (quiet_) return;
    out_ << "block \"" << settings.name << "\": ";
    writeParameters(out_, settings);
    out_ << "; input " << inputSourceName(settings.input) << '\n';
}

// The road takes its steps in StepKind's order from the first, so a step's
// number is its place in that order.
void TextReporter::stepDone(const BlockSettings& settings, const Step& step) {
    if (quiet_ && step.ok) return;
    if (quiet_) {
        out_ << "block \"" << settings.name << "\": ";
    } else {
        out_ << "  ";
    }
    out_ << static_cast<int>(step.kind) + 1 << ". " << words(step.kind).title << " (" << words(step.kind).call.text()
         << "): ";
    if (step.ok) {
        out_ << "ok\n";
    } else {
        out_ << "error: " << step.message << '\n';
    }
    if (step.context) {
        out_ << DETAIL_INDENT << "blockhost: ";
        writeContext(out_, settings, step);
        out_ << '\n';
    }
    if (quiet_) return;
    std::visit([this](const auto& details) { writeText(out_, details); }, step.details);
}

void writeBlockOutcome(Output& out, const BlockSettings& settings, std::optional<StepKind> stoppedAt) {
    out << "block \"" << settings.name << "\": ";
    if (!stoppedAt) {
        out << "road complete\n";
    } else {
        out << "stopped at " << words(*stoppedAt).title << '\n';
    }
}

void TextReporter::blockDone(const BlockSettings& settings, std::optional<StepKind> stoppedAt) {
    if (!quiet_) writeBlockOutcome(out_, settings, stoppedAt);
    // Outside the quiet test: the output is told of the block's end even when nothing was printed
    // for it.
    out_.endOfBlock();
}

// --- The JSON reporter -------------------------------------------------------------

void writeRecordEntry(JsonWriter& document, const RecordPieces& pieces) {
    RecordJson entry(document);
    pieces.replay(entry);
    entry.end();
}

void JsonReporter::blockStarted(const BlockSettings& settings) {
    if (objectPerBlock_) document_.beginObject();
    writeBlock(document_, settings);
    document_.beginList("steps");
}

void JsonReporter::stepDone(const BlockSettings& settings, const Step& step) {
    document_.beginObject();
    document_.member("name", words(step.kind).name);
    document_.member("call", words(step.kind).call);
    static constexpr JsonKey OK = "ok", ERROR = "error";
    document_.member("status", step.ok ? OK : ERROR);
    if (step.ok) {
        document_.member("message", nullptr);
    } else {
        document_.member("message", step.message);
    }
    if (step.context) {
        document_.key("context").beginText();
        JsonText text(document_);
        writeContext(text, settings, step);
        document_.endText();
    } else {
        document_.member("context", nullptr);
    }
    document_.beginObject("details");
    std::visit([this](const auto& details) { writeJson(document_, details); }, step.details);
    document_.end();
    document_.end();
}

void JsonReporter::blockDone(const BlockSettings&, std::optional<StepKind> stoppedAt) {
    document_.end();  // the steps
    if (stoppedAt) {
        document_.member("stoppedAt", words(*stoppedAt).name);
    } else {
        document_.member("stoppedAt", nullptr);
    }
    if (objectPerBlock_) document_.end();
    document_.endOfBlock();
}

// --- The sizes query ---------------------------------------------------------------

namespace {

// "registration call (FLAG 0; 1 left-hand value)", "call with FLAG 3 (not
// the registration call, which is FLAG 0; 2 left-hand values)"
void writeCallName(Output& out, const SizesCall& call) {
    if (call.flag == 0) {
        out << "registration call (FLAG 0";
    } else {
        out << "call with FLAG ";
        out.writeShortest(call.flag);
        out << " (not the registration call, which is FLAG 0";
    }
    out << "; " << countText(static_cast<size_t>(call.nlhs), "left-hand value") << ')';
}

}  // namespace

void printSizes(Output& out, const SizesCall& call, const SizesAnswer& answer) {
    const std::vector<std::string>& paramTexts = *call.paramTexts;
    out << "command-line ";
    writeCallName(out, call);
    out << " with " << countText(paramTexts.size(), "dialog parameter");
    for (size_t i = 0; i < paramTexts.size(); ++i) out << (i == 0 ? ": " : " | ") << paramTexts[i];
    out << '\n';
    if (!answer.sizes.empty()) {
        out << "sizes vector (" << answer.sizes.size() << " words):\n";
        char prefix[64];
        for (size_t i = 0; i < answer.sizes.size(); ++i) {
            std::snprintf(prefix, sizeof prefix, "  %2zu  %-18s ", i, sizesWordName(i));
            out << prefix;
            writeSizesWord(out, i, answer.sizes[i]);
            out << '\n';
        }
    } else {
        out << "no sizes vector came back\n";
    }
    if (answer.endedWithMessage) out << "the module ended the call: " << answer.message << '\n';
}

void writeSizesDocument(JsonWriter& document, const SizesCall& call, const SizesAnswer& answer) {
    document.beginObject("call");
    document.member("flag", call.flag);
    document.member("nlhs", call.nlhs);
    document.member("registration", call.flag == 0);
    document.end();
    document.beginList("parameters");
    for (const std::string& text : *call.paramTexts) document.value(text);
    document.end();
    writeSizesJson(document, answer.sizes);
    document.member("message", answer.endedWithMessage ? std::optional(answer.message) : std::nullopt);
}

// --- The summary -----------------------------------------------------------------

void SummaryKeeper::blockStarted(const BlockSettings& settings) {
    // The reporter is optional here and in the two methods below: without one the keeper still
    // counts and collects, and nothing is printed.
    if (reporter_ != nullptr) reporter_->blockStarted(settings);
}

void SummaryKeeper::stepDone(const BlockSettings& settings, const Step& step) {
    if (!step.ok && summary_.stopped.size() < DIAGNOSTIC_BOUND) {
        message_ = step.message;
        context_ = step.context ? contextText(settings, step) : std::string();
    }
    if (reporter_ != nullptr) reporter_->stepDone(settings, step);
}

void SummaryKeeper::blockDone(const BlockSettings& settings, std::optional<StepKind> stoppedAt) {
    // Each finished block is counted here and in exactly one other place: complete, the stopped
    // list or stoppedOmitted. So blocks is the sum of the three, which printModelSummary relies on
    // when it subtracts.
    ++summary_.blocks;
    if (!stoppedAt) {
        ++summary_.complete;
    } else if (summary_.stopped.size() < DIAGNOSTIC_BOUND) {
        // message_ and context_ are those of the failed step, so stepDone must have run for it
        // first. They are moved out, and the next failure sets them anew.
        summary_.stopped.push_back(
            RoadSummary::Stop{settings.name, *stoppedAt, std::move(message_), std::move(context_)});
    } else {
        ++summary_.stoppedOmitted;
    }
    if (reporter_ != nullptr) reporter_->blockDone(settings, stoppedAt);
}

std::string stopText(const RoadSummary::Stop& stop) {
    return "block \"" + printableText(stop.block) + "\" stopped at " + std::string(words(stop.step).title) + ": " +
           printableText(stop.message);
}

void printModelSummary(Output& out, const std::string& modelName, const RoadSummary& summary) {
    const size_t stopped = summary.blocks - summary.complete;
    out << "model \"" << modelName << "\": " << summary.complete << " of " << summary.blocks << " blocks complete";
    if (stopped == 0) {
        out << '\n';
        return;
    }
    out << "; " << countText(stopped, "block") << " stopped:\n";
    for (const RoadSummary::Stop& stop : summary.stopped) {
        out << "  block \"" << stop.block << "\": stopped at " << words(stop.step).title << '\n';
    }
    if (summary.stoppedOmitted > 0) out << "  and " << summary.stoppedOmitted << " more\n";
}

void writeSummary(JsonWriter& document, const RoadSummary& summary) {
    document.beginObject("summary");
    document.member("blocks", summary.blocks);
    document.member("complete", summary.complete);
    document.beginList("stopped");
    for (const RoadSummary::Stop& stop : summary.stopped) {
        document.beginObject();
        document.member("block", stop.block);
        document.member("stoppedAt", words(stop.step).name);
        document.member("message", stop.message);
        document.member("context", stop.context.empty() ? std::nullopt : std::optional(stop.context));
        document.end();
    }
    document.end();
    document.member("stoppedOmitted", summary.stoppedOmitted);
    document.end();
}

}  // namespace blockhost
