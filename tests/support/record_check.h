// Reads back the code-generation records that tests write, with the strict
// reader of record_reader.h.
//
// writeCheckedPair takes the place of the host's pair writer in a block's
// model information: the host writes the pair, and the line it appended is
// read back at once and its value compared with what the module handed
// over, decoded here from kind and dtInfo (not by the host's formatting).
// readsBack then reads the whole text of a record.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host_interface/rtw_writers.h"
#include "host_interface/sfunction_record.h"
#include "sim_host/codegen_record.h"
#include "sim_host/host_block.h"
#include "tests/support/record_reader.h"

namespace record_check {

namespace detail {

// Host data type ids of typed kinds 6 to 10, as the writer knows them.
enum : int32_t { T_DOUBLE, T_SINGLE, T_INT8, T_UINT8, T_INT16, T_UINT16, T_INT32, T_UINT32, T_BOOLEAN };

inline size_t bytesOf(int32_t typeId) {
    switch (typeId) {
    case T_DOUBLE: return 8;
    case T_SINGLE:
    case T_INT32:
    case T_UINT32: return 4;
    case T_INT16:
    case T_UINT16: return 2;
    case T_INT8:
    case T_UINT8:
    case T_BOOLEAN: return 1;
    default: return 0;
    }
}

template <typename T>
T load(const void* data, size_t index) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(data) + index * sizeof(T), sizeof(T));
    return value;
}

template <typename F>
bool sameFloat(F read, F written) {
    if (std::isnan(written)) return std::isnan(read) && std::signbit(read) == std::signbit(written);
    return std::memcmp(&read, &written, sizeof(F)) == 0;  // -0 is not 0
}

// Does the token read, by its type, as element `index` of data?
inline bool sameElement(const std::string& token, int32_t typeId, const void* data, size_t index) {
    using namespace record_reader;
    switch (typeId) {
    case T_DOUBLE: {
        const auto read = realNumber(token);
        return read && sameFloat(*read, load<double>(data, index));
    }
    case T_SINGLE: {
        const auto read = singleNumber(token);
        return read && sameFloat(*read, load<float>(data, index));
    }
    case T_INT8: return integerIn(token, INT8_MIN, INT8_MAX) == load<int8_t>(data, index);
    case T_UINT8: return integerIn(token, 0, UINT8_MAX) == load<uint8_t>(data, index);
    case T_INT16: return integerIn(token, INT16_MIN, INT16_MAX) == load<int16_t>(data, index);
    case T_UINT16: return integerIn(token, 0, UINT16_MAX) == load<uint16_t>(data, index);
    case T_INT32: return integerIn(token, INT32_MIN, INT32_MAX) == load<int32_t>(data, index);
    case T_UINT32: return integerIn(token, 0, UINT32_MAX) == load<uint32_t>(data, index);
    case T_BOOLEAN: return integerIn(token, 0, 1) == (load<uint8_t>(data, index) != 0 ? 1 : 0);
    default: return false;
    }
}

// What is wrong with the value read, or "" when it is what was written.
inline std::string numericMismatch(const record_reader::Value& read, int32_t kind, const void* value,
                                   int32_t dtInfoWord, int32_t nRows, int32_t nCols) {
    using record_reader::Value;
    const int32_t typeId = kind <= SSWRITE_VALUE_2DMAT ? T_DOUBLE : dtInfoDataTypeId(dtInfoWord);
    const bool isComplex = dtInfoIsComplex(dtInfoWord);
    const bool separate = kind == SSWRITE_VALUE_DTYPE_ML_VECT || kind == SSWRITE_VALUE_DTYPE_ML_2DMAT;
    const bool isVector = kind == SSWRITE_VALUE_VECT || kind == SSWRITE_VALUE_DTYPE_VECT ||
                          kind == SSWRITE_VALUE_DTYPE_ML_VECT;
    const bool isMatrix = kind == SSWRITE_VALUE_2DMAT || kind == SSWRITE_VALUE_DTYPE_2DMAT ||
                          kind == SSWRITE_VALUE_DTYPE_ML_2DMAT;
    size_t rows = 1;
    size_t columns = 1;
    if (isVector) columns = static_cast<size_t>(nRows);
    if (isMatrix) {
        rows = static_cast<size_t>(nRows);
        columns = static_cast<size_t>(nCols);
    }
    std::vector<record_reader::Number> elements;  // row by row, as read
    if (isVector || isMatrix) {
        if (read.kind != Value::Kind::Matrix) return "a vector or matrix was written, not read";
        const bool none = rows == 0 || columns == 0;
        if ((none && (read.rows != 0 || read.columns != 0)) ||
            (!none && (read.rows != rows || read.columns != columns))) {
            return "read " + std::to_string(read.rows) + "x" + std::to_string(read.columns) + ", written " +
                   std::to_string(rows) + "x" + std::to_string(columns);
        }
        if (none) return "";
        elements = read.elements;
    } else {
        if (read.kind != Value::Kind::Number) return "a number was written, not read";
        elements = {read.number};
    }
    const void* realData = value;
    const void* imagData = nullptr;
    if (separate) {
        const auto* parts = static_cast<const RTWComplexParts*>(value);
        realData = parts->realData;
        imagData = parts->imagData;
    }
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns; ++c) {
            const size_t k = c * rows + r;  // the data are column-major
            const record_reader::Number& number = elements[r * columns + c];
            if (number.isComplex() != isComplex) return "element " + std::to_string(k) + ": complex or not";
            const bool same = !isComplex ? sameElement(number.real, typeId, realData, k)
                              : separate ? sameElement(number.real, typeId, realData, k) &&
                                               sameElement(number.imag, typeId, imagData, k)
                                         : sameElement(number.real, typeId, realData, 2 * k) &&
                                               sameElement(number.imag, typeId, realData, 2 * k + 1);
            if (!same) return "element " + std::to_string(k) + " reads otherwise than written";
        }
    }
    return "";
}

