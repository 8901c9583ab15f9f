// Method calls by flag. The host has the module run a method by calling
// mexFunction with a negative left-hand count, its record in plhs[1] and a
// flag from 101 to 142. Every flag is routed here, in one switch: a filled
// slot is called with the arguments the record carries, anything else is
// answered through the error status. The dispatcher never ends the call
// through mexErrMsgTxt and never writes a left-hand slot.

#include "method_dispatch.h"

#include <cstdint>

#include "block_methods.h"
#include "parameter_values.h"

namespace {

// The protocol's texts, word for word.
constexpr const char* MSG_VAR_HIT_UNDEFINED =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
constexpr const char* MSG_ZERO_CROSSINGS_UNDEFINED =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";
constexpr const char* MSG_INVALID_FLAG = "Invalid flag encountered in sfunction";
constexpr const char* MSG_UNEXPECTED_SET_WORK_WIDTHS = "Unexpected call to mdlSetWorkWidths";
constexpr const char* MSG_UNEXPECTED_CHECK_PARAMETERS = "Unexpected call to mdlCheckParameters";
constexpr const char* MSG_UNEXPECTED_SET_INPUT_DATA_TYPE = "Unexpected call to mdlSetInputPortDataType";
constexpr const char* MSG_UNEXPECTED_SET_OUTPUT_DATA_TYPE = "Unexpected call to mdlSetOutputPortDataType";
constexpr const char* MSG_UNEXPECTED_SET_INPUT_WIDTH = "Unexpected call to mdlSetInputPortWidth";
constexpr const char* MSG_UNEXPECTED_SET_OUTPUT_WIDTH = "Unexpected call to mdlSetOutputPortWidth";
constexpr const char* MSG_UNEXPECTED_RTW = "Unexpected call to mdlRTW";
constexpr const char* MSG_UNEXPECTED_SET_INPUT_COMPLEX = "Unexpected call to mdlSetInputPortComplexSignal";
constexpr const char* MSG_UNEXPECTED_SET_OUTPUT_COMPLEX = "Unexpected call to mdlSetOutputPortComplexSignal";
constexpr const char* MSG_UNEXPECTED_SET_INPUT_SAMPLE_TIME = "Unexpected call to mdlSetInputPortSampleTime";
constexpr const char* MSG_UNEXPECTED_SET_OUTPUT_SAMPLE_TIME = "Unexpected call to mdlSetOutputPortSampleTime";
constexpr const char* MSG_UNEXPECTED_SET_INPUT_DIMS = "Unexpected call to mdlSetInputPortDimensionInfo";
constexpr const char* MSG_UNEXPECTED_SET_OUTPUT_DIMS = "Unexpected call to mdlSetOutputPortDimensionInfo";
constexpr const char* MSG_UNEXPECTED_SET_FRAME_DATA = "Unexpected call to mdlSetInputPortFrameData";
constexpr const char* MSG_UNEXPECTED_DEFAULT_DIMS = "Unexpected call to mdlSetDefaultPortDimensionInfo";
constexpr const char* MSG_UNEXPECTED_DEFAULT_DATA_TYPES = "Unexpected call to mdlSetDefaultPortDataTypes";
constexpr const char* MSG_UNEXPECTED_DEFAULT_COMPLEX = "Unexpected call to mdlSetDefaultPortComplexSignals";
constexpr const char* MSG_UNEXPECTED_PROPAGATION_PASS = "Unexpected call to mdlInitializePropagationPass";

// Flags of the protocol.
enum : int32_t {
    FLAG_INITIALIZE_SAMPLE_TIMES = 101,
    FLAG_GET_TIME_OF_NEXT_VAR_HIT = 103,
    FLAG_OUTPUTS = 104,
    FLAG_TERMINATE = 107,
    FLAG_ZERO_CROSSINGS = 108,
    FLAG_SET_WORK_WIDTHS = 111,
    FLAG_CHECK_PARAMETERS = 112,
    FLAG_SET_INPUT_DATA_TYPE = 113,
    FLAG_SET_OUTPUT_DATA_TYPE = 114,
    FLAG_SET_INPUT_WIDTH = 115,
    FLAG_SET_OUTPUT_WIDTH = 116,
    FLAG_RTW = 119,
    FLAG_SET_INPUT_COMPLEX = 120,
    FLAG_SET_OUTPUT_COMPLEX = 121,
    FLAG_SET_INPUT_SAMPLE_TIME = 122,
    FLAG_SET_OUTPUT_SAMPLE_TIME = 123,
    FLAG_SET_INPUT_DIMS = 126,
    FLAG_SET_OUTPUT_DIMS = 127,
    FLAG_SET_FRAME_DATA = 128,
    FLAG_DEFAULT_DIMS = 131,
    FLAG_DEFAULT_DATA_TYPES = 132,
    FLAG_DEFAULT_COMPLEX = 133,
    FLAG_PROPAGATION_PASS = 142,
};

constexpr int RECORD_LHS = 1;  // the host's record, in place of an array handle

// Each helper calls a filled slot or sets the row's message.
void callRecordMethod(SFcnRecord* S, RecordMethod method, const char* unexpected) {
    if (method == nullptr) {
        setErrorStatus(S, unexpected);
        return;
    }
    method(S);
}

void callPortMethod(SFcnRecord* S, PortIntMethod method, const char* unexpected) {
    if (method == nullptr) {
        setErrorStatus(S, unexpected);
        return;
    }
    method(S, S->sizes.callArg, S->modelInfo->portMethodArg);
}

void callSampleTimeMethod(SFcnRecord* S, PortSampleTimeMethod method, const char* unexpected) {
    if (method == nullptr) {
        setErrorStatus(S, unexpected);
        return;
    }
    method(S, S->sizes.callArg, S->modelInfo->sampleTimeArg, S->modelInfo->offsetTimeArg);
}

bool usesDimensionInfo(const SFcnRecord* S) {
    return (S->sizes.sizeFlags & SIZE_FLAG_PORT_DIMENSION_INFO) != 0;
}

// A port width slot holds the width form while sizeFlags bit 0 is clear and
// the dimension form while it is set; the form the flag does not announce is
// never read, so a flag that the bit rules out is refused.
void callWidthSlot(SFcnRecord* S, const PortWidthSlot& slot, const char* unexpected) {
    if (usesDimensionInfo(S)) {
        setErrorStatus(S, unexpected);
        return;
    }
    callPortMethod(S, slot.setWidth, unexpected);
}

void callDimensionSlot(SFcnRecord* S, const PortWidthSlot& slot, const char* unexpected) {
    if (!usesDimensionInfo(S) || slot.setDimensionInfo == nullptr) {
        setErrorStatus(S, unexpected);
        return;
    }
    slot.setDimensionInfo(S, S->sizes.callArg, S->modelInfo->dimsArg);
}

}  // namespace

