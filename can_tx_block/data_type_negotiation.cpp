// Negotiation of the input's data type. Only the two CAN message types are
// accepted. Their ids are never kept: the registry is asked on every call,
// so a type registered later, or by another block, is found.

#include "host_interface/sfunction_record.h"
#include "can_message.h"
#include "can_tx_block.h"

namespace {

constexpr const char* MSG_BAD_INPUT_PORT = "Error setting input port data type.";
constexpr const char* MSG_NOT_A_CAN_MESSAGE =
    "The CAN Transmit block cannot be grounded or left unconnected. Valid inputs are "
    "'CAN_MESSAGE_STANDARD' or 'CAN_MESSAGE_EXTENDED' host datatypes. Please connect the block "
    "correctly, for example by using one of the CAN message packing blocks.";

constexpr int32_t INPUT_PORT = 0;

// A host whose port-count function refused has no port 0 to type.
InputPortRecord* inputPort(SFcnRecord* S) {
    if (S->sizes.numInputPorts <= INPUT_PORT || S->inputPorts == nullptr) return nullptr;
    return &S->inputPorts[INPUT_PORT];
}

}  // namespace

bool isCanMessageType(const SFcnRecord* S, int32_t dataTypeId) {
    // Both lookups always run, extended first, before either is compared.
    const int32_t extended = getDataTypeId(S, CAN_MESSAGE_EXTENDED);
    const int32_t standard = getDataTypeId(S, CAN_MESSAGE_STANDARD);
    // A lookup that found nothing answers INVALID_DTYPE_ID; that answer names
    // no type, so a proposal of INVALID_DTYPE_ID never matches it.
    if (dataTypeId == INVALID_DTYPE_ID) return false;
    return dataTypeId == extended || dataTypeId == standard;
}

void mdlSetInputPortDataType(SFcnRecord* S, int32_t port, int32_t dataTypeId) {
    InputPortRecord* input = inputPort(S);
    if (port != INPUT_PORT || input == nullptr) {
        setErrorStatus(S, MSG_BAD_INPUT_PORT);
        return;
    }
    if (!isCanMessageType(S, dataTypeId)) {
        setErrorStatus(S, MSG_NOT_A_CAN_MESSAGE);
        return;
    }
    input->dataTypeId = dataTypeId;
}

void mdlSetDefaultPortDataTypes(SFcnRecord* S) {
    InputPortRecord* input = inputPort(S);
    if (input == nullptr) {
        setErrorStatus(S, MSG_BAD_INPUT_PORT);
        return;
    }
    // Stored unexamined: INVALID_DTYPE_ID when the standard type is missing.
    input->dataTypeId = getDataTypeId(S, CAN_MESSAGE_STANDARD);
}
