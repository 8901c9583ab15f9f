// The block record shared between the host and this module, its method
// tables and companions, the protocol's constants, and the small set of
// record operations that every method uses.
//
// The host owns every record it hands in and everything those records point
// to. A command-line record (see sfunction.h) is made by the module from
// mxCalloc memory and is never freed by the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "host_library.h"

// ---------------------------------------------------------------------------
// Constants of the protocol

constexpr int32_t INVALID_DTYPE_ID = -10;            // registry answer: unknown, refused or no registry
constexpr int32_t DYNAMICALLY_SIZED = -1;            // port width decided by the host
constexpr int32_t DYNAMICALLY_TYPED = -1;            // port data type decided by negotiation
constexpr int32_t SIM_MODE_SIZES_CALL_ONLY = 1;      // record exists only to answer a sizes query
constexpr int32_t SFCN_RECORD_VERSION = 5200229;     // 0x4F5965: stamped into recordVersion
constexpr uint32_t SFCNPARAM_NOT_TUNABLE = 1u << 0;  // parameter may not change while running
constexpr int32_t DTYPE_DOUBLE = 0;                  // host data type id of a 64-bit real
constexpr int32_t DTYPE_INT32 = 6;                   // host data type id of a signed 32-bit integer

// dtInfo: the data-type descriptor that travels with typed values to the
// code-generation writers. Bits 0-15 hold the host data type id; bit 16 says
// the value is complex.
constexpr int32_t DTINFO_ID_MASK = 0xFFFF;
constexpr int32_t DTINFO_COMPLEX = 1 << 16;

constexpr int32_t dtInfo(int32_t dataTypeId, bool isComplex) {
    return (dataTypeId & DTINFO_ID_MASK) | (isComplex ? DTINFO_COMPLEX : 0);
}
constexpr int32_t dtInfoDataTypeId(int32_t info) {
    return info & DTINFO_ID_MASK;
}
constexpr bool dtInfoIsComplex(int32_t info) {
    return (info & DTINFO_COMPLEX) != 0;
}

// sizeFlags bits.
constexpr uint32_t SIZE_FLAG_PORT_DIMENSION_INFO = 1u << 0;  // host works with dimensions, not widths
constexpr uint32_t SIZE_FLAG_CMD_LINE_PORTS = 1u << 1;       // set by a command-line record's port counts

constexpr size_t SIZES_VECTOR_LENGTH = 38;  // words of SizesBlock; rows of the sizes vector

struct SFcnRecord;

// ---------------------------------------------------------------------------
// The sizes block: 38 signed 32-bit words, returned in this order as the
// sizes vector of a registration call. Words the module never touches keep
// their place as reserved words.

struct SizesBlock {
    int32_t numContStates;     // 0: continuous states; the block sets 0
    int32_t numDiscStates;     // 1: discrete states; the block sets 0
    int32_t numOutputPorts;    // 2: written by setNumOutputPortsFcn
    int32_t numInputPorts;     // 3: written by setNumInputPortsFcn
    int32_t callArg;           // 4: port (or pass) index of a dispatched call; host writes
    int32_t reserved5;         // 5
    int32_t numSampleTimes;    // 6: the block sets 1
    int32_t numSFcnParams;     // 7: dialog parameters the block expects; the block sets 5
    int32_t numIWork;          // 8: integer work vector length
    int32_t numRWork;          // 9: real work vector length
    int32_t numPWork;          // 10: pointer work vector length
    int32_t reserved11[4];     // 11-14
    uint32_t checksums[4];     // 15-18: host's checksums; reported unsigned
    int32_t recordVersion;     // 19: SFCN_RECORD_VERSION, stamped by the registration call
    int32_t numNonsampledZCs;  // 20: the block sets 0
    int32_t reserved21;        // 21
    int32_t numModes;          // 22: the block sets 0
    uint32_t options;          // 23: option bits; reported unsigned
    int32_t reserved24[7];     // 24-30
    uint32_t sizeFlags;        // 31: SIZE_FLAG_* bits
    int32_t reserved32[6];     // 32-37
};

static_assert(std::is_standard_layout_v<SizesBlock> && std::is_trivially_copyable_v<SizesBlock>);
static_assert(sizeof(SizesBlock) == SIZES_VECTOR_LENGTH * sizeof(int32_t), "38 words, no padding");
static_assert(offsetof(SizesBlock, callArg) == 4 * sizeof(int32_t));
static_assert(offsetof(SizesBlock, numPWork) == 10 * sizeof(int32_t));
static_assert(offsetof(SizesBlock, checksums) == 15 * sizeof(int32_t));
static_assert(offsetof(SizesBlock, recordVersion) == 19 * sizeof(int32_t));
static_assert(offsetof(SizesBlock, numModes) == 22 * sizeof(int32_t));
static_assert(offsetof(SizesBlock, options) == 23 * sizeof(int32_t));
static_assert(offsetof(SizesBlock, sizeFlags) == 31 * sizeof(int32_t));

