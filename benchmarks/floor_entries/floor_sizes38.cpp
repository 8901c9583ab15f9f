// The floor of a registration call: an entry that only creates the 38-by-1
// sizes vector and fills it with the numbers the block's command-line call
// returns for the benchmarks' parameters (transmit mode 3). Anything a
// registration call costs beyond this is the block's own set-up and the host
// services it asks for. Built from our own host declarations only.

#include <cstddef>

#include "host_interface/host_library.h"

namespace {

constexpr size_t SIZES_LENGTH = 38;

// One input port, one sample time, five parameters, one PWork, options
// 0x2020, record version and the command-line port-count flag.
constexpr double SIZES[SIZES_LENGTH] = {
    0,       0, 0, 1, 0,      0, 1, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    5200229, 0, 0, 0, 0x2020, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray* plhs[], int, const mxArray*[]) {
    mxArray* sizes = mxCreateDoubleMatrix(SIZES_LENGTH, 1, mxREAL);
    double* out = mxGetPr(sizes);
    for (size_t i = 0; i < SIZES_LENGTH; ++i) out[i] = SIZES[i];
    plhs[0] = sizes;
}
