// Block descriptions and the reading of value texts.
#include "block_settings.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace blockhost {

namespace {

struct SourceName {
    InputSource source;
    const char* name;
};

// Both lookups below scan this table, so a source without a row here cannot be parsed and is named
// "unknown".
constexpr SourceName SOURCE_NAMES[] = {
    {InputSource::Standard, "standard"},       {InputSource::Extended, "extended"},
    {InputSource::Inherited, "inherited"},     {InputSource::Double, "double"},
    {InputSource::Unconnected, "unconnected"},
};

// Kept by hand beside the table: a source added there must be added here too, or the refusal
// message leaves out a name that parses.
constexpr const char* SOURCE_CHOICES = "standard, extended, inherited, double or unconnected";

// Strips spaces and tabs only; a newline stays. The result is a view into the caller's text, which
// must outlive it.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // For blank text both searches give npos, and substr would throw on that start.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Splits at every separator; "a,,b" gives an empty middle item, which the
// item parser then refuses by name.
std::vector<std::string_view> splitItems(std::string_view text, char separator) {
    // N separators give N + 1 items, so empty text yields one empty item and "1," yields "1" and
    // "". The items are views into text.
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

// Ends every refusal of this file by throwing, with the caller's label for the setting in entry.
// Being noreturn, it lets the parsers end on a call to it without a return value.
[[noreturn]] void refuse(DiagnosticCode code, const std::string& what, const std::string& message) {
    Diagnostic diagnostic;
    diagnostic.code = code;
    diagnostic.entry = what;
    diagnostic.message = message;
    throw InputError(std::move(diagnostic));
}

// For a text from_chars found out of range: whether its magnitude is below
// one, so that it underflows, rather than above, so that it overflows. The
// decimal exponent of the first digit that is not 0 decides.
bool belowOne(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Digits are numbered from 0 across the point, leading zeros included. The first nonzero digit
    // then has the decimal exponent integerDigits - 1 - firstNonZero, before the written exponent
    // is added.
    long long integerDigits = 0;
    long long digitIndex = 0;
    long long firstNonZero = -1;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (!inFraction) ++integerDigits;
        if (c != '0' && firstNonZero < 0) firstNonZero = digitIndex;
        ++digitIndex;
    }
    if (firstNonZero < 0) return true;  // all zeros: never out of range, but below one
    long long exponent = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        constexpr long long saturated = 1000000000;  // far past any double's exponent
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Capping at each step keeps the product far inside long long, however many exponent
            // digits the text has.
            exponent = std::min(saturated, exponent * 10 + (text[i] - '0'));
        }
    }
    // "0.001e400" has one integer digit and its first nonzero digit at index 3, so 1 - 1 - 3 + 400
    // = 397: an overflow. "1e-400" gives 0 - 400, so it underflows.
    return integerDigits - 1 - firstNonZero + (negative ? -exponent : exponent) < 0;
}

}  // namespace

// --- NumberList ------------------------------------------------------------------

NumberList::NumberList(std::initializer_list<double> values) {
    if (values.size() <= INLINE_CAPACITY) {
        std::copy(values.begin(), values.end(), inline_);
        size_ = static_cast<uint32_t>(values.size());
        return;
    }
    for (const double value : values) push_back(value);
}

// Copies element by element into this list's own storage, so the two lists never share a heap
// block.
NumberList::NumberList(const NumberList& other) {
    for (const double value : other) push_back(value);
}

NumberList::NumberList(NumberList&& other) noexcept : size_(other.size_), capacity_(other.capacity_) {
    // A capacity above INLINE_CAPACITY is the mark that heap_ is the live storage and owned.
    // Resetting the source's capacity keeps its destructor from deleting the block that has just
    // changed hands.
    if (other.capacity_ > INLINE_CAPACITY) {
        heap_ = other.heap_;
        other.capacity_ = INLINE_CAPACITY;
    } else {
        std::copy(other.inline_, other.inline_ + other.size_, inline_);
    }
    other.size_ = 0;
}

