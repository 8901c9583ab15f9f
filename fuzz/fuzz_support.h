// What the fuzz targets share: a reader that turns the fuzzer's bytes into
// decisions, the property check that aborts the run, and host arrays of any
// class, shape, complexity and value built from the bytes.
//
// Bytes are read from the front, one decision at a time, and an exhausted
// input reads as zeros, so every input is valid and a seed can be written by
// hand (fuzz/make_corpus.py) in the order the target reads it.
#pragma once

#include <algorithm>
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
#include "tests/support/wrapping_dims.h"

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

#define FUZZ_CHECK(condition, what)                                                                  \
    do {                                                                                             \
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

// What the fuzzer chose for an array, kept beside the host's array so that
// an oracle never has to ask the module, or a host function the module asks
// too, what the array holds: its class and dimensions as chosen, whether
// their product fits in size_t (checked here, not by the formula under
// test), and each element's value as it was stored.
struct ArrayFacts {
    struct Stored {  // one element of sparse storage
        size_t row, column;
        double value;
    };

    const mxArray* array = nullptr;
    mxClassID classId = mxDOUBLE_CLASS;
    std::vector<size_t> dims;  // at least two
    bool isComplex = false;
    bool sparse = false;
    bool hasData = false;        // the host hands out a data pointer
    bool countFits = true;       // the product of dims fits in size_t
    size_t count = 0;            // that product, when it fits
    std::vector<double> values;  // full storage: element i as stored; NaN for a class without numbers
    std::vector<Stored> stored;  // sparse storage, in storage order

    size_t rows() const { return dims[0]; }
    // Exactly n elements, counted without wrap-around.
    bool hasCount(size_t n) const { return countFits && count == n; }
    // Element i as stored (i below count): NaN where there is no number to
    // read, 0 where sparse storage holds nothing.
    double element(size_t i) const {
        if (!sparse) return hasData && i < values.size() ? values[i] : std::numeric_limits<double>::quiet_NaN();
        for (const Stored& s : stored) {
            if (s.column * rows() + s.row == i) return s.value;
        }
        return 0.0;
    }
    bool isNumericClass() const {
        switch (classId) {
        case mxDOUBLE_CLASS:
        case mxSINGLE_CLASS:
        case mxINT8_CLASS:
        case mxUINT8_CLASS:
        case mxINT16_CLASS:
        case mxUINT16_CLASS:
        case mxINT32_CLASS:
        case mxUINT32_CLASS:
        case mxINT64_CLASS:
        case mxUINT64_CLASS: return true;
        default: return false;
        }
    }
};

// The product of the dimensions, or false when it does not fit.
inline bool checkedProduct(const std::vector<size_t>& dims, size_t& product) {
    product = 1;
    for (size_t d : dims) {
        if (__builtin_mul_overflow(product, d, &product)) return false;
    }
    return true;
}

// Element i of full storage read back by its class, as the fuzzer wrote it;
// NaN for a class without numbers.
inline double storedValue(mxClassID classId, const unsigned char* bytes, size_t index) {
    auto at = [&](auto zero) {
        decltype(zero) value;
        std::memcpy(&value, bytes + index * sizeof value, sizeof value);
        return static_cast<double>(value);
    };
    switch (classId) {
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

// An array's dimensions as the host holds them: the first two in the
// array itself, the third on beside them.
inline std::vector<size_t> dimensionsOf(const mxArray* array) {
    std::vector<size_t> dims{array->rows, array->columns};
    dims.insert(dims.end(), array->higherDims.begin(), array->higherDims.end());
    return dims;
}

// The facts of a full array the fuzzer has filled; hasData is what it
// decided about the data pointer.
inline ArrayFacts factsOfFull(const mxArray* array, bool hasData) {
    ArrayFacts facts;
    facts.array = array;
    facts.classId = array->classId;
    facts.dims = dimensionsOf(array);
    facts.isComplex = array->isComplex;
    facts.hasData = hasData;
    facts.countFits = checkedProduct(facts.dims, facts.count);
    const bool numbers = simhost::elementSize(facts.classId) != 0;
    for (size_t i = 0; facts.countFits && i < facts.count; ++i) {
        facts.values.push_back(numbers ? storedValue(facts.classId, array->realBytes.data(), i)
                                       : std::numeric_limits<double>::quiet_NaN());
    }
    return facts;
}

struct BuiltArray {
    simhost::ArrayPtr array;
    ArrayFacts facts;
};

// Sparse storage of rows x columns holding the given elements, in any order
// (of two at one place the first is kept), with the facts to check it by.
// The data hold the stored elements only; with none there are no data. The
// project's host makes double and logical storage, as hosts do; any other
// class with numbers is made from it with the data held in that class (only
// real), for the module reads sparse data by class like any other.
inline BuiltArray sparseArray(size_t rows, size_t columns, const std::vector<ArrayFacts::Stored>& elements,
                              mxClassID classId, bool isComplex, const std::vector<double>& imag = {}) {
    std::vector<size_t> order(elements.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (elements[a].column != elements[b].column) return elements[a].column < elements[b].column;
        return elements[a].row < elements[b].row;
    });
    std::vector<simhost::SparseEntry> entries;
    std::vector<ArrayFacts::Stored> stored;
    for (size_t i : order) {
        const ArrayFacts::Stored& e = elements[i];
        if (!stored.empty() && stored.back().column == e.column && stored.back().row == e.row) continue;
        entries.push_back({e.row, e.column, e.value, i < imag.size() ? imag[i] : 0.0});
        // A logical element is true or false, whatever number made it.
        stored.push_back({e.row, e.column, classId == mxLOGICAL_CLASS ? (e.value != 0.0 ? 1.0 : 0.0) : e.value});
    }
    const bool hostClass = classId == mxDOUBLE_CLASS || classId == mxLOGICAL_CLASS;
    if (!hostClass) isComplex = false;
    BuiltArray built{simhost::makeSparse(rows, columns, entries, hostClass ? classId : mxDOUBLE_CLASS, isComplex), {}};
    if (!hostClass) {
        mxArray& array = *built.array;
        array.classId = classId;
        array.realBytes.assign(stored.size() * simhost::elementSize(classId), 0);
        for (size_t k = 0; k < stored.size(); ++k) {
            storeElement(classId, array.realBytes, k, stored[k].value);
            stored[k].value = storedValue(classId, array.realBytes.data(), k);
        }
    }
    ArrayFacts& facts = built.facts;
    facts.array = built.array.get();
    facts.classId = classId;
    facts.dims = {rows, columns};
    facts.isComplex = isComplex;
    facts.sparse = true;
    facts.hasData = !stored.empty();
    facts.countFits = checkedProduct(facts.dims, facts.count);
    facts.stored = std::move(stored);
    return built;
}

inline uint64_t eightBytes(ByteReader& in) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(in.byte()) << (8 * i);
    return value;
}

// Rows of sparse storage: 0 to 4, the rows whose product with the wrapping
// column count wraps around size_t to exactly 1 (2 with twice the columns),
// SIZE_MAX, 2^32, or any eight bytes.
inline size_t sparseRowsFrom(ByteReader& in) {
    const uint8_t selector = in.byte();
    if (selector < 0xF0) return selector % 5;
    switch (selector) {
    case 0xF0: return wrapping_dims::ROWS;
    case 0xF1: return std::numeric_limits<size_t>::max();
    case 0xF2: return static_cast<size_t>(uint64_t{1} << 32);
    default: return static_cast<size_t>(eightBytes(in));
    }
}

// Columns of sparse storage, each of which has an index entry, so they stay
// below 2^16: 0 to 4, the wrapping column count, twice that, or two bytes.
inline size_t sparseColumnsFrom(ByteReader& in) {
    const uint8_t selector = in.byte();
    if (selector < 0xF0) return selector % 5;
    if (selector == 0xF0) return wrapping_dims::COLUMNS;
    if (selector == 0xF1) return 2 * wrapping_dims::COLUMNS;
    const size_t low = in.byte();
    return low | static_cast<size_t>(in.byte()) << 8;
}

// A place below extent (never 0): near the start, near the end, or anywhere.
inline size_t placeFrom(ByteReader& in, size_t extent) {
    const uint8_t selector = in.byte();
    if (selector < 0x80) return selector % extent;
    if (selector < 0xFF) return extent - 1 - (selector - 0x80u) % extent;
    return static_cast<size_t>(eightBytes(in)) % extent;
}

// What a target asks of the arrays it builds.
struct ArrayLimits {
    // A sparse array of more elements than this, but few enough to count as
    // an int32, gets fewer rows: the module copies such a Buffers element by
    // element, and the host writes every element into its record.
    size_t maxCopiedElements = std::numeric_limits<size_t>::max();
    // Whether the host may hand a null handle in place of the array (a
    // record's parameter list may; an entry call's arguments may not).
    bool mayBeNull = false;
};

// An array whose class, dimensions, storage, complexity and values the bytes
// decide:
//   class byte: below 0x80 double, else class (byte % 17), every mxClassID;
//   shape byte: bits 0-1 the number of dimensions (0 to 3), bit 2 complex,
//     bit 6 raw element bytes instead of numbers, and bits 3-5 the storage:
//     000 full; 111 full, but the data pointer is null although there are
//     elements; 001 a class without numbers (a cell, a struct) hands out its
//     element handles, one pointer each, as a host may; 010 an array without
//     elements hands out a pointer all the same (to one byte); 011 no array
//     at all, a null handle, where the limits allow one; 100 sparse (below),
//     101 sparse handed out without its column index (mxGetJc null), 110
//     without either index, so that no element can be found; with sparse
//     storage bit 6 moves the last stored value to a row the array does
//     not have, where it is no element;
//   one byte per dimension, 0 to 4;
//   then each element (real parts, then imaginary parts).
// Sparse storage, of the class byte's class (double for a class without
// numbers; complex by bit 2, double only): rows (sparseRowsFrom), columns
// (sparseColumnsFrom), the number of stored elements (byte % 9) and each
// one's column and row (placeFrom) and value (then imaginary part).
inline BuiltArray arrayFrom(ByteReader& in, const ArrayLimits& limits = {}) {
    const uint8_t classByte = in.byte();
    const auto classId = static_cast<mxClassID>(classByte < 0x80 ? mxDOUBLE_CLASS : classByte % 17);
    const uint8_t shape = in.byte();
    const bool isComplex = (shape & 4) != 0;
    const uint8_t storage = (shape >> 3) & 7;

    if (storage >= 4 && storage <= 6) {
        const mxClassID sparseClass = simhost::elementSize(classId) != 0 ? classId : mxDOUBLE_CLASS;
        const bool sparseComplex = isComplex && sparseClass == mxDOUBLE_CLASS;
        size_t rows = sparseRowsFrom(in);
        size_t columns = sparseColumnsFrom(in);
        size_t count = 0;
        if (!__builtin_mul_overflow(rows, columns, &count) && count > limits.maxCopiedElements &&
            count <= static_cast<size_t>(INT32_MAX)) {
            columns = std::min(columns, limits.maxCopiedElements);
            rows = limits.maxCopiedElements / columns;
        }
        std::vector<ArrayFacts::Stored> elements;
        std::vector<double> imag;
        const size_t n = rows == 0 || columns == 0 ? 0 : in.byte() % 9;
        for (size_t k = 0; k < n; ++k) {
            const size_t column = placeFrom(in, columns);
            const size_t row = placeFrom(in, rows);
            elements.push_back({row, column, numberFrom(in)});
            imag.push_back(sparseComplex ? numberFrom(in) : 0.0);
        }
        BuiltArray built = sparseArray(rows, columns, elements, sparseClass, sparseComplex, imag);
        if ((shape & 0x40) != 0 && !built.facts.stored.empty() && rows < std::numeric_limits<size_t>::max()) {
            built.array->ir.back() = rows + built.array->ir.back() % (std::numeric_limits<size_t>::max() - rows);
            built.facts.stored.pop_back();  // in storage order, as ir
        }
        if (storage != 4) {
            std::vector<mwIndex>().swap(built.array->jc);  // released: mxGetJc answers null
            if (storage == 6) std::vector<mwIndex>().swap(built.array->ir);
            built.facts.stored.clear();
        }
        return built;
    }

    if (storage == 3 && limits.mayBeNull) {
        BuiltArray none;
        none.facts.dims = {0, 0};
        return none;
    }
    std::vector<size_t> dims;
    for (int i = 0; i < (shape & 3); ++i) dims.push_back(in.byte() % 5);
    simhost::ArrayPtr array = simhost::makeArray(classId, dims, isComplex);
    const size_t size = simhost::elementSize(classId);
    size_t elements = 0;
    checkedProduct(dimensionsOf(array.get()), elements);  // at most 4^3
    bool hasData = !array->realBytes.empty();
    switch (storage) {
    case 7:
        array->forgeNullData = true;
        hasData = false;
        break;
    case 1:
        if (size == 0 && elements != 0) {
            array->realBytes.assign(elements * sizeof(void*), 0);
            hasData = true;
        }
        break;
    case 2:
        if (elements == 0) {
            array->realBytes.assign(1, 0);
            hasData = true;
        }
        break;
    default: break;
    }

    const bool raw = (shape & 0x40) != 0;
    for (std::vector<unsigned char>* part : {&array->realBytes, &array->imagBytes}) {
        if (size == 0 || part->empty()) continue;
        for (size_t i = 0; i < elements; ++i) {
            if (raw) {
                for (size_t b = 0; b < size; ++b) (*part)[i * size + b] = in.byte();
            } else {
                storeElement(classId, *part, i, numberFrom(in));
            }
        }
    }
    ArrayFacts facts = factsOfFull(array.get(), hasData);
    return {std::move(array), std::move(facts)};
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
