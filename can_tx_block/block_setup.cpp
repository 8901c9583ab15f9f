// The block's set-up: the first of its methods to run on any record, host or
// command line. It declares the five parameters, makes sure the two CAN
// message types exist, shapes the one input after the transmit mode, and
// fills the sizes and options.

#include <cstdint>

#include "host_interface/parameter_values.h"
#include "can_message.h"
#include "can_tx_block.h"

namespace {

constexpr const char* MSG_INPUT_NOT_CONNECTED = "The input to this block must be connected to a non-virtual source.";

constexpr uint32_t BLOCK_OPTIONS = 0x20;  // the block's option word; its meaning belongs to the host

bool isDynamicallySizedMode(int32_t txMode) {
    return txMode == TX_MODE_DYNAMIC || txMode == TX_MODE_QUEUED;
}

// Registers one CAN message type unless the registry knows it already.
// Answers false when registration is impossible, which ends the whole
// registration.
bool ensureCanMessageType(SFcnRecord* S, const char* name, int32_t frameType) {
    if (getDataTypeId(S, name) != INVALID_DTYPE_ID) return true;  // someone registered it before
    if (!hasRegisterDataType(S)) return false;
    const int32_t id = registerDataType(S, name);
    if (id == INVALID_DTYPE_ID) return false;

    setDataTypeSize(S, id, CAN_MESSAGE_SIZE);
    const CanMessage zero = canMessageZero(frameType);  // the registry copies it
    setDataTypeZero(S, id, &zero);
    return true;
}

}  // namespace

void registerCanMessageTypes(SFcnRecord* S) {
    if (S->modelInfo->simMode == SIM_MODE_SIZES_CALL_ONLY) return;
    // Extended first: a registry that refuses it gets neither type.
    if (!ensureCanMessageType(S, CAN_MESSAGE_EXTENDED, CAN_FRAME_EXTENDED)) return;
    ensureCanMessageType(S, CAN_MESSAGE_STANDARD, CAN_FRAME_STANDARD);
}

void mdlInitializeSizes(SFcnRecord* S) {
    S->sizes.numSFcnParams = NUM_DIALOG_PARAMS;
    if (S->dlgParamAttribs != nullptr) {
        for (int32_t i = 0; i < NUM_DIALOG_PARAMS; ++i) S->dlgParamAttribs[i] |= SFCNPARAM_NOT_TUNABLE;
    }
    // No parameter may be read until the host has supplied all five.
    if (S->sizes.numSFcnParams != S->dlgParamCount) return;

    registerCanMessageTypes(S);

    setNumInputPorts(S, 1);
    setNumOutputPorts(S, 0);

    const int32_t txMode = dialogParameterInt32(S, PARAM_TX_MODE);

    // A host whose port-count function refused leaves no port 0 to shape;
    // the sizes and options are declared all the same.
    InputPortRecord* input = S->sizes.numInputPorts >= 1 ? S->inputPorts : nullptr;
    if (input != nullptr) {
        if (isDynamicallySizedMode(txMode)) {
            input->width = DYNAMICALLY_SIZED;
            input->attributes = (input->attributes & ~INPUT_PORT_ATTRIBUTE_BIT2) | INPUT_PORT_ATTRIBUTE_BIT1;
        } else {
            input->width = 1;
        }
        input->dataTypeId = DYNAMICALLY_TYPED;
        input->directFeedThrough = 1;
    }

    S->sizes.numContStates = 0;
    S->sizes.numDiscStates = 0;
    S->sizes.numSampleTimes = 1;
    S->sizes.numRWork = 0;
    S->sizes.numIWork = 0;
    S->sizes.numPWork = txMode == TX_MODE_QUEUED ? 1 : 0;  // the circular transmit buffer
    S->sizes.numModes = 0;
    S->sizes.numNonsampledZCs = 0;

    if (input != nullptr && input->connected == 0) setErrorStatus(S, MSG_INPUT_NOT_CONNECTED);

    S->sizes.options = BLOCK_OPTIONS;
}