void dispatchMethodCall(mxArray* plhs[], const mxArray* prhs[]) {
    // The flag is truncated like every other number the module uses as an
    // integer: NaN, infinities and values beyond int32 land outside 101..142.
    const int32_t flag = truncateToInt32(mxGetPr(prhs[FLAG_RHS])[0]);
    SFcnRecord* S = reinterpret_cast<SFcnRecord*>(plhs[RECORD_LHS]);
    SFcnMethods& methods = S->methods;

    switch (flag) {
    case FLAG_INITIALIZE_SAMPLE_TIMES: blockMethods.initializeSampleTimes(S); return;  // whatever the slot holds
    case FLAG_GET_TIME_OF_NEXT_VAR_HIT: reportVarHitUndefined(S); return;
    case FLAG_OUTPUTS:    // the block has no work per step
    case FLAG_TERMINATE:  // nor anything to release
        return;
    case FLAG_ZERO_CROSSINGS: reportZeroCrossingsUndefined(S); return;

    case FLAG_SET_WORK_WIDTHS: callRecordMethod(S, methods.mdlSetWorkWidths, MSG_UNEXPECTED_SET_WORK_WIDTHS); return;
    case FLAG_CHECK_PARAMETERS:
        callRecordMethod(S, methods.mdlCheckParameters, MSG_UNEXPECTED_CHECK_PARAMETERS);
        return;
    case FLAG_SET_INPUT_DATA_TYPE:
        callPortMethod(S, methods.mdlSetInputPortDataType, MSG_UNEXPECTED_SET_INPUT_DATA_TYPE);
        return;
    case FLAG_SET_OUTPUT_DATA_TYPE:
        callPortMethod(S, methods.mdlSetOutputPortDataType, MSG_UNEXPECTED_SET_OUTPUT_DATA_TYPE);
        return;
    case FLAG_SET_INPUT_WIDTH: callWidthSlot(S, methods.inputPortWidth, MSG_UNEXPECTED_SET_INPUT_WIDTH); return;
    case FLAG_SET_OUTPUT_WIDTH: callWidthSlot(S, methods.outputPortWidth, MSG_UNEXPECTED_SET_OUTPUT_WIDTH); return;
    case FLAG_RTW: callRecordMethod(S, methods.mdlRTW, MSG_UNEXPECTED_RTW); return;
    case FLAG_SET_INPUT_COMPLEX:
        callPortMethod(S, methods.mdlSetInputPortComplexSignal, MSG_UNEXPECTED_SET_INPUT_COMPLEX);
        return;
    case FLAG_SET_OUTPUT_COMPLEX:
        callPortMethod(S, methods.mdlSetOutputPortComplexSignal, MSG_UNEXPECTED_SET_OUTPUT_COMPLEX);
        return;
    case FLAG_SET_INPUT_SAMPLE_TIME:
        callSampleTimeMethod(S, methods.mdlSetInputPortSampleTime, MSG_UNEXPECTED_SET_INPUT_SAMPLE_TIME);
        return;
    case FLAG_SET_OUTPUT_SAMPLE_TIME:
        callSampleTimeMethod(S, methods.mdlSetOutputPortSampleTime, MSG_UNEXPECTED_SET_OUTPUT_SAMPLE_TIME);
        return;
    case FLAG_SET_INPUT_DIMS: callDimensionSlot(S, methods.inputPortWidth, MSG_UNEXPECTED_SET_INPUT_DIMS); return;
    case FLAG_SET_OUTPUT_DIMS: callDimensionSlot(S, methods.outputPortWidth, MSG_UNEXPECTED_SET_OUTPUT_DIMS); return;
    case FLAG_SET_FRAME_DATA:
        callPortMethod(S, S->methods2->mdlSetInputPortFrameData, MSG_UNEXPECTED_SET_FRAME_DATA);
        return;
    case FLAG_DEFAULT_DIMS:
        callRecordMethod(S, S->methods2->mdlSetDefaultPortDimensionInfo, MSG_UNEXPECTED_DEFAULT_DIMS);
        return;
    case FLAG_DEFAULT_DATA_TYPES:
        callRecordMethod(S, S->methods2->mdlSetDefaultPortDataTypes, MSG_UNEXPECTED_DEFAULT_DATA_TYPES);
        return;
    case FLAG_DEFAULT_COMPLEX:
        callRecordMethod(S, S->methods2->mdlSetDefaultPortComplexSignals, MSG_UNEXPECTED_DEFAULT_COMPLEX);
        return;
    case FLAG_PROPAGATION_PASS:
        if (S->methods2->mdlInitializePropagationPass == nullptr) {
            setErrorStatus(S, MSG_UNEXPECTED_PROPAGATION_PASS);
            return;
        }
        S->methods2->mdlInitializePropagationPass(S, S->sizes.callArg);
        return;
    default:  // below 101, above 142, and the 19 flags within that the protocol leaves unused
        setErrorStatus(S, MSG_INVALID_FLAG);
        return;
    }
}

void reportVarHitUndefined(SFcnRecord* S) {
    setErrorStatus(S, MSG_VAR_HIT_UNDEFINED);
}

void reportZeroCrossingsUndefined(SFcnRecord* S) {
    setErrorStatus(S, MSG_ZERO_CROSSINGS_UNDEFINED);
}
