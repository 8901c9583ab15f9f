// The record operations every method goes through, so that the handling of
// the root record and of absent registry functions lives in one place.

#include "sfunction_record.h"

void setErrorStatus(SFcnRecord* S, const char* message) {
    // Writes to the root's field even when S is another record. Only the pointer is stored, and a
    // later call replaces an earlier message.
    S->rootRecord->errorStatus = message;
}

const mxArray* dialogParameter(const SFcnRecord* S, int32_t index) {
    if (index < 0 || index >= S->dlgParamCount || S->dlgParams == nullptr) return nullptr;
    return S->dlgParams[index];
}

int32_t getDataTypeId(const SFcnRecord* S, const char* name) {
    if (S->getDataTypeIdFcn == nullptr) return INVALID_DTYPE_ID;
    return S->getDataTypeIdFcn(S->dataTypeArg, name);
}

bool hasRegisterDataType(const SFcnRecord* S) {
    return S->registerDataTypeFcn != nullptr;
}

int32_t registerDataType(const SFcnRecord* S, const char* name) {
    if (S->registerDataTypeFcn == nullptr) return INVALID_DTYPE_ID;
    return S->registerDataTypeFcn(S->dataTypeArg, name);
}

void setDataTypeSize(const SFcnRecord* S, int32_t id, int32_t sizeInBytes) {
    // The registry's return value is dropped, so a caller cannot tell a refused size from an
    // accepted or skipped one.
    if (S->setDataTypeSizeFcn != nullptr) S->setDataTypeSizeFcn(S->dataTypeArg, id, sizeInBytes);
}

void setDataTypeZero(const SFcnRecord* S, int32_t id, const void* zeroValue) {
    if (S->setDataTypeZeroFcn != nullptr) S->setDataTypeZeroFcn(S->dataTypeArg, id, zeroValue);
}

int setNumInputPorts(SFcnRecord* S, int32_t count) {
    // Called without a null test, unlike the registry functions, so the slot must be filled before
    // a method declares ports.
    return S->setNumInputPortsFcn(S->setNumInputPortsArg, count);
}

int setNumOutputPorts(SFcnRecord* S, int32_t count) {
    return S->setNumOutputPortsFcn(S->setNumOutputPortsArg, count);
}