// Word indices of the sizes vector that are read as unsigned.
constexpr size_t SIZES_WORD_CHECKSUMS = offsetof(SizesBlock, checksums) / 4;  // 15-18
constexpr size_t SIZES_WORD_OPTIONS = offsetof(SizesBlock, options) / 4;      // 23

// ---------------------------------------------------------------------------
// Port records

// Input port attribute bits written by the block's set-up; their meaning
// belongs to the host.
constexpr uint32_t INPUT_PORT_ATTRIBUTE_BIT1 = 1u << 1;
constexpr uint32_t INPUT_PORT_ATTRIBUTE_BIT2 = 1u << 2;

struct InputPortRecord {
    int32_t width;              // elements; DYNAMICALLY_SIZED lets the host decide
    int32_t directFeedThrough;  // 1 when the value is used in the same step
    int32_t dataTypeId;         // host data type id; DYNAMICALLY_TYPED until negotiated
    int32_t connected;          // 0 when not driven by a non-virtual source; host fills it
    uint32_t attributes;        // host-defined bits; the block writes bits 1 and 2 only
};

struct OutputPortRecord {
    int32_t width;       // elements; host-defined, never read by this module
    int32_t dataTypeId;  // host data type id; the block has no outputs to type
};

// ---------------------------------------------------------------------------
// Model information and the code-generation writers

using WriteRTWStrFcn = int (*)(void* arg, const char* text);
using WriteRTWNameValuePairFcn = int (*)(void* arg, int32_t kind, const char* name, const void* value, int32_t dtInfo,
                                         int32_t nRows, int32_t nCols);

struct SFcnModelInfo {
    int32_t simMode;                                    // SIM_MODE_SIZES_CALL_ONLY in a command-line record
    const void* dimsArg;                                // dimension info handed to flags 126/127; host owns it
    WriteRTWStrFcn writeRTWStrFcn;                      // appends raw text; 1 means success
    WriteRTWNameValuePairFcn writeRTWNameValuePairFcn;  // appends one name/value pair; 1 means success
    void* writeRTWFcnArg;                               // first argument of both writers; host owns it
    int32_t portMethodArg;                              // id, width, complexity or frame flag of a dispatched port call
    double sampleTimeArg;                               // period of a dispatched sample-time call
    double offsetTimeArg;                               // offset of the same call
};

// ---------------------------------------------------------------------------
// Method tables. Every slot holds a method or null.

using RecordMethod = void (*)(SFcnRecord* S);
using PortIntMethod = void (*)(SFcnRecord* S, int32_t port, int32_t value);
using PortDimsMethod = void (*)(SFcnRecord* S, int32_t port, const void* dimsInfo);
using PortSampleTimeMethod = void (*)(SFcnRecord* S, int32_t port, double period, double offset);
using PassMethod = void (*)(SFcnRecord* S, int32_t passIndex);

// A port width slot serves one of two forms, chosen by sizeFlags bit 0: the
// host stores the form that its flag announces, and only that form is read.
union PortWidthSlot {
    PortIntMethod setWidth;           // bit 0 clear: (record, port, width)
    PortDimsMethod setDimensionInfo;  // bit 0 set: (record, port, dimension pointer)
};

struct SFcnMethods {
    RecordMethod mdlInitializeSizes;                  // block set-up
    PortWidthSlot inputPortWidth;                     // mdlSetInputPortWidth / mdlSetInputPortDimensionInfo
    PortWidthSlot outputPortWidth;                    // mdlSetOutputPortWidth / mdlSetOutputPortDimensionInfo
    PortIntMethod mdlSetInputPortDataType;            // (record, port, data type id)
    PortIntMethod mdlSetOutputPortDataType;           // (record, port, data type id)
    RecordMethod mdlInitializeSampleTimes;            // sample period and offset
    PortSampleTimeMethod mdlSetInputPortSampleTime;   // (record, port, period, offset)
    PortSampleTimeMethod mdlSetOutputPortSampleTime;  // (record, port, period, offset)
    RecordMethod mdlSetWorkWidths;                    // work vector widths; the block installs none
    RecordMethod mdlRTW;                              // writes the code-generation record
    RecordMethod mdlCheckParameters;                  // parameter checks; the block installs none
    RecordMethod mdlGetTimeOfNextVarHit;              // variable sample time; the block reports it has none
    RecordMethod mdlOutputs;                          // one simulation step
    RecordMethod mdlZeroCrossings;                    // zero crossings; the block reports it has none
    RecordMethod mdlTerminate;                        // end of simulation
    PortIntMethod mdlSetInputPortComplexSignal;       // (record, port, complexity)
    PortIntMethod mdlSetOutputPortComplexSignal;      // (record, port, complexity)
};

