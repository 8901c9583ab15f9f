// One block instance as a person describes it to blockhost: the block's five
// dialog parameters, the source that drives its input, and its name in the
// model. Also the parsing of the value texts that options, sizes parameters
// and model files share, so that every way in refuses bad values alike.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim_host/codegen_record.h"
#include "sim_host/mx_array.h"

namespace blockhost {

// Bad input to blockhost itself: the text names the offending value. Caught
// in main and turned into EXIT_BAD_INPUT, never let out as a crash.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What drives the block's input port, as the host sees it while it
// propagates data types.
enum class InputSource {
    Standard,     // a source of CAN_MESSAGE_STANDARD: the host proposes that type
    Extended,     // a source of CAN_MESSAGE_EXTENDED
    Inherited,    // a source that leaves the type to the block: nothing is proposed and the block's default is asked
    Double,       // a plain double signal: the host proposes DTYPE_DOUBLE
    Unconnected,  // no source: the port record says connected 0 and nothing is proposed
};

// The source's name as a person types it ("standard", ...).
const char* inputSourceName(InputSource source);
// Throws InputError naming the text and the accepted names.
InputSource parseInputSource(std::string_view text, const std::string& what);

// The block's dialog parameters, in dialog order, as host values.
struct BlockSettings {
    std::string name = "can_tx";                // block name in the model and its record
    double module = 1;                          // Module: CAN module number
    std::vector<double> sampleTime{0.01};       // SampleTime: period, or period and offset
    double txMode = 3;                          // TxMode: transmit mode
    std::vector<int32_t> buffers{0, 1, 2};      // Buffers: message buffers, int32 data as the dialog gives them
    double fifoQueueLength = 10;                // FifoQueueLength: transmit FIFO queue length
    InputSource input = InputSource::Standard;  // what drives the input port
};

// The five parameters as the host's arrays: doubles, a double row for
// SampleTime and an int32 row for Buffers.
std::vector<simhost::ArrayPtr> makeDialogParameters(const BlockSettings& settings);

// Text from the input as a message quotes it: each control character as
// JSON writes it (\n, \t, \u001b), so that a message stays one line and
// sends a terminal nothing but text; everything else as it is.
std::string printableText(std::string_view text);

// --- Value texts ---------------------------------------------------------------
// `what` names the value in the message ("--tx-mode", "parameter 2").

// A decimal number ("3", "-0.5", "1e-3", "inf"); surrounding blanks allowed.
double parseNumber(std::string_view text, const std::string& what);
// Comma-separated numbers; an empty (or all-blank) text is an empty list.
std::vector<double> parseNumberList(std::string_view text, const std::string& what);
// Comma-separated whole numbers in the signed 32-bit range; empty allowed.
std::vector<int32_t> parseInt32List(std::string_view text, const std::string& what);
// A whole number in the signed 32-bit range.
int32_t parseInt32(std::string_view text, const std::string& what);

// A dialog parameter as a person writes it at the host's command line: a
// number ("3"), a comma list ("0.01,0.005") or a bracketed vector with comma
// or blank separators ("[0 1 2]", "[0,1,2]", "[]"). Always a double array:
// a 1-by-1 for a number, a 1-by-n row otherwise, 0-by-0 for "[]".
simhost::ArrayPtr parseParameterArray(std::string_view text, const std::string& what);

// Shortest text that reads back as the same double, as the record writes it.
using simhost::numberText;

}  // namespace blockhost
