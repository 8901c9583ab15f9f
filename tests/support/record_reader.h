// A strict reader of code-generation records: it accepts exactly the text
// the host's record writer (sim_host/codegen_record.h) emits and refuses
// anything else, with the line and the reason.
//
// A record is lines, each indented two spaces per open block:
//   Name {            opens a block            }    closes the innermost
//   Name  value       a name/value pair, the name an identifier, two spaces
// and a value is one of
//   "text"            quoted; inside, the escapes are \" and \\, \n, \r and
//                     \t, and three octal digits for any other control
//                     character (0x00-0x1F, 0x7F), which never appears raw
//   ["a", "b"]        quoted texts
//   number            as std::to_chars writes integers and shortest
//                     floats: -12, 0.01, 1e+300, 5e-324, -0, inf, -inf, nan
//   a+bi, a-bi        complex, both parts numbers
//   [a, b; c, d]      a matrix: rows by "; ", elements by ", ", every row
//                     as long, all real or all complex; [a, b] is one row,
//                     [] has no element
//   word              text written as given, a bare word such as S-Function:
//                     a letter or _, then letters, digits, _, - or .
// The text ends with a newline (or is empty), and every block is closed.
//
// Numbers are kept as written; their readers check them against a type
// (an integer class's range, 0 or 1 for a boolean, a float for a single).
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace record_reader {

struct Number {
    std::string real;
    std::string imag;  // empty for a real number
    bool isComplex() const { return !imag.empty(); }
};

struct Value {
    enum class Kind { Word, Text, Texts, Number, Matrix };
    Kind kind = Kind::Word;
    std::string text;                // Word: as written; Text: unescaped
    std::vector<std::string> texts;  // Texts
    Number number;                   // Number
    size_t rows = 0;                 // Matrix: [] is 0 by 0
    size_t columns = 0;
    std::vector<Number> elements;  // Matrix, row by row as written
};

// One line of the record.
struct Line {
    enum class Kind { Open, Close, Pair };
    Kind kind = Kind::Pair;
    int number = 0;         // 1-based line number
    size_t depth = 0;       // blocks open around it
    std::string name;       // Open, Pair
    Value value;            // Pair
    std::string valueText;  // Pair: the value as written
};

struct Record {
    bool ok = false;
    std::string error;  // "line N: reason: <the line>" when refused
    std::vector<Line> lines;
};

namespace detail {

inline bool isIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || isDigit(c);
}

inline bool isIdentifier(const std::string& text) {
    if (text.empty() || !isIdentifierStart(text[0])) return false;
    for (char c : text) {
        if (!isIdentifierChar(c)) return false;
    }
    return true;
}

// Scans text from `at`; on success moves `at` past what it read.
class Scanner {
public:
    Scanner(const std::string& text, size_t at) : text_(text), at_(at) {}
    size_t at() const { return at_; }
    bool atEnd() const { return at_ == text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    bool take(const char* literal) {
        const size_t length = std::strlen(literal);
        if (text_.compare(at_, length, literal) != 0) return false;
        at_ += length;
        return true;
    }

    // A number as std::to_chars writes one: an optional "-", then "inf",
    // "nan", or digits without a leading zero, an optional fraction that
    // does not end in 0, an optional exponent "e" sign and at least two
    // digits (a mantissa of one digit before it).
    std::optional<std::string> number() {
        const size_t start = at_;
        take("-");
        if (take("inf") || take("nan")) return text_.substr(start, at_ - start);
        const size_t digits = at_;
        if (peek() == '0') {
            ++at_;
        } else {
            while (isDigit(peek())) ++at_;
        }
        if (at_ == digits) return fail(start);
        const size_t integerDigits = at_ - digits;
        if (take(".")) {
            const size_t fraction = at_;
            while (isDigit(peek())) ++at_;
            if (at_ == fraction || text_[at_ - 1] == '0') return fail(start);
        }
        if (take("e")) {
            if (integerDigits != 1 || text_[digits] == '0') return fail(start);
            if (!take("+") && !take("-")) return fail(start);
            const size_t exponent = at_;
            while (isDigit(peek())) ++at_;
            if (at_ - exponent < 2 || (at_ - exponent > 2 && text_[exponent] == '0')) return fail(start);
        }
        return text_.substr(start, at_ - start);
    }

    // A real number, or a complex one "a+bi" / "a-bi".
    std::optional<Number> element() {
        const size_t start = at_;
        const std::optional<std::string> real = number();
        if (!real) return std::nullopt;
        Number result{*real, ""};
        if (peek() == '+' || peek() == '-') {
            const bool plus = peek() == '+';
            if (plus) ++at_;
            const std::optional<std::string> imag = number();
            // After "+" the imaginary part has no sign of its own.
            if (!imag || !take("i") || (plus && (*imag)[0] == '-')) {
                at_ = start;
                return std::nullopt;
            }
            result.imag = *imag;
        }
        return result;
    }

    // A quoted text, unescaped.
    std::optional<std::string> quoted(std::string& reason) {
        if (!take("\"")) return std::nullopt;
        std::string text;
        while (!atEnd()) {
            const char c = text_[at_++];
            if (c == '"') return text;
            if (c == '\\') {
                const std::optional<char> escaped = escape();
                if (!escaped) {
                    reason = "a backslash in quoted text escapes only \", \\, n, r, t or a control character in octal";
                    return std::nullopt;
                }
                text += *escaped;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                reason = "a control character inside quoted text";
                return std::nullopt;
            }
            text += c;
        }
        reason = "quoted text without its closing quote";
        return std::nullopt;
    }

private:
    // The character after a backslash: one letter, or exactly three octal
    // digits for a control character the writer has no letter for.
    std::optional<char> escape() {
        const char first = peek();
        switch (first) {
        case '"':
        case '\\': ++at_; return first;
        case 'n': ++at_; return '\n';
        case 'r': ++at_; return '\r';
        case 't': ++at_; return '\t';
        default: break;
        }
        if (at_ + 3 > text_.size()) return std::nullopt;
        unsigned value = 0;
        for (size_t i = 0; i < 3; ++i) {
            const char digit = text_[at_ + i];
            if (digit < '0' || digit > '7') return std::nullopt;
            value = value * 8 + static_cast<unsigned>(digit - '0');
        }
        const bool control = value < 0x20 || value == 0x7F;
        if (!control || value == '\n' || value == '\r' || value == '\t') return std::nullopt;
        at_ += 3;
        return static_cast<char>(value);
    }

    std::nullopt_t fail(size_t start) {
        at_ = start;
        return std::nullopt;
    }

    const std::string& text_;
    size_t at_;
};

// A whole value: the text must hold it and nothing more.
inline bool parseValue(const std::string& text, Value& value, std::string& reason) {
    Scanner scan(text, 0);
    if (scan.peek() == '"') {
        const std::optional<std::string> quoted = scan.quoted(reason);
        if (!quoted) return false;
        value.kind = Value::Kind::Text;
        value.text = *quoted;
    } else if (scan.take("[")) {
        if (scan.take("]")) {
            value.kind = Value::Kind::Matrix;
        } else if (scan.peek() == '"') {
            value.kind = Value::Kind::Texts;
            do {
                const std::optional<std::string> quoted = scan.quoted(reason);
                if (!quoted) {
                    if (reason.empty()) reason = "a list of texts holds only quoted texts";
                    return false;
                }
                value.texts.push_back(*quoted);
            } while (scan.take(", "));
            if (!scan.take("]")) {
                reason = "texts of a list are separated by \", \" and closed by ]";
                return false;
            }
        } else {
            value.kind = Value::Kind::Matrix;
            size_t rowLength = 0;
            for (;;) {
                const std::optional<Number> element = scan.element();
                if (!element) {
                    reason = "a matrix holds only numbers";
                    return false;
                }
                if (!value.elements.empty() && element->isComplex() != value.elements[0].isComplex()) {
                    reason = "a matrix is all real or all complex";
                    return false;
                }
                value.elements.push_back(*element);
                ++rowLength;
                if (scan.take(", ")) continue;
                if (value.rows == 0) value.columns = rowLength;
                if (rowLength != value.columns) {
                    reason = "every row of a matrix is as long as the first";
                    return false;
                }
                ++value.rows;
                rowLength = 0;
                if (scan.take("; ")) continue;
                if (scan.take("]")) break;
                reason = "elements are separated by \", \", rows by \"; \", and ] closes";
                return false;
            }
        }
    } else if (const std::optional<Number> number = scan.element(); number && scan.atEnd()) {
        value.kind = Value::Kind::Number;
        value.number = *number;
    } else if (const char first = text.empty() ? '\0' : text[0]; isDigit(first) || first == '-' || first == '+') {
        reason = "not a number as the writer writes one (std::to_chars, shortest)";
        return false;
    } else {
        if (!isIdentifierStart(first)) {
            reason = "not a value: a quoted text, a number, a matrix, a list of texts or a bare word";
            return false;
        }
        size_t end = 0;
        while (end < text.size() && (isIdentifierChar(text[end]) || text[end] == '-' || text[end] == '.')) ++end;
        if (end != text.size()) {
            reason = "not a value: a bare word holds only letters, digits, _, - and .";
            return false;
        }
        value.kind = Value::Kind::Word;
        value.text = text;
        return true;
    }
    if (!scan.atEnd()) {
        reason = "something follows the value";
        return false;
    }
    return true;
}

}  // namespace detail

// Reads a whole record. With cutShort, blocks may still be open at the end
// (a record whose host refused a writer call part of the way).
inline Record read(const std::string& text, bool cutShort = false) {
    Record record;
    size_t depth = 0;
    size_t at = 0;
    int number = 0;
    auto refuse = [&](const std::string& reason, const std::string& line) {
        record.ok = false;
        record.error = "line " + std::to_string(number) + ": " + reason + ": " + line;
        return record;
    };
    while (at < text.size()) {
        ++number;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return refuse("the last line has no newline", text.substr(at));
        const std::string line = text.substr(at, end - at);
        at = end + 1;

        size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        const std::string content = line.substr(indent);
        const bool closes = content == "}";
        const size_t expected = closes && depth > 0 ? 2 * (depth - 1) : 2 * depth;
        if (closes && depth == 0) return refuse("a } with no block open", line);
        if (indent != expected) {
            return refuse("indented " + std::to_string(indent) + " spaces, not " + std::to_string(expected), line);
        }
        Line item;
        item.number = number;
        if (closes) {
            --depth;
            item.kind = Line::Kind::Close;
            item.depth = depth;
            record.lines.push_back(item);
            continue;
        }
        item.depth = depth;
        if (content.size() > 2 && content.compare(content.size() - 2, 2, " {") == 0 &&
            detail::isIdentifier(content.substr(0, content.size() - 2))) {
            item.kind = Line::Kind::Open;
            item.name = content.substr(0, content.size() - 2);
            record.lines.push_back(item);
            ++depth;
            continue;
        }
        const size_t gap = content.find("  ");
        if (gap == std::string::npos || !detail::isIdentifier(content.substr(0, gap))) {
            return refuse("neither \"Name {\", \"}\" nor \"Name  value\" with Name an identifier", line);
        }
        item.kind = Line::Kind::Pair;
        item.name = content.substr(0, gap);
        item.valueText = content.substr(gap + 2);
        std::string reason;
        if (!detail::parseValue(item.valueText, item.value, reason)) return refuse(reason, line);
        record.lines.push_back(item);
    }
    if (depth != 0 && !cutShort) {
        ++number;
        return refuse(std::to_string(depth) + " block(s) still open at the end", "<end of record>");
    }
    record.ok = true;
    return record;
}

// --- Numbers by type -------------------------------------------------------

// A whole number written as an integer (no fraction, exponent, inf or nan).
inline std::optional<int64_t> integer(const std::string& token) {
    int64_t value = 0;
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(token.data(), last, value);
    if (error != std::errc() || end != last || token == "-0") return std::nullopt;
    return value;
}

inline std::optional<double> realNumber(const std::string& token) {
    double value = 0.0;
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(token.data(), last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

inline std::optional<float> singleNumber(const std::string& token) {
    float value = 0.0f;
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(token.data(), last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// An integer within [lowest, highest].
inline std::optional<int64_t> integerIn(const std::string& token, int64_t lowest, int64_t highest) {
    const std::optional<int64_t> value = integer(token);
    if (!value || *value < lowest || *value > highest) return std::nullopt;
    return value;
}

// The pair named `name` inside the blocks named by `path`, outermost first
// (the first match in document order), or null.
inline const Line* pairAt(const Record& record, const std::vector<std::string>& path, const std::string& name) {
    std::vector<std::string> open;
    for (const Line& line : record.lines) {
        if (line.kind == Line::Kind::Open) {
            open.push_back(line.name);
        } else if (line.kind == Line::Kind::Close) {
            if (!open.empty()) open.pop_back();
        } else if (open == path && line.name == name) {
            return &line;
        }
    }
    return nullptr;
}

// The record inside blockhost's text report: the lines after its code
// generation step, six spaces in.
inline std::string recordInTextReport(const std::string& output) {
    std::istringstream lines(output);
    std::string record;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(". code generation (") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("      ", 0) != 0) break;
        record += line.substr(6) + "\n";
    }
    return record;
}

}  // namespace record_reader
