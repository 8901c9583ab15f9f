// The stand-in host's code-generation record and its two writer functions.
//
// A pair's value is read and checked completely before anything is
// appended, so a refused pair leaves the text untouched. Data are read
// element by element with memcpy (the module's data need not be aligned for
// their type) and never beyond the elements that kind, rows, columns and
// dtInfo describe.
#include "codegen_record.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>

#include "host_interface/rtw_writers.h"

namespace simhost {

// A control character is written as an escape, never raw: a line break in
// a quoted value would end the line and let the text go on as entries of
// its own. Three octal digits, because a reader takes no more than three.
//
// Most texts have nothing to escape: what has nothing is appended a run at a
// time.
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    size_t start = 0;
    for (;;) {  // a run of plain bytes, then one escape; the text's end ends it
        size_t end = start;
        while (end < text.size()) {
            const auto byte = static_cast<unsigned char>(text[end]);
            if (byte < 0x20 || byte == 0x7f || byte == '"' || byte == '\\') break;
            ++end;
        }
        out.append(text.data() + start, end - start);
        if (end == text.size()) break;
        const char c = text[end];
        start = end + 1;
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {  // another control character
            const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                  static_cast<char>('0' + ((byte >> 3) & 7)), static_cast<char>('0' + (byte & 7))};
            out.append(octal, sizeof octal);
        }
    }
    out += '"';
}

std::string quotedText(const std::string& text) {
    std::string result;
    appendQuoted(result, text);
    return result;
}

namespace {

// Host data type ids that dtInfo may name for typed kinds 6 to 10.
enum : int32_t {
    ID_DOUBLE = 0,
    ID_SINGLE = 1,
    ID_INT8 = 2,
    ID_UINT8 = 3,
    ID_INT16 = 4,
    ID_UINT16 = 5,
    ID_INT32 = 6,
    ID_UINT32 = 7,
    ID_BOOLEAN = 8,
};

size_t bytesOfType(int32_t id) {
    switch (id) {
    case ID_DOUBLE: return 8;
    case ID_SINGLE:
    case ID_INT32:
    case ID_UINT32: return 4;
    case ID_INT16:
    case ID_UINT16: return 2;
    case ID_INT8:
    case ID_UINT8:
    case ID_BOOLEAN: return 1;
    default: return 0;
    }
}

template <typename T>
T load(const void* data, size_t index) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(data) + index * sizeof(T), sizeof(T));
    return value;
}