struct SFcnMethods2 {
    PortIntMethod mdlSetInputPortFrameData;        // (record, port, frame flag)
    RecordMethod mdlSetDefaultPortDimensionInfo;   // dimensions of ports left open
    RecordMethod mdlSetDefaultPortDataTypes;       // data types of ports left dynamically typed
    RecordMethod mdlSetDefaultPortComplexSignals;  // complexity of ports left open
    PassMethod mdlInitializePropagationPass;       // (record, pass index)
};

// ---------------------------------------------------------------------------
// The block record

using SetNumPortsFcn = int (*)(void* arg, int32_t count);
using RegisterDataTypeFcn = int32_t (*)(void* arg, const char* name);
using SetDataTypeSizeFcn = int (*)(void* arg, int32_t id, int32_t sizeInBytes);
using SetDataTypeZeroFcn = int (*)(void* arg, int32_t id, const void* zeroValue);
using GetDataTypeIdFcn = int32_t (*)(void* arg, const char* name);

struct SFcnRecord {
    const char* modelName;                    // module file name as loaded; S-function name in a command-line record
    const char* path;                         // block path
    SFcnRecord* rootRecord;                   // carries the error status; itself in a command-line record
    const char* errorStatus;                  // root record only: message set by a failing method
    SizesBlock sizes;                         // the 38 words of the sizes vector
    SetNumPortsFcn setNumInputPortsFcn;       // declares input ports and creates their records
    void* setNumInputPortsArg;                // its first argument
    SetNumPortsFcn setNumOutputPortsFcn;      // same for output ports
    void* setNumOutputPortsArg;               // its first argument
    InputPortRecord* inputPorts;              // numInputPorts records; owner made them
    OutputPortRecord* outputPorts;            // numOutputPorts records
    int32_t dlgParamCount;                    // dialog parameters actually supplied
    const mxArray** dlgParams;                // the parameters, in dialog order
    uint32_t* dlgParamAttribs;                // one word per parameter; null in a command-line record
    SFcnMethods2* methods2;                   // second method table; null in a command-line record
    SFcnModelInfo* modelInfo;                 // model-wide information and the writers
    void* dataTypeArg;                        // first argument of every registry function
    RegisterDataTypeFcn registerDataTypeFcn;  // may be null
    SetDataTypeSizeFcn setDataTypeSizeFcn;    // may be null
    SetDataTypeZeroFcn setDataTypeZeroFcn;    // may be null; the host copies the value
    GetDataTypeIdFcn getDataTypeIdFcn;        // may be null
    double* sampleTimes;                      // one period per sample time; host owns; null in a command-line record
    double* offsetTimes;                      // one offset per sample time; same ownership
    SFcnMethods methods;                      // first method table, held in the record
};

// ---------------------------------------------------------------------------
// Record operations

// Stores a message in the root record's error status. The text must outlive
// the call: a constant message or the writers' static buffer.
void setErrorStatus(SFcnRecord* S, const char* message);

// Dialog parameter i, counting from 0; null when the record holds no
// parameter i, so that a method on a short record refuses instead of reading.
const mxArray* dialogParameter(const SFcnRecord* S, int32_t index);

// Registry operations. An absent lookup answers INVALID_DTYPE_ID; an absent
// register function also answers INVALID_DTYPE_ID (callers that must tell it
// apart test hasRegisterDataType first); absent size and zero-value
// functions are skipped.
int32_t getDataTypeId(const SFcnRecord* S, const char* name);
bool hasRegisterDataType(const SFcnRecord* S);
int32_t registerDataType(const SFcnRecord* S, const char* name);
void setDataTypeSize(const SFcnRecord* S, int32_t id, int32_t sizeInBytes);
void setDataTypeZero(const SFcnRecord* S, int32_t id, const void* zeroValue);

// Port counts through the record's own functions; 1 when accepted, 0 when refused.
int setNumInputPorts(SFcnRecord* S, int32_t count);
int setNumOutputPorts(SFcnRecord* S, int32_t count);
