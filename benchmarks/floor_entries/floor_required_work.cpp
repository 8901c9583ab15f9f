// The floor of a command-line registration call against what such a call of
// this block must do: an entry that makes exactly the host calls the call
// needs, in the module's order, and nothing else. It asks FLAG for its
// element count, that it is real and numeric, and its one value by its
// storage and class; asks the second argument's row count (the host's own
// call would have two); takes the four mxCalloc blocks a command-line record
// consists of (the record, its model information, the parameter handles,
// the input port record); reads TxMode; and returns the sizes vector, filled
// as floor_sizes38 fills it. It decides nothing from the answers. Anything
// the module costs beyond this is its own code. Built from our own host
// declarations only.

#include <cstddef>

#include "host_interface/host_library.h"
#include "host_interface/sfunction_record.h"

namespace {

constexpr int FLAG_RHS = 3;
constexpr int RECORD_RHS = 1;
constexpr int FIRST_PARAM_RHS = 4;
constexpr int TX_MODE_RHS = FIRST_PARAM_RHS + 2;

// The benchmarks' parameters (transmit mode 3), as in floor_sizes38.
constexpr double SIZES[SIZES_VECTOR_LENGTH] = {
    0,       0, 0, 1, 0,      0, 1, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    5200229, 0, 0, 0, 0x2020, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray* plhs[], int nrhs,
                                                                   const mxArray* prhs[]) {
    const mxArray* flag = prhs[FLAG_RHS];
    mxGetM(flag);
    mxGetN(flag);
    mxIsComplex(flag);
    mxIsNumeric(flag);
    mxIsSparse(flag);
    mxGetData(flag);
    mxGetClassID(flag);
    mxGetM(prhs[RECORD_RHS]);

    mxCalloc(1, sizeof(SFcnRecord));
    mxCalloc(1, sizeof(SFcnModelInfo));
    mxCalloc(static_cast<size_t>(nrhs - FIRST_PARAM_RHS),
             sizeof(const mxArray*));  // NOLINT(bugprone-sizeof-expression)
    mxCalloc(1, sizeof(InputPortRecord));
    mxGetScalar(prhs[TX_MODE_RHS]);

    mxArray* sizes = mxCreateDoubleMatrix(SIZES_VECTOR_LENGTH, 1, mxREAL);
    double* out = mxGetPr(sizes);
    for (size_t i = 0; i < SIZES_VECTOR_LENGTH; ++i) out[i] = SIZES[i];
    plhs[0] = sizes;
}
