// The block's entry in the code-generation record: its four settings as
// 32-bit integers and, in the queued transmit mode, the pointer work element
// that holds the circular transmit buffer on the target.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "../host_interface/parameter_values.h"
#include "../host_interface/rtw_writers.h"
#include "can_tx_block.h"

namespace {

constexpr const char* PWORK = "PWork";
constexpr WorkVectEntry CIRCULAR_BUFFER_ENTRY{"pCanTxCircBuffer", 1};

// Buffers reaches the code generator as int32 data. Data that are int32
// already go through untouched; another class (a dialog may hand doubles)
// is converted element by element with the same truncation as every other
// number, into memory the host releases when the call ends.
const void* buffersAsInt32(const mxArray* buffers, size_t count) {
    if (mxGetClassID(buffers) == mxINT32_CLASS || count == 0) return mxGetPr(buffers);
    if (mxGetData(buffers) == nullptr) return nullptr;  // the writer refuses it
    auto* converted = static_cast<int32_t*>(mxCalloc(count, sizeof(int32_t)));
    for (size_t i = 0; i < count; ++i) converted[i] = truncateToInt32(arrayElementAsDouble(buffers, i));
    return converted;
}

}  // namespace

void mdlRTW(SFcnRecord* S) {
    const int32_t txMode = dialogParameterInt32(S, PARAM_TX_MODE);
    const int32_t fifoQueueLength = dialogParameterInt32(S, PARAM_FIFO_QUEUE_LENGTH);
    const int32_t module = dialogParameterInt32(S, PARAM_MODULE);
    const mxArray* buffers = dialogParameter(S, PARAM_BUFFERS);
    const size_t bufferCount = mxGetNumberOfElements(buffers);
    const void* bufferData = buffersAsInt32(buffers, bufferCount);

    const int32_t dtInt32 = dtInfo(DTYPE_INT32, false);
    const RTWParamSetting settings[] = {
        {.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "Module", .value = &module, .dtInfo = dtInt32},
        {.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "TxMode", .value = &txMode, .dtInfo = dtInt32},
        {.kind = SSWRITE_VALUE_DTYPE_VECT, .name = "Buffers", .value = bufferData,
         .nItems = truncateToInt32(static_cast<double>(bufferCount)), .dtInfo = dtInt32},
        {.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "FifoQueueLength", .value = &fifoQueueLength,
         .dtInfo = dtInt32},
    };
    // Failures travel in the error status; the work vector is written even
    // when the settings were not.
    ssWriteRTWParamSettings(S, static_cast<int32_t>(std::size(settings)), settings);

    if (dialogParameterInt32(S, PARAM_TX_MODE) == TX_MODE_QUEUED) {
        ssWriteRTWWorkVect(S, PWORK, 1, &CIRCULAR_BUFFER_ENTRY);
    }
}
