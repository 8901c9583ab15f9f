// The stand-in host's code-generation record and its two writer functions.
//
// A pair's value is formatted completely before anything is appended, so a
// refused pair leaves the text untouched. Data are read element by element
// with memcpy (the module's data need not be aligned for their type) and
// never beyond the elements that kind, rows, columns and dtInfo describe.
#include "codegen_record.h"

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
    while (start < text.size()) {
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

// Where a pair's numeric data live and how element k is printed.
struct NumericData {
    int32_t typeId;  // host data type id of every element
    bool isComplex;
    const void* interleaved;  // real,imag pairs (complex) or plain elements; null for separate parts
    const void* realPart;     // separate parts (kinds 9, 10)
    const void* imagPart;

    std::string element(size_t k) const {
        if (interleaved != nullptr) {
            if (!isComplex) return elementText(typeId, interleaved, k);
            return complexText(elementText(typeId, interleaved, 2 * k), elementText(typeId, interleaved, 2 * k + 1));
        }
        if (!isComplex) return elementText(typeId, realPart, k);
        return complexText(elementText(typeId, realPart, k), elementText(typeId, imagPart, k));
    }
};

// "[a, b, c]" of count elements.
std::string vectorText(const NumericData& data, size_t count) {
    std::string text = "[";
    for (size_t k = 0; k < count; ++k) {
        if (k != 0) text += ", ";
        text += data.element(k);
    }
    return text + "]";
}

// "[a, b; c, d]": rows separated by "; ", data column-major.
std::string matrixText(const NumericData& data, size_t rows, size_t cols) {
    std::string text = "[";
    for (size_t r = 0; r < rows; ++r) {
        if (r != 0) text += "; ";
        for (size_t c = 0; c < cols; ++c) {
            if (c != 0) text += ", ";
            text += data.element(c * rows + r);
        }
    }
    return text + "]";
}

enum class Shape { Scalar, Vector, Matrix };

// The printed value of a pair, or nothing when the host refuses it.
std::optional<std::string> formatValue(int32_t kind, const void* value, int32_t dtInfoWord, int32_t nRows,
                                       int32_t nCols) {
    switch (kind) {
    case SSWRITE_VALUE_STR:
        if (value == nullptr) return std::nullopt;
        return std::string(static_cast<const char*>(value));
    case SSWRITE_VALUE_QSTR:
        if (value == nullptr) return std::nullopt;
        return quotedText(static_cast<const char*>(value));
    case SSWRITE_VALUE_VECT_STR: {
        if (nRows < 0) return std::nullopt;
        if (nRows == 0) return std::string("[]");
        if (value == nullptr) return std::nullopt;
        const auto* texts = static_cast<const char* const*>(value);
        std::string text = "[";
        for (int32_t i = 0; i < nRows; ++i) {
            if (texts[i] == nullptr) return std::nullopt;
            if (i != 0) text += ", ";
            text += quotedText(texts[i]);
        }
        return text + "]";
    }
    default: break;
    }
    if (kind < SSWRITE_VALUE_NUM || kind > SSWRITE_VALUE_DTYPE_ML_2DMAT) return std::nullopt;

    // Numeric kinds: 3-5 are doubles whatever the id bits say; 6-10 are typed.
    const bool isComplex = dtInfoIsComplex(dtInfoWord);
    const int32_t typeId = kind <= SSWRITE_VALUE_2DMAT ? ID_DOUBLE : dtInfoDataTypeId(dtInfoWord);
    if (bytesOfType(typeId) == 0) return std::nullopt;

    Shape shape = Shape::Scalar;
    if (kind == SSWRITE_VALUE_VECT || kind == SSWRITE_VALUE_DTYPE_VECT || kind == SSWRITE_VALUE_DTYPE_ML_VECT) {
        shape = Shape::Vector;
    } else if (kind == SSWRITE_VALUE_2DMAT || kind == SSWRITE_VALUE_DTYPE_2DMAT ||
               kind == SSWRITE_VALUE_DTYPE_ML_2DMAT) {
        shape = Shape::Matrix;
    }
    if (shape != Shape::Scalar && nRows < 0) return std::nullopt;
    if (shape == Shape::Matrix && nCols < 0) return std::nullopt;
    // Nothing to read: the value is not looked at.
    if (shape == Shape::Vector && nRows == 0) return std::string("[]");
    if (shape == Shape::Matrix && (nRows == 0 || nCols == 0)) return std::string("[]");

    if (value == nullptr) return std::nullopt;
    NumericData data{typeId, isComplex, value, nullptr, nullptr};
    if (kind == SSWRITE_VALUE_DTYPE_ML_VECT || kind == SSWRITE_VALUE_DTYPE_ML_2DMAT) {
        const auto* parts = static_cast<const RTWComplexParts*>(value);
        if (parts->realData == nullptr || (isComplex && parts->imagData == nullptr)) return std::nullopt;
        data.interleaved = nullptr;
        data.realPart = parts->realData;
        data.imagPart = isComplex ? parts->imagData : nullptr;
    }
    switch (shape) {
    case Shape::Scalar: return data.element(0);
    case Shape::Vector: return vectorText(data, static_cast<size_t>(nRows));
    case Shape::Matrix: return matrixText(data, static_cast<size_t>(nRows), static_cast<size_t>(nCols));
    }
    return std::nullopt;
}

}  // namespace

std::string numberText(double value) {
    return floatText(value);
}

void CodeGenRecord::clear() {
    text_.clear();
    trace_.clear();
    callCount_ = 0;
    depth_ = 0;
    failFrom_ = 0;
    failAnswer_ = 1;
}

void CodeGenRecord::failFrom(int callNumber, int answer) {
    failFrom_ = callNumber > 0 ? callNumber : 0;
    failAnswer_ = answer;
}

void CodeGenRecord::openBlock(const std::string& header) {
    appendLine(header + " {");
}

void CodeGenRecord::openBlockEntry(const std::string& blockName, const std::string& functionName) {
    appendLine("Block {");
    appendLine("Type  \"S-Function\"");
    appendQuotedLine("Name  ", blockName);
    appendQuotedLine("FunctionName  ", functionName);
}

// "Name  \"text\"", made in place: the host writes these for every block.
void CodeGenRecord::appendQuotedLine(std::string_view name, std::string_view text) {
    text_.append(static_cast<size_t>(2 * depth_), ' ');
    text_ += name;
    appendQuoted(text_, text);
    text_ += '\n';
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
    if (line.starts_with('}') && depth_ > 0) --depth_;
    text_.append(static_cast<size_t>(2 * depth_), ' ');
    text_ += line;
    text_ += '\n';
    if (line.ends_with('{')) ++depth_;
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
        std::optional<std::string> printed;
        if (name != nullptr) printed = formatValue(kind, value, dtInfo, nRows, nCols);
        if (printed) {
            call.valueText = *printed;
            call.answer = 1;
            // A pair never opens or closes a block, whatever its text ends with.
            self->text_.append(static_cast<size_t>(2 * self->depth_), ' ');
            self->text_ += call.name + "  " + call.valueText + '\n';
        } else {
            call.answer = 0;
        }
    }
    return self->finishCall(std::move(call));
}

}  // namespace simhost