NumberList& NumberList::operator=(const NumberList& other) {
    // Without this test, clear() would empty the source of a self-assignment before it is copied.
    if (this != &other) {
        clear();
        for (const double value : other) push_back(value);
    }
    return *this;
}

NumberList& NumberList::operator=(NumberList&& other) noexcept {
    if (this == &other) return *this;
    // The old block must go before heap_ is overwritten or inline values are copied in, as nothing
    // else points to it. The self-assignment test above keeps this from deleting the source's own
    // block.
    if (capacity_ > INLINE_CAPACITY) delete[] heap_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.capacity_ > INLINE_CAPACITY) {
        heap_ = other.heap_;
        other.capacity_ = INLINE_CAPACITY;
    } else {
        std::copy(other.inline_, other.inline_ + other.size_, inline_);
    }
    other.size_ = 0;
    return *this;
}

NumberList::~NumberList() {
    if (capacity_ > INLINE_CAPACITY) delete[] heap_;
}

// Takes the value by copy, so an element of this same list can be pushed even when growth deletes
// the block it came from.
void NumberList::push_back(double value) {
    if (size_ == capacity_) {
        // Doubling a larger capacity would wrap around in 32 bits and allocate too small a block.
        if (capacity_ > std::numeric_limits<uint32_t>::max() / 2) throw std::bad_alloc();
        const uint32_t capacity = capacity_ * 2;
        double* grown = new double[capacity];
        // The members change only after the copy, because begin() and end() must still lead to the
        // old elements. If the allocation throws, the list is as it was.
        std::copy(begin(), end(), grown);
        if (capacity_ > INLINE_CAPACITY) delete[] heap_;
        heap_ = grown;
        capacity_ = capacity;
    }
    data()[size_++] = value;
}

// --- Input sources -------------------------------------------------------------

const char* inputSourceName(InputSource source) {
    for (const SourceName& entry : SOURCE_NAMES) {
        if (entry.source == source) return entry.name;
    }
    return "unknown";
}

// The match is exact: "Standard" or " standard" finds nothing, so a caller must trim first.
std::optional<InputSource> inputSourceNamed(std::string_view text) {
    for (const SourceName& entry : SOURCE_NAMES) {
        if (text == entry.name) return entry.source;
    }
    return std::nullopt;
}

std::string unknownInputSourceMessage(std::string_view text) {
    return "unknown input source " + quotedForMessage(text) + " (expected " + SOURCE_CHOICES + ")";
}

InputSource parseInputSource(std::string_view text, const std::string& what) {
    if (const std::optional<InputSource> source = inputSourceNamed(text)) return *source;
    refuse(DiagnosticCode::UnknownInputSource, what, unknownInputSourceMessage(text));
}

// --- Settings as the module meets them ----------------------------------------------

int32_t int32AsModuleReads(double value) {
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    // NaN and the limits are settled before the cast, because converting a double outside the
    // int32_t range is undefined. So 3e9 gives 2147483647, and -2.9 gives -2.
    if (std::isnan(value)) return 0;
    if (value >= highest) return std::numeric_limits<int32_t>::max();
    if (value <= lowest) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);  // toward zero, inside the range
}

bool readAsGiven(double value) {
    // Each int32_t is exact in a double, so the comparison fails only if the reading changed the
    // value: 2.5 comes back as 2, and 3e9 as 2147483647.
    return static_cast<double>(int32AsModuleReads(value)) == value;  // false for NaN
}

