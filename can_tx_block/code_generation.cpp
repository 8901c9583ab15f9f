// The block's entry in the code-generation record: its four settings as
// 32-bit integers and, in the queued transmit mode, the pointer work element
// that holds the circular transmit buffer on the target.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "host_interface/parameter_values.h"
#include "host_interface/rtw_writers.h"
#include "can_tx_block.h"

namespace {

constexpr const char* PWORK = "PWork";
constexpr WorkVectEntry CIRCULAR_BUFFER_ENTRY{"pCanTxCircBuffer", 1};

// The module's own text: the protocol fixes none for a record without the
// parameters mdlRTW writes. The block's other messages are the protocol's.
constexpr const char* MSG_MISSING_PARAMETERS =
    "The CAN Transmit block needs its dialog parameters Module, TxMode, Buffers and FifoQueueLength to write its "
    "code-generation record.";

// Buffers reaches the code generator as int32 data. Full int32 data go
// through untouched; another class (a dialog may hand doubles), or sparse
// storage, whose data hold only the stored values, is converted with the
// same truncation as every other number into memory the host releases when
// the call ends. A count the record cannot carry as an int32 is not read at
// all: the writer then refuses the null value.
const void* buffersAsInt32(const mxArray* buffers, size_t count) {
    if (count > static_cast<size_t>(INT32_MAX)) return nullptr;
    if (count == 0) return mxGetPr(buffers);  // nothing to convert; the writer does not look
    if (!mxIsSparse(buffers)) {
        if (mxGetClassID(buffers) == mxINT32_CLASS) return mxGetPr(buffers);
        if (mxGetData(buffers) == nullptr) return nullptr;  // the writer refuses it
    }
    auto* converted = static_cast<int32_t*>(mxCalloc(count, sizeof(int32_t)));
    arrayElementsAsInt32(buffers, count, converted);
    return converted;
}

}  // namespace

void mdlRTW(SFcnRecord* S) {
    // The four parameters written; SampleTime is not read here.
    const mxArray* params[NUM_DIALOG_PARAMS] = {};
    for (const int32_t index : {PARAM_MODULE, PARAM_TX_MODE, PARAM_BUFFERS, PARAM_FIFO_QUEUE_LENGTH}) {
        params[index] = dialogParameter(S, index);
        if (params[index] == nullptr) {
            setErrorStatus(S, MSG_MISSING_PARAMETERS);
            return;
        }
    }
    const mxArray* txModeParam = params[PARAM_TX_MODE];
    const mxArray* fifoParam = params[PARAM_FIFO_QUEUE_LENGTH];
    const mxArray* moduleParam = params[PARAM_MODULE];
    const mxArray* buffers = params[PARAM_BUFFERS];

    const int32_t txMode = scalarInt32(txModeParam);
    const int32_t fifoQueueLength = scalarInt32(fifoParam);
    const int32_t module = scalarInt32(moduleParam);
    const size_t bufferCount = elementCount(buffers);
    const void* bufferData = buffersAsInt32(buffers, bufferCount);

    const int32_t dtInt32 = dtInfo(DTYPE_INT32, false);
    const RTWParamSetting settings[] = {
        {.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "Module", .value = &module, .dtInfo = dtInt32},
        {.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "TxMode", .value = &txMode, .dtInfo = dtInt32},
        {.kind = SSWRITE_VALUE_DTYPE_VECT,
         .name = "Buffers",
         .value = bufferData,
         .nItems = truncateToInt32(static_cast<double>(bufferCount)),
         .dtInfo = dtInt32},
        {.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "FifoQueueLength", .value = &fifoQueueLength, .dtInfo = dtInt32},
    };
    // Failures travel in the error status; the work vector is written even
    // when the settings were not.
    ssWriteRTWParamSettings(S, static_cast<int32_t>(std::size(settings)), settings);

    // TxMode is read once more for the work vector, as the protocol orders;
    // the parameter is not tunable, so both reads agree with numPWork.
    if (scalarInt32(txModeParam) == TX_MODE_QUEUED) {
        ssWriteRTWWorkVect(S, PWORK, 1, &CIRCULAR_BUFFER_ENTRY);
    }
}
