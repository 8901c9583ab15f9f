// Numbers from host arrays. Every double the module uses as an integer goes
// through truncateToInt32, so NaN, infinities and values beyond the int32
// range have one defined answer everywhere.

#include "parameter_values.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "sfunction_record.h"

int32_t truncateToInt32(double value) {
    // Both bounds are exact doubles; testing before the cast keeps the cast
    // inside the range where it is defined. NaN fails every test.
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (value > lowest && value < highest) [[likely]]
        return static_cast<int32_t>(value);  // toward zero
    if (value >= highest) return std::numeric_limits<int32_t>::max();
    if (value <= lowest) return std::numeric_limits<int32_t>::min();
    return 0;  // NaN
}

int32_t scalarInt32(const mxArray* parameter) {
    return truncateToInt32(mxGetScalar(parameter));
}

int32_t dialogParameterInt32(const SFcnRecord* S, int32_t index) {
    return scalarInt32(dialogParameter(S, index));
}

size_t elementCount(const mxArray* array) {
    const size_t rows = mxGetM(array);
    const size_t columns = mxGetN(array);
    if (columns != 0 && rows > std::numeric_limits<size_t>::max() / columns) {
        return std::numeric_limits<size_t>::max();
    }
    return rows * columns;
}

namespace {

template <typename T>
double elementAt(const void* data, size_t index) {
    T element;
    std::memcpy(&element, static_cast<const unsigned char*>(data) + index * sizeof(T), sizeof(T));
    return static_cast<double>(element);
}

// Element `position` of the array's data, by its class.
double dataElementAsDouble(const mxArray* array, const void* data, size_t position) {
    switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS: return elementAt<double>(data, position);
    case mxSINGLE_CLASS: return elementAt<float>(data, position);
    case mxINT8_CLASS: return elementAt<int8_t>(data, position);
    case mxUINT8_CLASS: return elementAt<uint8_t>(data, position);
    case mxINT16_CLASS: return elementAt<int16_t>(data, position);
    case mxUINT16_CLASS: return elementAt<uint16_t>(data, position);
    case mxINT32_CLASS: return elementAt<int32_t>(data, position);
    case mxUINT32_CLASS: return elementAt<uint32_t>(data, position);
    case mxINT64_CLASS: return elementAt<int64_t>(data, position);
    case mxUINT64_CLASS: return elementAt<uint64_t>(data, position);
    case mxLOGICAL_CLASS: return elementAt<uint8_t>(data, position);  // one byte per element
    case mxCHAR_CLASS: return elementAt<uint16_t>(data, position);    // 16-bit characters
    default: return std::numeric_limits<double>::quiet_NaN();         // cells, structs: no numbers
    }
}

// Calls visit(index, k) for each stored element k of the columns from
// firstColumn up to endColumn, column by column, index being the element's
// place in the array. Every read of sparse storage goes through here. A row
// the array does not have places no element, so a host array with a bad row
// index makes no write past the caller's words. Each element is placed by
// its own row index, so the rows of a column may come in any order; a host
// stores them ascending, but nothing here depends on it. The rows are read
// only for a column that holds stored elements: with nothing stored a host
// need not hand out any.
template <typename Visit>
void forEachStored(const mwIndex* ir, const mwIndex* jc, size_t rows, size_t firstColumn, size_t endColumn,
                   Visit visit) {
    for (size_t column = firstColumn; column < endColumn; ++column) {
        for (mwIndex k = jc[column]; k < jc[column + 1]; ++k) {
            if (ir[k] >= rows) continue;  // outside the array
            visit(column * rows + ir[k], k);
        }
    }
}

// Where element `index` of sparse storage sits in its data, or false when
// nothing is stored there. An index below the element count means at least
// one row.
bool sparsePosition(const mxArray* array, size_t index, size_t& position) {
    const mwIndex* jc = mxGetJc(array);
    if (jc == nullptr) return false;  // no index: nothing can be found
    const size_t rows = mxGetM(array);
    const size_t column = index / rows;
    bool found = false;
    forEachStored(mxGetIr(array), jc, rows, column, column + 1, [&](size_t at, mwIndex k) {
        if (at != index) return;
        position = static_cast<size_t>(k);
        found = true;
    });
    return found;
}

}  // namespace

