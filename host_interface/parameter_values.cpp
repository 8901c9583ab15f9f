// Numbers from host arrays. Every double the module uses as an integer goes
// through truncateToInt32, so NaN, infinities and values beyond the int32
// range have one defined answer everywhere.

#include "parameter_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sfunction_record.h"

int32_t truncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    // Both bounds are exact doubles; comparing before the cast keeps the cast
    // inside the range where it is defined.
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (value <= lowest) return std::numeric_limits<int32_t>::min();
    if (value >= highest) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);  // truncates toward zero
}

int32_t dialogParameterInt32(const SFcnRecord* S, int32_t index) {
    return truncateToInt32(mxGetScalar(dialogParameter(S, index)));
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
    default: return std::numeric_limits<double>::quiet_NaN();        // cells, structs: no numbers
    }
}

// Where element `index` of sparse storage sits in its data, or false when
// nothing is stored there. The host keeps each column's rows ascending. An
// index below the element count means at least one row. The rows are read
// only for a column that holds stored elements: with nothing stored a host
// need not hand out any.
bool sparsePosition(const mxArray* array, size_t index, size_t& position) {
    const mwIndex* jc = mxGetJc(array);
    if (jc == nullptr) return false;  // no index: nothing can be found
    const size_t rows = mxGetM(array);
    const size_t row = index % rows;
    const size_t column = index / rows;
    const mwIndex first = jc[column];
    const mwIndex last = jc[column + 1];
    if (first == last) return false;
    const mwIndex* ir = mxGetIr(array);
    const mwIndex* found = std::lower_bound(ir + first, ir + last, row);
    if (found == ir + last || *found != row) return false;
    position = static_cast<size_t>(found - ir);
    return true;
}

}  // namespace

double arrayElementAsDouble(const mxArray* array, size_t index) {
    size_t position = index;
    if (mxIsSparse(array) && !sparsePosition(array, index, position)) return 0.0;
    const void* data = mxGetData(array);
    if (data == nullptr) return std::numeric_limits<double>::quiet_NaN();
    return dataElementAsDouble(array, data, position);
}

void arrayElementsAsInt32(const mxArray* array, size_t count, int32_t* out) {
    const void* data = mxGetData(array);
    if (data == nullptr) return;  // nothing stored, or nothing to read
    if (!mxIsSparse(array)) {
        for (size_t i = 0; i < count; ++i) out[i] = truncateToInt32(dataElementAsDouble(array, data, i));
        return;
    }
    const mwIndex* jc = mxGetJc(array);
    if (jc == nullptr) return;  // no index: nothing to place
    const mwIndex* ir = mxGetIr(array);
    const size_t rows = mxGetM(array);
    const size_t columns = mxGetN(array);
    for (size_t column = 0; column < columns; ++column) {
        for (mwIndex k = jc[column]; k < jc[column + 1]; ++k) {
            out[column * rows + ir[k]] = truncateToInt32(dataElementAsDouble(array, data, k));
        }
    }
}