inline std::string mismatch(const record_reader::Line& line, int32_t kind, const char* name, const void* value,
                            int32_t dtInfoWord, int32_t nRows, int32_t nCols) {
    using record_reader::Value;
    if (line.name != name) return "name read as " + line.name;
    switch (kind) {
    case SSWRITE_VALUE_STR:
        return line.valueText == static_cast<const char*>(value) ? "" : "the text given is not the text read";
    case SSWRITE_VALUE_QSTR:
        if (line.value.kind != Value::Kind::Text) return "a quoted text was written, not read";
        return line.value.text == static_cast<const char*>(value) ? "" : "the quoted text reads otherwise";
    case SSWRITE_VALUE_VECT_STR: {
        std::vector<std::string> written;
        for (int32_t i = 0; i < nRows; ++i) written.emplace_back(static_cast<const char* const*>(value)[i]);
        if (written.empty()) {
            return line.value.kind == Value::Kind::Matrix && line.value.rows == 0 ? ""
                                                                                  : "an empty list reads otherwise";
        }
        if (line.value.kind != Value::Kind::Texts) return "a list of texts was written, not read";
        return line.value.texts == written ? "" : "the texts read otherwise";
    }
    default: return numericMismatch(line.value, kind, value, dtInfoWord, nRows, nCols);
    }
}

}  // namespace detail

// In place of simhost::CodeGenRecord::writeNameValuePair (arg is the
// record): a pair the host writes must read back as one line of the pair's
// name and the value handed over; a refused pair must write nothing.
inline int writeCheckedPair(void* arg, int32_t kind, const char* name, const void* value, int32_t dtInfoWord,
                            int32_t nRows, int32_t nCols) {
    const auto* record = static_cast<const simhost::CodeGenRecord*>(arg);
    const size_t before = record->text().size();
    const int answer = simhost::CodeGenRecord::writeNameValuePair(arg, kind, name, value, dtInfoWord, nRows, nCols);
    const std::string appended = record->text().substr(before);
    if (answer != 1) {
        if (!appended.empty()) ADD_FAILURE() << "a pair the host refused wrote " << appended;
        return answer;
    }
    const std::string content = appended.substr(appended.find_first_not_of(' '));
    const record_reader::Record read = record_reader::read(content);
    std::string problem;
    if (!read.ok) {
        problem = read.error;
    } else if (read.lines.size() != 1 || read.lines[0].kind != record_reader::Line::Kind::Pair) {
        problem = "the pair reads as something else";
    } else {
        problem = detail::mismatch(read.lines[0], kind, name, value, dtInfoWord, nRows, nCols);
    }
    if (!problem.empty()) {
        ADD_FAILURE() << "pair " << name << " (kind " << kind << ") does not read back: " << problem
                      << "\n  written: " << appended;
    }
    return answer;
}

// Points the block's pair writer at writeCheckedPair; the block's record
// must be the host's (HostBlock with a CodeGenRecord).
inline void watch(simhost::HostBlock& block) {
    if (block.modelInfo.writeRTWNameValuePairFcn == &simhost::CodeGenRecord::writeNameValuePair) {
        block.modelInfo.writeRTWNameValuePairFcn = &writeCheckedPair;
    }
}

// The whole text reads strictly. Writing that stopped part of the way, at a
// writer call the host refused or at an error the module reported
// (stoppedByAnError), may have left blocks open; only then may the record
// end inside a block.
inline testing::AssertionResult readsBack(const simhost::CodeGenRecord& record, bool stoppedByAnError = false) {
    bool stopped = stoppedByAnError;
    for (const auto& call : record.trace()) stopped = stopped || call.answer != 1;
    const record_reader::Record read = record_reader::read(record.text(), stopped);
    if (read.ok) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the record does not read back: " << read.error << "\n" << record.text();
}

}  // namespace record_check