double arrayElementAsDouble(const mxArray* array, size_t index) {
    size_t position = index;
    if (mxIsSparse(array) && !sparsePosition(array, index, position)) return 0.0;
    const void* data = mxGetData(array);
    if (data == nullptr) return std::numeric_limits<double>::quiet_NaN();
    return dataElementAsDouble(array, data, position);
}

namespace {

// Classes whose every value fits an int32 (int8, uint8, int16, uint16,
// int32, logical, char) are cast directly: truncation would leave the value
// as it is. The others go through a double and truncateToInt32. An int64 or
// uint64 up to 2^53 in magnitude becomes that double exactly; a larger one is
// rounded, but it lies far outside the int32 range either way and saturates
// as the integer itself would.
template <typename T>
int32_t elementAsInt32(const void* data, size_t position) {
    T element;
    std::memcpy(&element, static_cast<const unsigned char*>(data) + position * sizeof(T), sizeof(T));
    if constexpr (std::is_integral_v<T> && sizeof(T) <= sizeof(int32_t) &&
                  !(std::is_unsigned_v<T> && sizeof(T) == sizeof(int32_t))) {
        return static_cast<int32_t>(element);
    } else {
        return truncateToInt32(static_cast<double>(element));
    }
}

// Four elements a turn: the loop's own count and test would otherwise cost
// about as much as the conversion of a double.
template <typename T>
void convertFull(const void* data, size_t count, int32_t* out) {
    size_t i = 0;
    for (; count - i >= 4; i += 4) {
        out[i] = elementAsInt32<T>(data, i);
        out[i + 1] = elementAsInt32<T>(data, i + 1);
        out[i + 2] = elementAsInt32<T>(data, i + 2);
        out[i + 3] = elementAsInt32<T>(data, i + 3);
    }
    for (; i < count; ++i) out[i] = elementAsInt32<T>(data, i);
}

// Every place forEachStored gives lies below rows times columns, the count.
template <typename T>
void convertSparse(const void* data, const mwIndex* ir, const mwIndex* jc, size_t rows, size_t columns, int32_t* out) {
    forEachStored(ir, jc, rows, 0, columns, [&](size_t index, mwIndex k) { out[index] = elementAsInt32<T>(data, k); });
}

// The element loops of one class, chosen once per array.
struct Int32Conversion {
    void (*full)(const void* data, size_t count, int32_t* out);
    void (*sparse)(const void* data, const mwIndex* ir, const mwIndex* jc, size_t rows, size_t columns, int32_t* out);
};

template <typename T>
constexpr Int32Conversion conversionOf() {
    return {convertFull<T>, convertSparse<T>};
}

Int32Conversion int32ConversionFor(mxClassID classId) {
    switch (classId) {
    case mxDOUBLE_CLASS: return conversionOf<double>();
    case mxSINGLE_CLASS: return conversionOf<float>();
    case mxINT8_CLASS: return conversionOf<int8_t>();
    case mxUINT8_CLASS: return conversionOf<uint8_t>();
    case mxINT16_CLASS: return conversionOf<int16_t>();
    case mxUINT16_CLASS: return conversionOf<uint16_t>();
    case mxINT32_CLASS: return conversionOf<int32_t>();
    case mxUINT32_CLASS: return conversionOf<uint32_t>();
    case mxINT64_CLASS: return conversionOf<int64_t>();
    case mxUINT64_CLASS: return conversionOf<uint64_t>();
    case mxLOGICAL_CLASS: return conversionOf<uint8_t>();  // one byte per element
    case mxCHAR_CLASS: return conversionOf<uint16_t>();    // 16-bit characters
    default: return {nullptr, nullptr};                    // cells, structs: no numbers
    }
}

}  // namespace

void arrayElementsAsInt32(const mxArray* array, size_t count, int32_t* out) {
    const void* data = mxGetData(array);
    if (data == nullptr) return;  // nothing stored, or nothing to read
    const bool sparse = mxIsSparse(array);
    const Int32Conversion conversion = int32ConversionFor(mxGetClassID(array));
    // No numbers: each element reads as NaN, which truncates to the 0 the
    // caller's words hold already.
    if (conversion.full == nullptr) return;
    if (!sparse) {
        conversion.full(data, count, out);
        return;
    }
    const mwIndex* jc = mxGetJc(array);
    if (jc == nullptr) return;  // no index: nothing to place
    const mwIndex* ir = mxGetIr(array);
    const size_t rows = mxGetM(array);
    const size_t columns = mxGetN(array);
    conversion.sparse(data, ir, jc, rows, columns, out);
}
