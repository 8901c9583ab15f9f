// The host's array and call libraries, as this module sees them.
//
// The host process supplies every function declared here; the module never
// defines them and links against no library that does. On Linux the dynamic
// loader binds them to the host's own definitions when the module is loaded;
// on 32-bit Windows they come from the host's import libraries. The types
// follow the host ABI: counts and sizes are size_t, predicates are bool, the
// complexity flag is a 32-bit enum, and arrays are opaque handles.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// An array owned by the host. The module only ever holds pointers to one.
struct mxArray;

// Complexity flag of a new numeric array.
enum mxComplexity : int32_t {
    mxREAL = 0,
    mxCOMPLEX = 1,
};

// Class of an array's elements, numbered as the host numbers them.
enum mxClassID : int32_t {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS = 1,
    mxSTRUCT_CLASS = 2,
    mxLOGICAL_CLASS = 3,
    mxCHAR_CLASS = 4,
    mxVOID_CLASS = 5,
    mxDOUBLE_CLASS = 6,
    mxSINGLE_CLASS = 7,
    mxINT8_CLASS = 8,
    mxUINT8_CLASS = 9,
    mxINT16_CLASS = 10,
    mxUINT16_CLASS = 11,
    mxINT32_CLASS = 12,
    mxUINT32_CLASS = 13,
    mxINT64_CLASS = 14,
    mxUINT64_CLASS = 15,
    mxFUNCTION_CLASS = 16,
};

// Real data of an array, read as doubles; may be null for an empty array.
double* mxGetPr(const mxArray* array);
// Real data of an array of any class, elements in order; may be null.
void* mxGetData(const mxArray* array);
// Value of the first element converted to double; 0 for an empty array.
double mxGetScalar(const mxArray* array);
size_t mxGetM(const mxArray* array);  // rows
size_t mxGetN(const mxArray* array);  // columns (all dimensions after the first)
bool mxIsComplex(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
// True for sparse storage, whose data holds only the stored (nonzero) elements.
bool mxIsSparse(const mxArray* array);
// Index of sparse storage. Column j holds the stored elements k from jc[j]
// up to jc[j + 1], element k at row ir[k] with its value at data[k]; jc has
// one entry more than the array has columns.
using mwIndex = size_t;
mwIndex* mxGetIr(const mxArray* array);
mwIndex* mxGetJc(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);

// Zero-filled memory that the host releases when the entry call ends.
void* mxCalloc(size_t count, size_t elementSize);
mxArray* mxCreateDoubleMatrix(size_t rows, size_t columns, mxComplexity complexity);

// Ends the current entry call with the message; never returns to the module.
// A host may leave the call by a long jump or by unwinding, so no frame of
// the module between the entry point and this call may need clean-up.
[[noreturn]] void mexErrMsgTxt(const char* message);

}  // extern "C"
