// Reading numbers from the host's arrays: the one truncation of a double to
// a signed 32-bit integer, and element reads that honour an array's class.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_library.h"

struct SFcnRecord;

// The one conversion of a double to a signed 32-bit integer: truncation
// toward zero, saturating at the ends of the range, NaN giving 0. Defined for
// every double, so a whole number v is representable exactly when
// truncateToInt32(v) == v.
int32_t truncateToInt32(double value);

// A dialog parameter's number (mxGetScalar) truncated by truncateToInt32.
int32_t dialogParameterInt32(const SFcnRecord* S, int32_t index);

// Element i of a numeric, logical or char array as a double, read by the
// array's class so that no more bytes are read than the element holds. The
// caller ensures i is below the element count. Any other class gives NaN.
double arrayElementAsDouble(const mxArray* array, size_t index);
