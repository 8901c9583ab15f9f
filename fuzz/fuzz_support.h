// What the fuzz targets share: a reader that turns the fuzzer's bytes into
// decisions, the property check that aborts the run, and host arrays of any
// class, shape, complexity and value built from the bytes.
//
// Bytes are read from the front, one decision at a time, and an exhausted
// input reads as zeros, so every input is valid and a seed can be written by
// hand (fuzz/make_corpus.py) in the order the target reads it.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sim_host/mx_array.h"

namespace fuzz {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool bit() { return (byte() & 1u) != 0; }
    // Four bytes, least significant first.
    uint32_t word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(byte()) << (8 * i);
        return value;
    }
    int32_t int32() {
        const uint32_t value = word();
        int32_t result;
        std::memcpy(&result, &value, sizeof result);
        return result;
    }
    double rawDouble() {
        uint8_t bytes[8];
        for (uint8_t& b : bytes) b = byte();
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    // A length byte (scaled by `scale`), then that many bytes; NUL bytes are
    // replaced so the text keeps its length as a C string.
    std::string text(size_t scale = 1) {
        const size_t length = byte() * scale;
        std::string result;
        for (size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>(byte());
            result += c == '\0' ? 'x' : c;
        }
        return result;
    }
    bool exhausted() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A property that does not hold ends the run with the reason, so libFuzzer
// keeps the input as a crash.
[[noreturn]] inline void fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, what)                                                       \
    do {                                                                                  \
        if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, std::string(#condition " -- ") + (what)); \
    } while (0)

// The numbers that break careless code: NaN, infinities, huge, negative
// zero, fractions, the ends of the int32 range and the record version.
inline double specialValue(uint8_t selector) {
    static const double table[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        -0.0,
        0.0,
        1.0,
        3.0,
        3.7,
        0.5,
        -0.5,
        2147483648.0,
        -2147483648.0,
        2147483647.0,
        -2147483649.0,
        1e300,
        -1e300,
        5200229.0,
        5200229.5,
        4.9e-324,
        2.0,
        -3.5,
        0.01,
        101.2,
        113.9,
    };
    return table[selector % (sizeof table / sizeof table[0])];
}

// One double: a special value, eight raw bytes, or a small whole number.
inline double numberFrom(ByteReader& in) {
    const uint8_t selector = in.byte();
    if (selector < 0x30) return specialValue(selector);
    if (selector < 0x40) return in.rawDouble();
    return static_cast<double>(static_cast<int>(selector) - 0xA0);  // -96 .. 95
}

// Conversions a host makes when it stores a double in an integer class:
// NaN is 0, the rest truncates and saturates; defined for every double.
template <typename T>
T saturating(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

inline float toFloat(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

template <typename T>
void put(std::vector<unsigned char>& bytes, size_t index, T value) {
    std::memcpy(bytes.data() + index * sizeof(T), &value, sizeof(T));
}

inline void storeElement(mxClassID classId, std::vector<unsigned char>& bytes, size_t index, double value) {
    switch (classId) {
    case mxDOUBLE_CLASS: put(bytes, index, value); break;
    case mxSINGLE_CLASS: put(bytes, index, toFloat(value)); break;
    case mxINT8_CLASS: put(bytes, index, saturating<int8_t>(value)); break;
    case mxUINT8_CLASS: put(bytes, index, saturating<uint8_t>(value)); break;
    case mxINT16_CLASS: put(bytes, index, saturating<int16_t>(value)); break;
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: put(bytes, index, saturating<uint16_t>(value)); break;
    case mxINT32_CLASS: put(bytes, index, saturating<int32_t>(value)); break;
    case mxUINT32_CLASS: put(bytes, index, saturating<uint32_t>(value)); break;
    case mxINT64_CLASS: put(bytes, index, saturating<int64_t>(value)); break;
    case mxUINT64_CLASS: put(bytes, index, saturating<uint64_t>(value)); break;
    case mxLOGICAL_CLASS: put(bytes, index, static_cast<uint8_t>(value != 0.0 ? 1 : 0)); break;
    default: break;
    }
}

// An array whose class, dimensions, complexity and values the bytes decide:
//   class byte: below 0x80 double, else class (byte % 17), every mxClassID;
//   shape byte: bits 0-1 the number of dimensions (0 to 3), bit 2 complex,
//     bit 6 raw element bytes instead of numbers, bits 3-5 all set: the data
//     pointer answers null although there are elements;
//   one byte per dimension, 0 to 4;
//   then each element (real parts, then imaginary parts).
inline simhost::ArrayPtr arrayFrom(ByteReader& in) {
    const uint8_t classByte = in.byte();
    const auto classId = static_cast<mxClassID>(classByte < 0x80 ? mxDOUBLE_CLASS : classByte % 17);
    const uint8_t shape = in.byte();
    std::vector<size_t> dims;
    for (int i = 0; i < (shape & 3); ++i) dims.push_back(in.byte() % 5);
    const bool isComplex = (shape & 4) != 0;
    simhost::ArrayPtr array = simhost::makeArray(classId, dims, isComplex);
    array->forgeNullData = (shape & 0x38) == 0x38;

    const size_t size = simhost::elementSize(classId);
    const bool raw = (shape & 0x40) != 0;
    for (std::vector<unsigned char>* part : {&array->realBytes, &array->imagBytes}) {
        if (size == 0) break;
        const size_t count = part->size() / size;
        for (size_t i = 0; i < count; ++i) {
            if (raw) {
                for (size_t b = 0; b < size; ++b) (*part)[i * size + b] = in.byte();
            } else {
                storeElement(classId, *part, i, numberFrom(in));
            }
        }
    }
    return array;
}

// Element i of an array read by its class, as the module reads numbers; NaN
// for a class without numbers or an array without data.
inline double elementValue(const mxArray* array, size_t index) {
    const void* data = mxGetData(array);
    if (data == nullptr) return std::numeric_limits<double>::quiet_NaN();
    const auto* bytes = static_cast<const unsigned char*>(data);
    auto at = [&](auto zero) {
        decltype(zero) value;
        std::memcpy(&value, bytes + index * sizeof value, sizeof value);
        return static_cast<double>(value);
    };
    switch (array->classId) {
    case mxDOUBLE_CLASS: return at(0.0);
    case mxSINGLE_CLASS: return at(0.0f);
    case mxINT8_CLASS: return at(int8_t{});
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return at(uint8_t{});
    case mxINT16_CLASS: return at(int16_t{});
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return at(uint16_t{});
    case mxINT32_CLASS: return at(int32_t{});
    case mxUINT32_CLASS: return at(uint32_t{});
    case mxINT64_CLASS: return at(int64_t{});
    case mxUINT64_CLASS: return at(uint64_t{});
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

// The module's truncation, stated again from its definition: toward zero,
// saturating, NaN giving 0.
inline int32_t truncated(double value) {
    return saturating<int32_t>(value);
}

// Same bits: NaN equals NaN, and -0.0 differs from 0.0.
inline bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace fuzz
