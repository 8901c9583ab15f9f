// Reading numbers from the host's arrays: the one truncation of a double to
// a signed 32-bit integer, element counts that cannot wrap, and element
// reads that honour an array's class and storage.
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

// A parameter's number (mxGetScalar) truncated by truncateToInt32.
int32_t scalarInt32(const mxArray* parameter);
// The same for dialog parameter i; the caller has made sure it exists.
int32_t dialogParameterInt32(const SFcnRecord* S, int32_t index);

// Rows times columns, saturating at SIZE_MAX where the product does not fit:
// a sparse array's dimensions can multiply past any address, and a wrapped
// count could make a huge array pass for a small one.
size_t elementCount(const mxArray* array);

// Element i of a numeric, logical or char array as a double, read by the
// array's class so that no more bytes are read than the element holds. The
// caller ensures i is below elementCount. In sparse storage the element is
// found by its stored index, and one that is not stored reads as 0. Any
// other class gives NaN.
double arrayElementAsDouble(const mxArray* array, size_t index);

// All count elements of the array (its elementCount, which the caller has
// found to fit), truncated by truncateToInt32, into out (count words,
// zero-filled by the caller, as mxCalloc hands them out): full storage
// element by element, sparse storage only where a value is stored (a value
// at a row the array does not have is placed nowhere), and nothing for a
// class without numbers, whose elements read as 0. Sparse storage is read
// by the same code as in arrayElementAsDouble.
void arrayElementsAsInt32(const mxArray* array, size_t count, int32_t* out);
