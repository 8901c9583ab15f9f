// One block instance as a person describes it to blockhost: the block's five
// dialog parameters, the source that drives its input, and its name in the
// model; the host arrays the module is given for them, and the one rule by
// which the module reads a number as a whole 32-bit one. The reading of
// value texts is value_text.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "sim_host/codegen_record.h"
#include "sim_host/mx_array.h"

namespace blockhost {

// What drives the block's input port, as the host sees it while it
// propagates data types.
enum class InputSource : uint8_t {
    Standard,     // a source of CAN_MESSAGE_STANDARD: the host proposes that type
    Extended,     // a source of CAN_MESSAGE_EXTENDED
    Inherited,    // a source that leaves the type to the block: nothing is proposed and the block's default is asked
    Double,       // a plain double signal: the host proposes DTYPE_DOUBLE
    Unconnected,  // no source: the port record says connected 0 and nothing is proposed
};

// The source's name as a person types it ("standard", ...).
const char* inputSourceName(InputSource source);
// The source of that name, if any.
std::optional<InputSource> inputSourceNamed(std::string_view text);
// "unknown input source 'x' (expected standard, ...)"
std::string unknownInputSourceMessage(std::string_view text);
// Throws InputError naming the text and the accepted names.
InputSource parseInputSource(std::string_view text, const std::string& what);

// The block's dialog parameters, in dialog order, as host values.
struct BlockSettings {
    std::string name = "can_tx";                // block name in the model and its record
    double module = 1;                          // Module: CAN module number
    std::vector<double> sampleTime{0.01};       // SampleTime: period, or period and offset
    double txMode = 3;                          // TxMode: transmit mode
    std::vector<double> buffers{0, 1, 2};       // Buffers: message buffers
    double fifoQueueLength = 10;                // FifoQueueLength: transmit FIFO queue length
    InputSource input = InputSource::Standard;  // what drives the input port
};

// The five parameters as the host's arrays: doubles, a double row for
// SampleTime, and for Buffers an int32 row when every buffer is a whole
// 32-bit number (as the dialog gives them), else the double row as given,
// which the module reads by its own rule.
std::vector<simhost::ArrayPtr> makeDialogParameters(const BlockSettings& settings);

// --- How the module reads its whole numbers -------------------------------------
// Module, TxMode, FifoQueueLength and each Buffers element are read as signed
// 32-bit integers: truncated toward zero, saturating at the ends of the
// range (infinities too), NaN as 0.

int32_t int32AsModuleReads(double value);
// True when the module reads the value as the number given (-0 reads as 0).
bool readAsGiven(double value);

// The warning for a value the module reads differently, with both values
// ("TxMode 3.9 is read as 3"); nothing when it reads it as given. parameter
// is the dialog name, with the element's index for Buffers ("Buffers[1]").
std::optional<Diagnostic> readDifferentlyWarning(const std::string& parameter, double value);

// Shortest text that reads back as the same double, as the record writes it.
using simhost::numberText;

}  // namespace blockhost
