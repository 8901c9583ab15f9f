// The block's protocol as the test side states it, once: the entry call's
// messages, every method slot of both tables and what a registration call
// installs there, the flags the dispatcher serves with the slot, argument
// form and message of each, and the texts the block's methods and the
// host's writers end with. Written from the protocol, never from the
// module's constants; the tests, the fuzz targets and the benchmarks read it
// from here, so a new flag or message is one edit. Every message is the
// protocol's text, word for word, except those marked as the module's own:
// the module words those itself, where the protocol fixes no text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host_interface/sfunction_record.h"

namespace protocol {

// --- The entry call --------------------------------------------------------------

inline const std::string kSFunctionName = "halvern_block_zeta";
inline const std::string kModuleLabel = "MEX level2 S-function \"" + kSFunctionName + "\"";

inline const std::string kMsgTooFewRhs = kModuleLabel + " must be called with at least 4 right hand arguments";
inline const std::string kMsgTooManyLhs = kModuleLabel + " called with too many left hand arguments";
inline const std::string kMsgFlagNotInteger = "The 4th right hand argument, FLAG, passed to " + kModuleLabel +
                                              " must be an integer";
inline const std::string kMsgInvalidFlag = "Invalid flag passed to " + kModuleLabel;

// The whole text; the module's buffer holds kMessageCapacity characters of it.
inline std::string nameMismatchMessage(const std::string& modelName) {
    return "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME " + kSFunctionName +
           "\", whereas name of the S-function MEX file is \"" + modelName + "\". The source needs to be updated";
}
constexpr size_t kMessageCapacity = 255;

constexpr double kRecordVersion = 5200229.0;      // sizes vector element 19
constexpr uint32_t kRegistrationOption = 0x2000;  // ORed into options by every registration call
constexpr uint32_t kBlockOptions = 0x20;          // the block's own option word
constexpr size_t kSizesWords = 38;
constexpr int kDialogParameters = 5;

// --- The block's methods -----------------------------------------------------------

inline const char* const kMsgNotConnected = "The input to this block must be connected to a non-virtual source.";
inline const char* const kMsgBadInputPort = "Error setting input port data type.";
inline const char* const kMsgNotCanType =
    "The CAN Transmit block cannot be grounded or left unconnected. Valid inputs are 'CAN_MESSAGE_STANDARD' or "
    "'CAN_MESSAGE_EXTENDED' host datatypes. Please connect the block correctly, for example by using one of the "
    "CAN message packing blocks.";
inline const char* const kMsgBadSampleTime = "Bad Sample time setting.";
// The module's own: mdlRTW on a record without the parameters it writes.
inline const char* const kMsgMissingParameters =
    "The CAN Transmit block needs its dialog parameters Module, TxMode, Buffers and FifoQueueLength to write its "
    "code-generation record.";
inline const char* const kMsgVarHit =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline const char* const kMsgZeroCrossings =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a mdlZeroCrossings routine";

// --- The host's writers ---------------------------------------------------------------

inline const char* const kMsgPairKind = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWNameValuePair";
inline const char* const kMsgPairName = "Invalid name passed to ssWriteRTWNameValuePair";
inline const char* const kMsgPairDims = "Invalid number of rows or columns passed to ssWriteRTWNameValuePair";
inline const char* const kMsgPairNull = "Invalid value (NULL) passed to ssWriteRTWNameValuePair";
inline const char* const kMsgSettingsKind = "Invalid SSWRITE_VALUE_type passed to ssWriteRTWParamSettings";
inline const char* const kMsgVectName =
    "Invalid work vector name (vectName) passed to ssWriteRTWWorkVect (must be RWork, IWork, or PWork";
inline const char* const kMsgVectNoNames = "nNames argument to ssWriteRTWWorkVect must be greater than 0";

// A work vector whose entries' widths add up to other than what the set-up
// registered; kind is "RWork", "IWork" or "PWork".
inline std::string workVectMismatch(const std::string& kind, long written, long registered) {
    return "Error in ssWriteRTWWorkVect.  The total number of " + kind +
           "Defines written to the .rtw file (= " + std::to_string(written) + "), should be equal to number of " +
           kind + " (= " + std::to_string(registered) + "), registered in mdlInitializeSizes";
}

// --- Method slots ---------------------------------------------------------------------

// Every slot of both tables. The dispatched ones come first (fuzz inputs pick
// one by its number below kDispatchedSlots); a width slot holds either form.
enum class Slot : int {
    SetWorkWidths,
    CheckParameters,
    InputDataType,
    OutputDataType,
    InputWidth,
    OutputWidth,
    RTW,
    InputComplex,
    OutputComplex,
    InputSampleTime,
    OutputSampleTime,
    FrameData,
    DefaultDims,
    DefaultDataTypes,
    DefaultComplex,
    PropagationPass,
    InitializeSizes,
    InitializeSampleTimes,
    GetTimeOfNextVarHit,
    Outputs,
    ZeroCrossings,
    Terminate,
};
constexpr int kDispatchedSlots = 16;
constexpr int kSlots = 22;

enum class Table { Methods, Methods2 };

struct SlotInfo {
    Slot slot;
    const char* name;
    Table table;
    size_t offset;
    bool installed;  // written by a host registration call
};

inline const SlotInfo kSlotTable[kSlots] = {
    {Slot::InitializeSizes, "mdlInitializeSizes", Table::Methods, offsetof(SFcnMethods, mdlInitializeSizes), true},
    {Slot::InputWidth, "mdlSetInputPortWidth", Table::Methods, offsetof(SFcnMethods, inputPortWidth), false},
    {Slot::OutputWidth, "mdlSetOutputPortWidth", Table::Methods, offsetof(SFcnMethods, outputPortWidth), false},
    {Slot::InputDataType, "mdlSetInputPortDataType", Table::Methods, offsetof(SFcnMethods, mdlSetInputPortDataType),
     true},
    {Slot::OutputDataType, "mdlSetOutputPortDataType", Table::Methods, offsetof(SFcnMethods, mdlSetOutputPortDataType),
     false},
    {Slot::InitializeSampleTimes, "mdlInitializeSampleTimes", Table::Methods,
     offsetof(SFcnMethods, mdlInitializeSampleTimes), true},
    {Slot::InputSampleTime, "mdlSetInputPortSampleTime", Table::Methods,
     offsetof(SFcnMethods, mdlSetInputPortSampleTime), false},
    {Slot::OutputSampleTime, "mdlSetOutputPortSampleTime", Table::Methods,
     offsetof(SFcnMethods, mdlSetOutputPortSampleTime), false},
    {Slot::SetWorkWidths, "mdlSetWorkWidths", Table::Methods, offsetof(SFcnMethods, mdlSetWorkWidths), false},
    {Slot::RTW, "mdlRTW", Table::Methods, offsetof(SFcnMethods, mdlRTW), true},
    {Slot::CheckParameters, "mdlCheckParameters", Table::Methods, offsetof(SFcnMethods, mdlCheckParameters), false},
    {Slot::GetTimeOfNextVarHit, "mdlGetTimeOfNextVarHit", Table::Methods, offsetof(SFcnMethods, mdlGetTimeOfNextVarHit),
     true},
    {Slot::Outputs, "mdlOutputs", Table::Methods, offsetof(SFcnMethods, mdlOutputs), true},
    {Slot::ZeroCrossings, "mdlZeroCrossings", Table::Methods, offsetof(SFcnMethods, mdlZeroCrossings), true},
    {Slot::Terminate, "mdlTerminate", Table::Methods, offsetof(SFcnMethods, mdlTerminate), true},
    {Slot::InputComplex, "mdlSetInputPortComplexSignal", Table::Methods,
     offsetof(SFcnMethods, mdlSetInputPortComplexSignal), false},
    {Slot::OutputComplex, "mdlSetOutputPortComplexSignal", Table::Methods,
     offsetof(SFcnMethods, mdlSetOutputPortComplexSignal), false},
    {Slot::FrameData, "mdlSetInputPortFrameData", Table::Methods2, offsetof(SFcnMethods2, mdlSetInputPortFrameData),
     false},
    {Slot::DefaultDims, "mdlSetDefaultPortDimensionInfo", Table::Methods2,
     offsetof(SFcnMethods2, mdlSetDefaultPortDimensionInfo), false},
    {Slot::DefaultDataTypes, "mdlSetDefaultPortDataTypes", Table::Methods2,
     offsetof(SFcnMethods2, mdlSetDefaultPortDataTypes), true},
    {Slot::DefaultComplex, "mdlSetDefaultPortComplexSignals", Table::Methods2,
     offsetof(SFcnMethods2, mdlSetDefaultPortComplexSignals), false},
    {Slot::PropagationPass, "mdlInitializePropagationPass", Table::Methods2,
     offsetof(SFcnMethods2, mdlInitializePropagationPass), false},
};

inline const SlotInfo& slotInfo(Slot slot) {
    for (const SlotInfo& info : kSlotTable) {
        if (info.slot == slot) return info;
    }
    return kSlotTable[0];  // unreachable: every Slot has a row
}

// What a slot holds, read as a raw code address (null when empty), so that
// every slot can be compared whatever its method's type.
inline uintptr_t slotValue(const SFcnMethods& methods, const SFcnMethods2& methods2, Slot slot) {
    const SlotInfo& info = slotInfo(slot);
    const auto* base = info.table == Table::Methods ? reinterpret_cast<const unsigned char*>(&methods)
                                                    : reinterpret_cast<const unsigned char*>(&methods2);
    uintptr_t value = 0;
    static_assert(sizeof value == sizeof(RecordMethod), "a slot is one code address");
    std::memcpy(&value, base + info.offset, sizeof value);
    return value;
}

// --- The dispatcher ----------------------------------------------------------------------

inline const char* const kMsgInvalidDispatchFlag = "Invalid flag encountered in sfunction";

// The argument list a slot's method takes after the record. Width and Dims
// are the two forms of the port width slots: (port, width) served only while
// sizeFlags bit 0 is clear, (port, dimensions) only while it is set.
enum class Form { Record, PortInt, Width, Dims, SampleTime, Pass };

enum class Route {
    Invalid,      // kMsgInvalidDispatchFlag, nothing called
    SampleTimes,  // the block's mdlInitializeSampleTimes, whatever its slot holds
    Message,      // the row's message always, slot or no slot
    Nothing,      // returns at once
    Slot,         // the slot's method with the form's arguments, or the row's message
};

struct FlagRow {
    int flag;
    Route route;
    const char* message;  // Message; Slot: when the slot is empty or its form ruled out
    Slot slot;
    Form form;
};

constexpr int kFirstServedFlag = 101;
constexpr int kLastServedFlag = 142;

// Every flag the dispatcher serves; any other whole flag is Route::Invalid.
inline const FlagRow kFlagTable[] = {
    {101, Route::SampleTimes, nullptr, Slot::InitializeSampleTimes, Form::Record},
    {103, Route::Message, kMsgVarHit, Slot::GetTimeOfNextVarHit, Form::Record},
    {104, Route::Nothing, nullptr, Slot::Outputs, Form::Record},
    {107, Route::Nothing, nullptr, Slot::Outputs, Form::Record},
    {108, Route::Message, kMsgZeroCrossings, Slot::ZeroCrossings, Form::Record},
    {111, Route::Slot, "Unexpected call to mdlSetWorkWidths", Slot::SetWorkWidths, Form::Record},
    {112, Route::Slot, "Unexpected call to mdlCheckParameters", Slot::CheckParameters, Form::Record},
    {113, Route::Slot, "Unexpected call to mdlSetInputPortDataType", Slot::InputDataType, Form::PortInt},
    {114, Route::Slot, "Unexpected call to mdlSetOutputPortDataType", Slot::OutputDataType, Form::PortInt},
    {115, Route::Slot, "Unexpected call to mdlSetInputPortWidth", Slot::InputWidth, Form::Width},
    {116, Route::Slot, "Unexpected call to mdlSetOutputPortWidth", Slot::OutputWidth, Form::Width},
    {119, Route::Slot, "Unexpected call to mdlRTW", Slot::RTW, Form::Record},
    {120, Route::Slot, "Unexpected call to mdlSetInputPortComplexSignal", Slot::InputComplex, Form::PortInt},
    {121, Route::Slot, "Unexpected call to mdlSetOutputPortComplexSignal", Slot::OutputComplex, Form::PortInt},
    {122, Route::Slot, "Unexpected call to mdlSetInputPortSampleTime", Slot::InputSampleTime, Form::SampleTime},
    {123, Route::Slot, "Unexpected call to mdlSetOutputPortSampleTime", Slot::OutputSampleTime, Form::SampleTime},
    {126, Route::Slot, "Unexpected call to mdlSetInputPortDimensionInfo", Slot::InputWidth, Form::Dims},
    {127, Route::Slot, "Unexpected call to mdlSetOutputPortDimensionInfo", Slot::OutputWidth, Form::Dims},
    {128, Route::Slot, "Unexpected call to mdlSetInputPortFrameData", Slot::FrameData, Form::PortInt},
    {131, Route::Slot, "Unexpected call to mdlSetDefaultPortDimensionInfo", Slot::DefaultDims, Form::Record},
    {132, Route::Slot, "Unexpected call to mdlSetDefaultPortDataTypes", Slot::DefaultDataTypes, Form::Record},
    {133, Route::Slot, "Unexpected call to mdlSetDefaultPortComplexSignals", Slot::DefaultComplex, Form::Record},
    {142, Route::Slot, "Unexpected call to mdlInitializePropagationPass", Slot::PropagationPass, Form::Pass},
};

// The row of a whole flag, or null for one the dispatcher does not serve.
inline const FlagRow* flagRow(int flag) {
    for (const FlagRow& row : kFlagTable) {
        if (row.flag == flag) return &row;
    }
    return nullptr;
}

// The message of a slot-routed flag, by flag.
inline const char* slotMessage(int flag) {
    const FlagRow* row = flagRow(flag);
    return row != nullptr ? row->message : kMsgInvalidDispatchFlag;
}

}  // namespace protocol
