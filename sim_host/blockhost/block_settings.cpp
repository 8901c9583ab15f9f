// Block descriptions, and the host arrays made from them.
#include "block_settings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "suggest.h"
#include "value_text.h"

namespace blockhost {

namespace {

// Each source's name, in the order of InputSource.
constexpr std::string_view SOURCE_NAMES[] = {"standard", "extended", "inherited", "double", "unconnected"};
static_assert(std::size(SOURCE_NAMES) == static_cast<size_t>(InputSource::Unconnected) + 1);

// Kept by hand beside the table: a source added there must be added here too, or the refusal
// message leaves out a name that parses.
constexpr const char* SOURCE_CHOICES = "standard, extended, inherited, double or unconnected";

constexpr double INT32_LOWEST = std::numeric_limits<int32_t>::min();
constexpr double INT32_HIGHEST = std::numeric_limits<int32_t>::max();

}  // namespace

// --- Input sources -------------------------------------------------------------

const char* inputSourceName(InputSource source) {
    return SOURCE_NAMES[static_cast<size_t>(source)].data();  // each a whole literal, so ended by a NUL
}

std::optional<InputSource> inputSourceNamed(std::string_view text) {
    const auto* found = std::find(std::begin(SOURCE_NAMES), std::end(SOURCE_NAMES), text);
    if (found == std::end(SOURCE_NAMES)) return std::nullopt;
    return static_cast<InputSource>(found - std::begin(SOURCE_NAMES));
}

std::string unknownInputSourceMessage(std::string_view text) {
    return "unknown input source " + quotedForMessage(text) + " (expected " + SOURCE_CHOICES + ")" +
           didYouMean(text, SOURCE_NAMES);
}

InputSource parseInputSource(std::string_view text, const std::string& what) {
    if (const std::optional<InputSource> source = inputSourceNamed(text)) return *source;
    refuseValue(DiagnosticCode::UnknownInputSource, what, unknownInputSourceMessage(text));
}

// --- Settings as the module meets them ----------------------------------------------

int32_t int32AsModuleReads(double value) {
    if (std::isnan(value)) return 0;
    if (value >= INT32_HIGHEST) return std::numeric_limits<int32_t>::max();
    if (value <= INT32_LOWEST) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);  // toward zero, inside the range
}

bool readAsGiven(double value) {
    // Each int32_t is exact in a double, so the comparison fails only if the reading changed the
    // value: 2.5 comes back as 2, and 3e9 as 2147483647.
    return static_cast<double>(int32AsModuleReads(value)) == value;  // false for NaN
}

std::optional<Diagnostic> readDifferentlyWarning(const std::string& parameter, double value) {
    if (readAsGiven(value)) return std::nullopt;
    const DiagnosticCode code = std::isnan(value)                               ? DiagnosticCode::ReadAsNan
                                : value > INT32_HIGHEST || value < INT32_LOWEST ? DiagnosticCode::ReadAsOutOfInt32
                                                                                : DiagnosticCode::ReadAsNotInteger;
    return Diagnostic{
        .code = code,
        .message = parameter + " " + numberText(value) + " is read as " + std::to_string(int32AsModuleReads(value))};
}

// Each list is copied once, into the array the module reads: a block's
// Buffers may hold millions of numbers.
std::vector<simhost::ArrayPtr> makeDialogParameters(const BlockSettings& settings) {
    std::vector<simhost::ArrayPtr> params;
    params.reserve(5);
    params.push_back(simhost::makeDouble(settings.module));
    params.push_back(simhost::makeDoubleRow(settings.sampleTime));
    params.push_back(simhost::makeDouble(settings.txMode));
    const std::vector<double>& buffers = settings.buffers;
    if (std::all_of(buffers.begin(), buffers.end(), readAsGiven)) {
        simhost::ArrayPtr row = simhost::makeArray(mxINT32_CLASS, {1, buffers.size()});
        std::transform(buffers.begin(), buffers.end(), simhost::realData<int32_t>(row.get()), int32AsModuleReads);
        params.push_back(std::move(row));
    } else {
        params.push_back(simhost::makeDoubleRow(buffers));
    }
    params.push_back(simhost::makeDouble(settings.fifoQueueLength));
    return params;
}

}  // namespace blockhost