std::optional<Diagnostic> readDifferentlyWarning(const std::string& parameter, double value) {
    if (readAsGiven(value)) return std::nullopt;
    Diagnostic warning;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    // NaN is tested first because it fails both range comparisons and would otherwise be reported
    // as not an integer.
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

// The order of the five entries matters, since the record's parameters are fetched by index:
// module, sample time, transmit mode, buffers, queue length.
std::vector<simhost::ArrayPtr> makeDialogParameters(const BlockSettings& settings) {
    std::vector<simhost::ArrayPtr> params;
    params.reserve(5);
    params.push_back(simhost::makeDouble(settings.module));
    params.push_back(simhost::makeDoubleRow(settings.sampleTime.toVector()));
    params.push_back(simhost::makeDouble(settings.txMode));
    // The row has one element type, so a single value such as 2.5 turns all the buffers into
    // doubles and reaches the module unrounded. An empty list passes the test and becomes an empty
    // int32 row.
    if (std::all_of(settings.buffers.begin(), settings.buffers.end(), readAsGiven)) {
        std::vector<int32_t> buffers;
        for (const double value : settings.buffers) buffers.push_back(int32AsModuleReads(value));
        params.push_back(simhost::makeInt32Row(buffers));
    } else {
        params.push_back(simhost::makeDoubleRow(settings.buffers.toVector()));
    }
    params.push_back(simhost::makeDouble(settings.fifoQueueLength));
    return params;
}

// --- Names and quoted text ---------------------------------------------------------

std::optional<Diagnostic> nameProblem(std::string_view name) {
    Diagnostic problem;
    if (name.empty()) {
        problem.code = DiagnosticCode::EmptyName;
        problem.message = "a name may not be empty";
        return problem;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // The length test comes first, so a name ending in a lone 0xc2 is not read past its end.
        const bool c1 = byte == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9f;  // U+0080 to U+009F in UTF-8
        if (byte < 0x20 || byte == 0x7f || c1) {
            problem.code = DiagnosticCode::ControlCharacterName;
            problem.message = "a name may not hold control characters";
            return problem;
        }
    }
    return std::nullopt;
}

std::string printableText(std::string_view text) {
    std::string result;
    const char* digits = "0123456789abcdef";
    const auto escaped = [&](unsigned char code) {
        result += "\\u00";
        result += digits[code >> 4];
        result += digits[code & 0xf];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\t') {
            result += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            escaped(byte);
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            escaped(static_cast<unsigned char>(text[++i]));  // a C1 control in UTF-8
        } else {
            result += c;
        }
    }
    return result;
}

// --- Value texts ----------------------------------------------------------------