// Shortest text that reads back as the same value.
template <typename F>
std::string floatText(F value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <typename I>
std::string integerText(I value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Element `index` of an array of host type `id`.
std::string elementText(int32_t id, const void* data, size_t index) {
    switch (id) {
    case ID_DOUBLE: return floatText(load<double>(data, index));
    case ID_SINGLE: return floatText(load<float>(data, index));
    case ID_INT8: return integerText(load<int8_t>(data, index));
    case ID_UINT8: return integerText(load<uint8_t>(data, index));
    case ID_INT16: return integerText(load<int16_t>(data, index));
    case ID_UINT16: return integerText(load<uint16_t>(data, index));
    case ID_INT32: return integerText(load<int32_t>(data, index));
    case ID_UINT32: return integerText(load<uint32_t>(data, index));
    case ID_BOOLEAN: return load<uint8_t>(data, index) != 0 ? "1" : "0";
    default: return "";
    }
}

// "a+bi", or "a-bi" when the imaginary part prints with a sign.
std::string complexText(const std::string& real, const std::string& imag) {
    return real + (imag.starts_with('-') ? "" : "+") + imag + "i";
}

// Where element k's real or imaginary part lives: an array, and the index
// of the part in it.
struct Part {
    const void* data;
    size_t index;
};

Part partOf(const RecordValue& value, size_t k, bool imaginary) {
    if (value.interleaved != nullptr) {
        return {value.interleaved, value.isComplex ? 2 * k + (imaginary ? 1 : 0) : k};
    }
    return {imaginary ? value.imagPart : value.realPart, k};
}

std::string elementText(const RecordValue& value, size_t k) {
    const Part real = partOf(value, k, false);
    std::string text = elementText(value.typeId, real.data, real.index);
    if (!value.isComplex) return text;
    const Part imag = partOf(value, k, true);
    return complexText(text, elementText(value.typeId, imag.data, imag.index));
}

// "[a, b, c]" of a vector; "[a, b; c, d]" of a matrix, rows separated by
// "; ", data column-major; appended to out, and past() called after each
// element (a list may be millions of numbers long).
template <typename Past>
void appendNumbers(std::string& out, const RecordValue& value, Past&& past) {
    if (value.shape == RecordValue::Shape::Scalar) {
        out += elementText(value, 0);
        return;
    }
    out += '[';
    for (size_t r = 0; r < value.rows; ++r) {
        if (r != 0) out += value.shape == RecordValue::Shape::Matrix ? "; " : ", ";
        for (size_t c = 0; c < value.cols; ++c) {
            if (c != 0) out += ", ";
            out += elementText(value, c * value.rows + r);
            past();
        }
    }
    out += ']';
}

// The pair's value as the writer was given it, or nothing when the host
// refuses it. Nothing is read past what kind, rows, columns and dtInfo cover.
std::optional<RecordValue> readValue(int32_t kind, const void* value, int32_t dtInfoWord, int32_t nRows,
                                     int32_t nCols) {
    RecordValue read;
    switch (kind) {
    case SSWRITE_VALUE_STR:
    case SSWRITE_VALUE_QSTR:
        if (value == nullptr) return std::nullopt;
        read.form = kind == SSWRITE_VALUE_STR ? RecordValue::Form::Raw : RecordValue::Form::Text;
        read.text = static_cast<const char*>(value);
        return read;
    case SSWRITE_VALUE_VECT_STR: {
        if (nRows < 0) return std::nullopt;
        read.form = RecordValue::Form::TextList;
        read.rows = static_cast<size_t>(nRows);
        if (nRows == 0) return read;
        if (value == nullptr) return std::nullopt;
        read.texts = static_cast<const char* const*>(value);
        for (int32_t i = 0; i < nRows; ++i) {
            if (read.texts[i] == nullptr) return std::nullopt;
        }
        return read;
    }
    default: break;
    }
    if (kind < SSWRITE_VALUE_NUM || kind > SSWRITE_VALUE_DTYPE_ML_2DMAT) return std::nullopt;

    // Numeric kinds: 3-5 are doubles whatever the id bits say; 6-10 are typed.
    read.form = RecordValue::Form::Number;
    read.isComplex = dtInfoIsComplex(dtInfoWord);
    read.typeId = kind <= SSWRITE_VALUE_2DMAT ? ID_DOUBLE : dtInfoDataTypeId(dtInfoWord);
    if (bytesOfType(read.typeId) == 0) return std::nullopt;

    if (kind == SSWRITE_VALUE_VECT || kind == SSWRITE_VALUE_DTYPE_VECT || kind == SSWRITE_VALUE_DTYPE_ML_VECT) {
        read.shape = RecordValue::Shape::Vector;
    } else if (kind == SSWRITE_VALUE_2DMAT || kind == SSWRITE_VALUE_DTYPE_2DMAT ||
               kind == SSWRITE_VALUE_DTYPE_ML_2DMAT) {
        read.shape = RecordValue::Shape::Matrix;
    }
    if (read.shape != RecordValue::Shape::Scalar && nRows < 0) return std::nullopt;
    if (read.shape == RecordValue::Shape::Matrix && nCols < 0) return std::nullopt;
    if (read.shape == RecordValue::Shape::Vector) read.rows = static_cast<size_t>(nRows);
    if (read.shape == RecordValue::Shape::Matrix) {
        read.rows = static_cast<size_t>(nRows);
        read.cols = static_cast<size_t>(nCols);
    }
    // Nothing to read: the value is not looked at.
    if (read.elementCount() == 0) {
        read.rows = 0;
        read.cols = read.shape == RecordValue::Shape::Matrix ? 0 : 1;
        return read;
    }

    if (value == nullptr) return std::nullopt;
    read.interleaved = value;
    if (kind == SSWRITE_VALUE_DTYPE_ML_VECT || kind == SSWRITE_VALUE_DTYPE_ML_2DMAT) {
        const auto* parts = static_cast<const RTWComplexParts*>(value);
        if (parts->realData == nullptr || (read.isComplex && parts->imagData == nullptr)) return std::nullopt;
        read.interleaved = nullptr;
        read.realPart = parts->realData;
        read.imagPart = read.isComplex ? parts->imagData : nullptr;
    }
    return read;
}

// The value as the record's text writes it, appended to out; past() is
// called after each element of a list.
template <typename Past>
void appendValue(std::string& out, const RecordValue& value, Past&& past) {
    switch (value.form) {
    case RecordValue::Form::Raw: out += value.text; return;
    case RecordValue::Form::Text: appendQuoted(out, value.text); return;
    case RecordValue::Form::TextList:
        out += '[';
        for (size_t i = 0; i < value.rows; ++i) {
            if (i != 0) out += ", ";
            appendQuoted(out, value.texts[i]);
            past();
        }
        out += ']';
        return;
    case RecordValue::Form::Number: break;
    }
    appendNumbers(out, value, past);  // an empty value has no rows: "[]"
}

// A text of the record's own lines: "Name {" opens the block Name.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::string numberText(double value) {
    return floatText(value);
}

bool RecordValue::isInteger() const {
    return typeId != ID_DOUBLE && typeId != ID_SINGLE;
}

double RecordValue::doubleAt(size_t k, bool imaginary) const {
    const auto [data, index] = partOf(*this, k, imaginary);
    if (typeId == ID_DOUBLE) return load<double>(data, index);
    if (typeId == ID_SINGLE) return load<float>(data, index);
    return static_cast<double>(integerAt(k, imaginary));
}

int64_t RecordValue::integerAt(size_t k, bool imaginary) const {
    const auto [data, index] = partOf(*this, k, imaginary);
    switch (typeId) {
    case ID_INT8: return load<int8_t>(data, index);
    case ID_UINT8: return load<uint8_t>(data, index);
    case ID_INT16: return load<int16_t>(data, index);
    case ID_UINT16: return load<uint16_t>(data, index);
    case ID_INT32: return load<int32_t>(data, index);
    case ID_UINT32: return load<uint32_t>(data, index);
    case ID_BOOLEAN: return load<uint8_t>(data, index) != 0 ? 1 : 0;
    default: return static_cast<int64_t>(doubleAt(k, imaginary));
    }
}

size_t recordTypeBytes(int32_t typeId) {
    return bytesOfType(typeId);
}

const char* recordTypeName(int32_t typeId) {
    switch (typeId) {
    case ID_DOUBLE: return "double";
    case ID_SINGLE: return "single";
    case ID_INT8: return "int8";
    case ID_UINT8: return "uint8";
    case ID_INT16: return "int16";
    case ID_UINT16: return "uint16";
    case ID_INT32: return "int32";
    case ID_UINT32: return "uint32";
    case ID_BOOLEAN: return "boolean";
    default: return "unknown";
    }
}

void CodeGenRecord::clear() {
    text_.clear();
    trace_.clear();
    callCount_ = 0;
    depth_ = 0;
    failFrom_ = 0;  // failing off; failFrom sets the answer with it
}

void CodeGenRecord::failFrom(int callNumber, int answer) {
    failFrom_ = std::max(callNumber, 0);
    failAnswer_ = answer;
}

void CodeGenRecord::openBlock(const std::string& header) {
    appendLine(header + " {");
}

void CodeGenRecord::openBlockEntry(const std::string& blockName, const std::string& functionName) {
    appendLine("Block {");
    appendQuotedLine("Type", "S-Function");
    appendQuotedLine("Name", blockName);
    appendQuotedLine("FunctionName", functionName);
}

void CodeGenRecord::writeQuotedPair(std::string_view name, std::string_view text) {
    appendQuotedLine(name, text);
}

// "Name  \"text\"", made in place: the host writes these for every block.
void CodeGenRecord::appendQuotedLine(std::string_view name, std::string_view text) {
    text_.append(static_cast<size_t>(2 * depth_), ' ');
    text_ += name;
    text_ += "  ";
    appendQuoted(text_, text);
    text_ += '\n';
    spillIfPast();
    if (listener_ != nullptr) {
        RecordValue quoted;
        quoted.form = RecordValue::Form::Text;
        quoted.text = text;
        listener_->pairWritten(name, quoted);
    }
}

void CodeGenRecord::closeBlock() {
    appendLine("}");
}

void CodeGenRecord::writeLine(const std::string& line) {
    appendLine(line);
}

void CodeGenRecord::attach(SFcnModelInfo& modelInfo) {
    modelInfo.writeRTWStrFcn = &CodeGenRecord::writeStr;
    modelInfo.writeRTWNameValuePairFcn = &CodeGenRecord::writeNameValuePair;
    modelInfo.writeRTWFcnArg = this;
}

// The call being made is number callCount_ + 1.
bool CodeGenRecord::failing(int& answer) {
    const size_t callNumber = callCount_ + 1;
    if (failFrom_ == 0 || callNumber < static_cast<size_t>(failFrom_)) return false;
    answer = failAnswer_;
    return true;
}

// A line starting with "}" closes a block before it is printed; a line
// ending in "{" opens one after.
void CodeGenRecord::appendLine(std::string_view line) {
    const bool closes = line.starts_with('}') && depth_ > 0;
    const bool opens = line.ends_with('{');
    if (closes) --depth_;
    text_.append(static_cast<size_t>(2 * depth_), ' ');
    text_ += line;
    text_ += '\n';
    if (opens) ++depth_;
    spillIfPast();
    if (listener_ == nullptr) return;
    // The listener hears of the same blocks as the text's indents show.
    if (closes) listener_->blockClosed();
    if (opens) {
        std::string_view name = line.substr(0, line.size() - 1);
        if (closes) name.remove_prefix(1);
        listener_->blockOpened(trimmed(name));
    }
    if (!closes && !opens) listener_->lineWritten(line);
}

int CodeGenRecord::finishCall(WriterCall&& call) {
    ++callCount_;
    const int answer = call.answer;
    if (keepTrace_) trace_.push_back(std::move(call));
    return answer;
}

int CodeGenRecord::writeStr(void* arg, const char* text) {
    auto* self = static_cast<CodeGenRecord*>(arg);
    WriterCall call;
    call.writer = Writer::Str;
    call.text = text != nullptr ? text : "";
    if (!self->failing(call.answer)) {
        call.answer = text != nullptr ? 1 : 0;
        if (text != nullptr) self->appendLine(text);
    }
    return self->finishCall(std::move(call));
}

int CodeGenRecord::writeNameValuePair(void* arg, int32_t kind, const char* name, const void* value, int32_t dtInfo,
                                      int32_t nRows, int32_t nCols) {
    auto* self = static_cast<CodeGenRecord*>(arg);
    WriterCall call;
    call.writer = Writer::Pair;
    call.kind = kind;
    call.name = name != nullptr ? name : "";
    call.value = value;
    call.dtInfo = dtInfo;
    call.nRows = nRows;
    call.nCols = nCols;
    if (!self->failing(call.answer)) {
        std::optional<RecordValue> read;
        if (name != nullptr) read = readValue(kind, value, dtInfo, nRows, nCols);
        call.answer = read ? 1 : 0;
        if (read) {
            // A pair never opens or closes a block, whatever its text ends with.
            std::string& text = self->text_;
            text.append(static_cast<size_t>(2 * self->depth_), ' ');
            text += call.name;
            text += "  ";
            // The value is written once, into the text; the trace's copy is
            // made only when the trace is kept.
            if (self->keepTrace_) {
                appendValue(call.valueText, *read, [] {});
                text += call.valueText;
            } else {
                appendValue(text, *read, [self] { self->spillIfPast(); });
            }
            text += '\n';
            self->spillIfPast();
            if (self->listener_ != nullptr) self->listener_->pairWritten(call.name, *read);
        }
    }
    return self->finishCall(std::move(call));
}

}  // namespace simhost
