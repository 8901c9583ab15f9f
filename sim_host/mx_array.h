// The project's stand-in for the host's array library.
//
// Defines mxArray and every host library function the module declares in
// host_interface/host_library.h, with C linkage, in a shared library that
// test programs and blockhost link against. A module loaded with dlopen
// resolves its undefined host functions to these definitions, as it would to
// a real host's. The allocation log, entry calls and module loading have
// headers of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/host_library.h"
// The host's other concerns, each in its own header; included here so that
// a program that uses the whole library names one.
#include "call_memory.h"
#include "entry_call.h"
#include "loaded_module.h"

// A host array: a class, dimensions (at least two), complexity and data.
// Real and imaginary parts are stored separately, column-major. An array
// with no elements has no data (mxGetPr answers null). A sparse array (two
// dimensions, double or logical) holds only its stored elements: ir and jc
// index them, and its data are exactly those, none when nothing is stored.
// The first two dimensions are held in the array itself, so that a matrix
// takes no allocation for them.
struct mxArray {
    mxClassID classId = mxDOUBLE_CLASS;
    size_t rows = 0;                 // the first dimension
    size_t columns = 0;              // the second
    std::vector<size_t> higherDims;  // the third on; empty for a matrix
    bool isComplex = false;
    std::vector<unsigned char> realBytes;  // numberOfElements (or stored elements) * elementSize
    std::vector<unsigned char> imagBytes;  // same, when complex
    bool isSparse = false;                 // sparse storage: ir, jc and stored data
    std::vector<mwIndex> ir;               // sparse: row of each stored element
    std::vector<mwIndex> jc;               // sparse: columns + 1 offsets into ir and the data
    bool forgeNullData = false;            // tests: data pointer answers null anyway
    bool forgeNullIndex = false;           // tests: a sparse array's ir and jc answer null anyway
};

// Host functions beyond those the module calls.
extern "C" {
void mxDestroyArray(mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
}

namespace simhost {

struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// Bytes per element of a class; 0 for classes without element data.
size_t elementSize(mxClassID classId);

// Zero-filled array of any class with the given dimensions.
ArrayPtr makeArray(mxClassID classId, std::vector<size_t> dims, bool isComplex = false);

// Convenience constructors; matrices are given column-major.
ArrayPtr makeDouble(double value);
ArrayPtr makeComplexDouble(double real, double imag);
ArrayPtr makeDoubleMatrix(size_t rows, size_t cols, const std::vector<double>& columnMajor);
ArrayPtr makeDoubleRow(const std::vector<double>& values);
ArrayPtr makeDoubleColumn(const std::vector<double>& values);
ArrayPtr makeEmptyDouble(size_t rows = 0, size_t cols = 0);
ArrayPtr makeInt32Row(const std::vector<int32_t>& values);
ArrayPtr makeString(const std::string& text);  // 1-by-n char array (16-bit characters)
ArrayPtr makeLogical(bool value);
// One element of the given numeric class holding value (converted).
ArrayPtr makeNumericScalar(mxClassID classId, double value);

// Sparse storage of rows x cols elements (no dense allocation, so the
// dimensions may multiply past any address). Entries are given in storage
// order: by column, rows ascending within a column. Real double, complex
// double or logical (values nonzero become true).
struct SparseEntry {
    size_t row;
    size_t column;
    double value;
    double imag = 0.0;
};
ArrayPtr makeSparse(size_t rows, size_t cols, const std::vector<SparseEntry>& entries,
                    mxClassID classId = mxDOUBLE_CLASS, bool isComplex = false);

// The record address and SFCN_RECORD_VERSION as the host's 2-by-1
// registration argument.
ArrayPtr makeRegistrationArgument(const void* record);

// Typed view of an array's real data; null for an empty array.
template <typename T>
T* realData(const mxArray* array) {
    return array->realBytes.empty() ? nullptr
                                    : reinterpret_cast<T*>(const_cast<unsigned char*>(array->realBytes.data()));
}

}  // namespace simhost