NumberReading readNumberText(std::string_view text, double& value) {
    // Must come before front(), which is undefined on an empty view.
    if (text.empty()) return NumberReading::NotANumber;
    // Most numbers of a model are short decimals ("10", "0.01"), read here
    // as from_chars would read them. Up to 15 digits are a whole number that
    // a double holds exactly, so a whole number is that double, and a
    // decimal with F digits after the point is that number over 10^F, also
    // exact for F up to 15: one division rounds the quotient of two exact
    // doubles to the nearest double, as from_chars does. Where doubles are
    // divided in longer registers (the x87's), the quotient would be rounded
    // twice, so there only whole numbers are read here.
    const bool negative = text.front() == '-';
    int64_t digitsValue = 0;
    size_t digits = 0;
    size_t fractionDigits = 0;
    bool point = false;
    bool plain = true;
    for (size_t i = negative ? 1 : 0; i < text.size() && plain; ++i) {
        const char c = text[i];
        // Leading zeros count towards the 15 digits too. A sixteenth digit, an exponent or a
        // second point ends the short path, and from_chars reads the whole text afresh.
        if (c >= '0' && c <= '9' && digits < 15) {
            digitsValue = digitsValue * 10 + (c - '0');
            ++digits;
            if (point) ++fractionDigits;
        } else if (c == '.' && !point && digits > 0) {
            point = true;
        } else {
            plain = false;
        }
    }
    // A point must have digits after it here, so "5." is left to from_chars, as is ".5", which the
    // loop turned down.
    if (plain && digits > 0 && point == (fractionDigits > 0)) {
        const double magnitude = static_cast<double>(digitsValue);
        if (fractionDigits == 0) {
            // The sign is applied to the double, not the integer, so "-0" keeps its negative zero.
            value = negative ? -magnitude : magnitude;
            return NumberReading::Number;
        }
#if FLT_EVAL_METHOD == 0
        constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        // "12.50" gives 1250 / 100 = 12.5. A digit must precede the point, so fractionDigits is at
        // most 14 and stays inside the table.
        const double quotient = magnitude / POWERS_OF_TEN[fractionDigits];
        value = negative ? -quotient : quotient;
        return NumberReading::Number;
#endif
    }
    double read = 0;
    const char* end = text.data() + text.size();
    // Also accepts the spellings "inf" and "nan", which come back as Number, so callers that need
    // a finite value must test for it.
    const auto result = std::from_chars(text.data(), end, read);
    // Tested before the error code, so trailing text makes "1e999x" not a number rather than out
    // of range. Text with no number at its start fails here too, since ptr then stays at the
    // beginning.
    if (result.ptr != end) return NumberReading::NotANumber;
    // The same code reports overflow and underflow and leaves read unset, so belowOne has to tell
    // them apart: "1e400" is refused, "-1e-400" becomes -0.0.
    if (result.ec == std::errc::result_out_of_range) {
        if (!belowOne(text)) return NumberReading::OutOfRange;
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
    // "+5" loses its sign, but "+-5" keeps it and is refused; otherwise it would pass as -5. A
    // lone "+" also stays and is refused.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    double value = 0;
    switch (readNumberText(digits, value)) {
    case NumberReading::Number: return value;
    case NumberReading::OutOfRange:
        refuse(DiagnosticCode::OutOfDoubleRange, what, quotedForMessage(item) + " is out of the range of a double");
    case NumberReading::NotANumber: break;
    }
    refuse(DiagnosticCode::NotANumber, what, quotedForMessage(item) + " is not a number");
}

NumberList parseNumberList(std::string_view text, const std::string& what) {
    NumberList values;
    // Blank text means an empty list, not an error. Without this test splitItems would give one
    // empty item, and parseNumber would refuse it.
    if (trimmed(text).empty()) return values;
    for (std::string_view item : splitItems(text, ',')) values.push_back(parseNumber(item, what));
    return values;
}

// Any spelling of a whole number in range is taken, so "1e3" gives 1000, while "2.5", "3000000000"
// and "nan" are refused.
int32_t parseInt32(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    const double value = parseNumber(item, what);
    if (!readAsGiven(value))
        refuse(DiagnosticCode::NotInt32, what, quotedForMessage(item) + " is not a 32-bit integer");
    return int32AsModuleReads(value);
}

// Brackets decide the form: "5" makes a scalar, "[5]" a row of one, and "1,2" a row without
// brackets. Only "[]" gives an empty array.
simhost::ArrayPtr parseParameterArray(std::string_view text, const std::string& what) {
    const std::string_view item = trimmed(text);
    if (item.starts_with('[')) {
        if (!item.ends_with(']') || item.size() < 2) {
            refuse(DiagnosticCode::NoClosingBracket, what, quotedForMessage(item) + " has no closing ']'");
        }
        // A named copy, because the parts split from it below are views that must stay valid
        // through the loop.
        std::string inner(item.substr(1, item.size() - 2));
        for (char& c : inner) {
            if (c == ',') c = ' ';
        }
        std::vector<double> values;
        for (std::string_view part : splitItems(inner, ' ')) {
            // Empty parts are skipped, so "[1, 2  3]" gives three values and "[1,,2]" two, whereas
            // the list without brackets refuses an empty item. A tab alone does not separate
            // values.
            if (!trimmed(part).empty()) values.push_back(parseNumber(part, what));
        }
        if (values.empty()) return simhost::makeEmptyDouble();
        return simhost::makeDoubleRow(values);
    }
    if (item.empty()) refuse(DiagnosticCode::EmptyValue, what, "empty value (write [] for an empty array)");
    const std::vector<double> values = parseNumberList(item, what).toVector();
    if (values.size() == 1) return simhost::makeDouble(values[0]);
    return simhost::makeDoubleRow(values);
}

}  // namespace blockhost
