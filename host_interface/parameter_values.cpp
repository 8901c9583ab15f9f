// Numbers from host arrays. Every double the module uses as an integer goes
// through truncateToInt32, so NaN, infinities and values beyond the int32
// range have one defined answer everywhere.

#include "parameter_values.h"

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

namespace {

template <typename T>
double elementAt(const void* data, size_t index) {
    T element;
    std::memcpy(&element, static_cast<const unsigned char*>(data) + index * sizeof(T), sizeof(T));
    return static_cast<double>(element);
}

}  // namespace

double arrayElementAsDouble(const mxArray* array, size_t index) {
    const void* data = mxGetData(array);
    if (data == nullptr) return std::numeric_limits<double>::quiet_NaN();
    switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS: return elementAt<double>(data, index);
    case mxSINGLE_CLASS: return elementAt<float>(data, index);
    case mxINT8_CLASS: return elementAt<int8_t>(data, index);
    case mxUINT8_CLASS: return elementAt<uint8_t>(data, index);
    case mxINT16_CLASS: return elementAt<int16_t>(data, index);
    case mxUINT16_CLASS: return elementAt<uint16_t>(data, index);
    case mxINT32_CLASS: return elementAt<int32_t>(data, index);
    case mxUINT32_CLASS: return elementAt<uint32_t>(data, index);
    case mxINT64_CLASS: return elementAt<int64_t>(data, index);
    case mxUINT64_CLASS: return elementAt<uint64_t>(data, index);
    case mxLOGICAL_CLASS: return elementAt<uint8_t>(data, index);   // one byte per element
    case mxCHAR_CLASS: return elementAt<uint16_t>(data, index);     // 16-bit characters
    default: return std::numeric_limits<double>::quiet_NaN();      // cells, structs: no numbers
    }
}
