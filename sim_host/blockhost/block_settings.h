// One block instance as a person describes it to blockhost: the block's five
// dialog parameters, the source that drives its input, and its name in the
// model. Also the reading of the value texts that options, sizes parameters
// and model files share, so that every way in reads and refuses values alike,
// and the one rule by which the module reads a number as a whole 32-bit one.
#pragma once

#include <cstdint>
#include <initializer_list>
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

// A short list of numbers held inside the settings themselves: a model of a
// million blocks holds a million settings, and a sample time or a buffer
// list rarely has more than three numbers, so those take no allocation of
// their own. Longer lists live on the heap.
class NumberList {
public:
    NumberList() = default;
    NumberList(std::initializer_list<double> values);
    NumberList(const NumberList& other);
    NumberList(NumberList&& other) noexcept;
    NumberList& operator=(const NumberList& other);
    NumberList& operator=(NumberList&& other) noexcept;
    ~NumberList();

    void push_back(double value);
    void clear() { size_ = 0; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const double* begin() const { return data(); }
    const double* end() const { return data() + size_; }
    double operator[](size_t index) const { return data()[index]; }
    std::vector<double> toVector() const { return std::vector<double>(begin(), end()); }

private:
    static constexpr uint32_t INLINE_CAPACITY = 3;

    const double* data() const { return capacity_ > INLINE_CAPACITY ? heap_ : inline_; }
    double* data() { return capacity_ > INLINE_CAPACITY ? heap_ : inline_; }

    uint32_t size_ = 0;
    uint32_t capacity_ = INLINE_CAPACITY;  // above INLINE_CAPACITY: the numbers are in heap_, owned
    union {
        double inline_[INLINE_CAPACITY];
        double* heap_;
    };
};

// A list in JSON, as the reports write it.
template <typename BasicJson>
void to_json(BasicJson& json, const NumberList& list) {
    json = BasicJson::array();
    for (const double value : list) json.push_back(value);
}

// The block's dialog parameters, in dialog order, as host values.
struct BlockSettings {
    std::string name = "can_tx";                // block name in the model and its record
    double module = 1;                          // Module: CAN module number
    NumberList sampleTime{0.01};                // SampleTime: period, or period and offset
    double txMode = 3;                          // TxMode: transmit mode
    NumberList buffers{0, 1, 2};                // Buffers: message buffers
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

// --- Names ----------------------------------------------------------------------

// Why a text cannot name a model or a block record, or nothing when it can:
// empty, or holding a control character (C0, delete, or C1 as UTF-8 writes
// it). The record quotes the name inside its own structure and a terminal
// shows it. A name from a file's or the command line's bytes need not be
// UTF-8; the JSON document shows such bytes replaced.
std::optional<Diagnostic> nameProblem(std::string_view name);

// Text from the input as a message quotes it: each control character, C1
// controls too, as JSON writes it (\n, \t, \u001b, \u009b), so that a message
// stays one line and sends a terminal nothing but text; everything else as
// it is.
std::string printableText(std::string_view text);

// --- Value texts ---------------------------------------------------------------

// The one reading of a number's text, for the command line and model files
// alike: the nearest double. A text beyond the range of a double (1e309) is
// OutOfRange; one too small for a double reads as the nearest, 0 or a
// subnormal (1e-400 is 0). from_chars's own syntax: a decimal number with an
// optional sign '-', "inf", "infinity" and "nan" in any case; model files
// give it only what JSON writes as a number.
enum class NumberReading { Number, NotANumber, OutOfRange };
NumberReading readNumberText(std::string_view text, double& value);

// `what` names the value in the message ("--tx-mode", "parameter 2").

// A decimal number ("3", "+3", "-0.5", "1e-3", "inf", "nan"); surrounding
// blanks allowed. Throws InputError.
double parseNumber(std::string_view text, const std::string& what);
// Comma-separated numbers; an empty (or all-blank) text is an empty list.
NumberList parseNumberList(std::string_view text, const std::string& what);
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
