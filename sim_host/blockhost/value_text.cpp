// The reading of value texts, and the quoting of what a message shows.
#include "value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "block_settings.h"

namespace blockhost {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Splits at every one of the separators; "a,,b" gives an empty middle item,
// which the item parser then refuses by name.
std::vector<std::string_view> splitItems(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> items;
    size_t start = 0;
    while (true) {
        const size_t end = text.find_first_of(separators, start);
        items.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

// The bytes of the control character that starts at text[i]: 1 for C0 and
// delete, 2 for C1 (U+0080 to U+009F in UTF-8); 0 for any other character.
size_t controlLength(std::string_view text, size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return 1;
    const bool c1 = byte == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
    return c1 ? 2 : 0;
}

}  // namespace

// --- Names and quoted text ---------------------------------------------------------

std::optional<Diagnostic> nameProblem(std::string_view name) {
    if (name.empty()) return Diagnostic{.code = DiagnosticCode::EmptyName, .message = "a name may not be empty"};
    for (size_t i = 0; i < name.size(); ++i) {
        if (controlLength(name, i) != 0) {
            return Diagnostic{.code = DiagnosticCode::ControlCharacterName,
                              .message = "a name may not hold control characters"};
        }
    }
    return std::nullopt;
}

std::string printableText(std::string_view text, size_t limit) {
    const bool cut = text.size() > limit;
    if (cut) {
        size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
        text = text.substr(0, end);
    }
    std::string result;
    const char* digits = "0123456789abcdef";
    const auto escaped = [&](unsigned char code) {
        result += "\\u00";
        result += digits[code >> 4];
        result += digits[code & 0xf];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\t') {
            result += "\\t";
        } else if (const size_t length = controlLength(text, i); length != 0) {
            i += length - 1;  // a C1 control is escaped by its second byte, its code
            escaped(static_cast<unsigned char>(text[i]));
        } else {
            result += c;
        }
    }
    return cut ? result + "..." : result;
}

std::string quotedForMessage(std::string_view text) {
    std::string quoted = "'";
    for (const char c : printableText(text, SHOWN_TEXT_LENGTH)) {
        if (c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string printablePath(std::string_view path) {
    return printableText(path, SHOWN_PATH_LENGTH);
}

std::string countText(size_t count, std::string_view kind) {
    return std::to_string(count) + " " + std::string(kind) + (count == 1 ? "" : "s");
}

// --- Value texts ----------------------------------------------------------------

void refuseValue(DiagnosticCode code, const std::string& what, const std::string& message) {
    throw InputError(Diagnostic{.code = code, .message = message, .entry = what});
}

NumberReading readNumberText(std::string_view text, double& value) {
    if (text.empty()) return NumberReading::NotANumber;
    double read = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, read);
    if (result.ptr != end) return NumberReading::NotANumber;
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; strtod reads the same text (in
        // the "C" locale, which blockhost never leaves) as an infinity when
        // it overflows and as a zero when it underflows.
        if (std::isinf(std::strtod(std::string(text).c_str(), nullptr))) return NumberReading::OutOfRange;
        read = text.front() == '-' ? -0.0 : 0.0;  // nearer than any subnormal
    } else if (result.ec != std::errc()) {
        return NumberReading::NotANumber;
    }
    value = read;
    return NumberReading::Number;
}

// from_chars takes no leading '+', which a person may well type.
double parseNumber(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    std::string_view digits = item;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    double value = 0;
    switch (readNumberText(digits, value)) {
    case NumberReading::Number: return value;
    case NumberReading::OutOfRange:
        refuseValue(DiagnosticCode::OutOfDoubleRange, what,
                    quotedForMessage(item) + " is out of the range of a double");
    case NumberReading::NotANumber: break;
    }
    refuseValue(DiagnosticCode::NotANumber, what, quotedForMessage(item) + " is not a number");
}

// Bracketed items are split at commas and blanks alike, as a person writes a
// vector at the host's command line ("[0 1 2]", "[0,1,2]", "[]"); bare ones
// at commas only, so that "0.01," names its empty item.
std::vector<double> parseNumberList(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    std::vector<double> values;
    if (item.starts_with('[')) {
        if (!item.ends_with(']') || item.size() < 2) {
            refuseValue(DiagnosticCode::NoClosingBracket, what, quotedForMessage(item) + " has no closing ']'");
        }
        for (std::string_view part : splitItems(item.substr(1, item.size() - 2), ", ")) {
            if (!trimmed(part).empty()) values.push_back(parseNumber(part, what));
        }
        return values;
    }
    if (item.empty()) return values;
    for (std::string_view part : splitItems(item, ",")) values.push_back(parseNumber(part, what));
    return values;
}

int32_t parseInt32(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    const double value = parseNumber(item, what);
    if (!readAsGiven(value))
        refuseValue(DiagnosticCode::NotInt32, what, quotedForMessage(item) + " is not a 32-bit integer");
    return int32AsModuleReads(value);
}

simhost::ArrayPtr parseParameterArray(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    if (item.empty()) refuseValue(DiagnosticCode::EmptyValue, what, "empty value (write [] for an empty array)");
    const std::vector<double> values = parseNumberList(item, what);
    if (item.starts_with('[')) return values.empty() ? simhost::makeEmptyDouble() : simhost::makeDoubleRow(values);
    if (values.size() == 1) return simhost::makeDouble(values[0]);
    return simhost::makeDoubleRow(values);
}

}  // namespace blockhost
