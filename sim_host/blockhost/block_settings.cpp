// Block descriptions and the parsing of value texts.
#include "block_settings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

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

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Splits at every separator; "a,,b" gives an empty middle item, which the
// item parser then refuses by name.
std::vector<std::string_view> splitItems(std::string_view text, char separator) {
    std::vector<std::string_view> items;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        items.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

std::string quotedForMessage(std::string_view text) {
    return "'" + printableText(text) + "'";
}

}  // namespace

std::string printableText(std::string_view text) {
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\t') {
            result += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            const char* digits = "0123456789abcdef";
            result += "\\u00";
            result += digits[byte >> 4];
            result += digits[byte & 0xf];
        } else {
            result += c;
        }
    }
    return result;
}

const char* inputSourceName(InputSource source) {
    for (const SourceName& entry : SOURCE_NAMES) {
        if (entry.source == source) return entry.name;
    }
    return "unknown";
}

InputSource parseInputSource(std::string_view text, const std::string& what) {
    for (const SourceName& entry : SOURCE_NAMES) {
        if (text == entry.name) return entry.source;
    }
    throw InputError(what + ": unknown input source " + quotedForMessage(text) + " (expected " + SOURCE_CHOICES + ")");
}

std::vector<simhost::ArrayPtr> makeDialogParameters(const BlockSettings& settings) {
    std::vector<simhost::ArrayPtr> params;
    params.reserve(5);
    params.push_back(simhost::makeDouble(settings.module));
    params.push_back(simhost::makeDoubleRow(settings.sampleTime));
    params.push_back(simhost::makeDouble(settings.txMode));
    params.push_back(simhost::makeInt32Row(settings.buffers));
    params.push_back(simhost::makeDouble(settings.fifoQueueLength));
    return params;
}

// from_chars takes no leading '+', which a person may well type.
double parseNumber(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    std::string_view digits = item;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        if (result.ec == std::errc::result_out_of_range) {
            throw InputError(what + ": " + quotedForMessage(item) + " is out of the range of a double");
        }
        throw InputError(what + ": " + quotedForMessage(item) + " is not a number");
    }
    return value;
}

std::vector<double> parseNumberList(std::string_view text, const std::string& what) {
    std::vector<double> values;
    if (trimmed(text).empty()) return values;
    for (std::string_view item : splitItems(text, ',')) values.push_back(parseNumber(item, what));
    return values;
}

int32_t parseInt32(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    const double value = parseNumber(item, what);
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (!(value >= lowest && value <= highest) || std::trunc(value) != value) {
        throw InputError(what + ": " + quotedForMessage(item) + " is not a 32-bit integer");
    }
    return static_cast<int32_t>(value);
}

std::vector<int32_t> parseInt32List(std::string_view text, const std::string& what) {
    std::vector<int32_t> values;
    if (trimmed(text).empty()) return values;
    for (std::string_view item : splitItems(text, ',')) values.push_back(parseInt32(item, what));
    return values;
}

simhost::ArrayPtr parseParameterArray(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    if (item.starts_with('[')) {
        if (!item.ends_with(']') || item.size() < 2) {
            throw InputError(what + ": " + quotedForMessage(item) + " has no closing ']'");
        }
        std::string inner(item.substr(1, item.size() - 2));
        for (char& c : inner) {
            if (c == ',') c = ' ';
        }
        std::vector<double> values;
        for (std::string_view part : splitItems(inner, ' ')) {
            if (!trimmed(part).empty()) values.push_back(parseNumber(part, what));
        }
        if (values.empty()) return simhost::makeEmptyDouble();
        return simhost::makeDoubleRow(values);
    }
    if (item.empty()) throw InputError(what + ": empty value (write [] for an empty array)");
    std::vector<double> values = parseNumberList(item, what);
    if (values.size() == 1) return simhost::makeDouble(values[0]);
    return simhost::makeDoubleRow(values);
}

}  // namespace blockhost
