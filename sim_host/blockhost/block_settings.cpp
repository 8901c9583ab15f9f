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

struct SourceName {
    InputSource source;
    const char* name;
};

constexpr SourceName SOURCE_NAMES[] = {
    {InputSource::Standard, "standard"},       {InputSource::Extended, "extended"},
    {InputSource::Inherited, "inherited"},     {InputSource::Double, "double"},
    {InputSource::Unconnected, "unconnected"},
};

constexpr const char* SOURCE_CHOICES = "standard, extended, inherited, double or unconnected";

}  // namespace

// --- Input sources -------------------------------------------------------------

const char* inputSourceName(InputSource source) {
    for (const SourceName& entry : SOURCE_NAMES) {
        if (entry.source == source) return entry.name;
    }
    return "unknown";
}

std::optional<InputSource> inputSourceNamed(std::string_view text) {
    for (const SourceName& entry : SOURCE_NAMES) {
        if (text == entry.name) return entry.source;
    }
    return std::nullopt;
}

std::string unknownInputSourceMessage(std::string_view text) {
    constexpr std::string_view names[] = {"standard", "extended", "inherited", "double", "unconnected"};
    static_assert(std::size(names) == std::size(SOURCE_NAMES));
    return "unknown input source " + quotedForMessage(text) + " (expected " + SOURCE_CHOICES + ")" +
           didYouMean(text, names);
}

InputSource parseInputSource(std::string_view text, const std::string& what) {
    if (const std::optional<InputSource> source = inputSourceNamed(text)) return *source;
    refuseValue(DiagnosticCode::UnknownInputSource, what, unknownInputSourceMessage(text));
}

// --- Settings as the module meets them ----------------------------------------------

int32_t int32AsModuleReads(double value) {
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (std::isnan(value)) return 0;
    if (value >= highest) return std::numeric_limits<int32_t>::max();
    if (value <= lowest) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);  // toward zero, inside the range
}

bool readAsGiven(double value) {
    return static_cast<double>(int32AsModuleReads(value)) == value;  // false for NaN
}

std::optional<Diagnostic> readDifferentlyWarning(const std::string& parameter, double value) {
    if (readAsGiven(value)) return std::nullopt;
    Diagnostic warning;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (std::isnan(value)) {
        warning.code = DiagnosticCode::ReadAsNan;
    } else if (value > highest || value < lowest) {
        warning.code = DiagnosticCode::ReadAsOutOfInt32;
    } else {
        warning.code = DiagnosticCode::ReadAsNotInteger;
    }
    warning.message = parameter + " " + numberText(value) + " is read as " + std::to_string(int32AsModuleReads(value));
    return warning;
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
