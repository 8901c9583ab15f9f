// A strict reader of the code-generation record, written from the format
// the record documents (sim_host/codegen_record.h) and not from its writer,
// for the fuzz target that checks what blockhost writes. It takes only the
// canonical text: every line ends in "\n" and is indented two spaces per
// depth; a line is "Name {", "}" or "Name  value" with exactly two spaces;
// a name is a C identifier; a value is a quoted text, a number, a list of
// quoted texts or a vector or matrix of numbers, never bare text (which a
// raw line or a kind 0 pair could write, and blockhost's record holds
// none of: its host lines quote their values). A quoted text holds no raw
// control character, and escapes only \" \\ \n \r \t and, for any other
// control character, three octal digits. Anything else is refused with the
// line and the reason.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct RecordEntry {
    std::string name;
    bool isBlock = false;              // "Name {" ... "}"
    bool quoted = false;               // a pair whose value is one quoted text
    std::string value;                 // a pair: the quoted text unescaped, else the value as written
    std::vector<RecordEntry> entries;  // a block: what it holds, in order
};

class StrictRecordReader {
public:
    // Answers false, with the reason in error(), for text that is not a record.
    bool read(const std::string& text, std::vector<RecordEntry>& entries) {
        entries.clear();
        error_.clear();
        std::vector<std::vector<RecordEntry>*> open{&entries};
        std::vector<std::set<std::string>> pairNames(1);
        size_t start = 0;
        line_ = 0;
        while (start < text.size()) {
            ++line_;
            const size_t end = text.find('\n', start);
            if (end == std::string::npos) return refuse("the last line has no line break");
            const std::string_view line(text.data() + start, end - start);
            start = end + 1;

            const bool closes = line.find_first_not_of(' ') != std::string_view::npos &&
                                line[line.find_first_not_of(' ')] == '}';
            const size_t depth = open.size() - 1 - (closes ? 1 : 0);
            if (closes && open.size() == 1) return refuse("a \"}\" with no block open");
            const size_t indent = 2 * depth;
            if (line.size() <= indent || line.substr(0, indent) != std::string(indent, ' ') || line[indent] == ' ') {
                return refuse("not indented by two spaces per depth");
            }
            const std::string_view content = line.substr(indent);
            if (closes) {
                if (content != "}") return refuse("text after \"}\"");
                open.pop_back();
                pairNames.pop_back();
                continue;
            }
            const size_t nameEnd = identifierEnd(content);
            if (nameEnd == 0) return refuse("a line that does not start with a name");
            RecordEntry entry;
            entry.name = std::string(content.substr(0, nameEnd));
            const std::string_view rest = content.substr(nameEnd);
            if (rest == " {") {
                entry.isBlock = true;
                open.back()->push_back(std::move(entry));
                open.push_back(&open.back()->back().entries);
                pairNames.emplace_back();
                continue;
            }
            if (rest.substr(0, 2) != "  " || rest.size() < 3 || rest[2] == ' ') {
                return refuse("a name not followed by \" {\" or by two spaces and a value");
            }
            if (!pairNames.back().insert(entry.name).second) return refuse("a second " + entry.name + " in one block");
            if (!readValue(rest.substr(2), entry)) return false;
            open.back()->push_back(std::move(entry));
        }
        if (open.size() != 1) return refuse("a block left open at the end");
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool refuse(const std::string& why) {
        error_ = "record line " + std::to_string(line_) + ": " + why;
        return false;
    }

    size_t refuseText(const std::string& why) {
        refuse(why);
        return 0;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    static size_t identifierEnd(std::string_view text) {
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            if (!letter && !(i > 0 && isDigit(c))) break;
            ++i;
        }
        return i;
    }

    // The shortest-form numbers the writer prints: "-12", "0.01", "1e+300",
    // "5e-324", "inf", "-nan".
    static size_t realEnd(std::string_view text, size_t at) {
        size_t i = at;
        if (i < text.size() && text[i] == '-') ++i;
        for (std::string_view word : {"inf", "nan"}) {
            if (text.substr(i, word.size()) == word) return i + word.size();
        }
        const size_t digits = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i == digits) return at;
        if (i < text.size() && text[i] == '.') {
            const size_t fraction = ++i;
            while (i < text.size() && isDigit(text[i])) ++i;
            if (i == fraction) return at;
        }
        if (i < text.size() && text[i] == 'e') {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            const size_t exponent = i;
            while (i < text.size() && isDigit(text[i])) ++i;
            if (i == exponent) return at;
        }
        return i;
    }

    // A real number, or a complex one "a+bi" / "a-bi".
    static size_t numberEnd(std::string_view text, size_t at) {
        const size_t real = realEnd(text, at);
        if (real == at) return at;
        if (real < text.size() && (text[real] == '+' || text[real] == '-')) {
            const size_t imagStart = text[real] == '+' ? real + 1 : real;
            const size_t imag = realEnd(text, imagStart);
            if (imag == imagStart || imag >= text.size() || text[imag] != 'i') return at;
            return imag + 1;
        }
        return real;
    }

    // A quoted text from text[at] (the opening quote); answers the index past
    // the closing quote, or 0 after refusing.
    size_t quotedEnd(std::string_view text, size_t at, std::string& unescaped) {
        unescaped.clear();
        size_t i = at + 1;
        while (i < text.size() && text[i] != '"') {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x20 || byte == 0x7f) return refuseText("a raw control character in a quoted text");
            if (text[i] != '\\') {
                unescaped += text[i++];
                continue;
            }
            if (i + 1 >= text.size()) return refuseText("a quoted text without its closing quote");
            const char escaped = text[i + 1];
            if (escaped == '"' || escaped == '\\') {
                unescaped += escaped;
                i += 2;
            } else if (escaped == 'n' || escaped == 'r' || escaped == 't') {
                unescaped += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : '\t';
                i += 2;
            } else if (i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' &&
                       text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
                const int code = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
                if (!((code < 0x20 && code != '\n' && code != '\r' && code != '\t') || code == 0x7f)) {
                    return refuseText("an octal escape for a character that has a shorter form");
                }
                unescaped += static_cast<char>(code);
                i += 4;
            } else {
                return refuseText(std::string("an escape the record does not write: \\") + escaped);
            }
        }
        if (i >= text.size()) return refuseText("a quoted text without its closing quote");
        return i + 1;
    }

    bool readValue(std::string_view text, RecordEntry& entry) {
        if (text[0] == '"') {
            const size_t end = quotedEnd(text, 0, entry.value);
            if (end == 0) return false;
            if (end != text.size()) return refuse("text after a quoted value");
            entry.quoted = true;
            return true;
        }
        entry.value = std::string(text);
        if (text[0] != '[') {
            if (numberEnd(text, 0) != text.size()) return refuse("a value that is neither quoted text nor a number");
            return true;
        }
        if (text == "[]") return true;
        // A list of quoted texts, or numbers in rows separated by "; ", every
        // row as long as the first.
        const bool texts = text.size() > 1 && text[1] == '"';
        size_t i = 1;
        size_t columns = 0;
        size_t column = 0;
        std::string ignored;
        while (true) {
            size_t end = i;
            if (texts && text[i] == '"') {
                end = quotedEnd(text, i, ignored);
                if (end == 0) return false;
            } else if (!texts) {
                end = numberEnd(text, i);
            }
            if (end == i) return refuse("a list element that is not a number or a quoted text");
            i = end;
            ++column;
            if (i >= text.size()) return refuse("a list without its closing \"]\"");
            if (text[i] == ']') break;
            const std::string_view separator = text.substr(i, 2);
            if (separator == "; " && !texts) {
                if (columns != 0 && column != columns) return refuse("matrix rows of different lengths");
                columns = column;
                column = 0;
            } else if (separator != ", ") {
                return refuse("list elements not separated by \", \" or \"; \"");
            }
            i += 2;
        }
        if (columns != 0 && column != columns) return refuse("matrix rows of different lengths");
        if (i + 1 != text.size()) return refuse("text after a list");
        return true;
    }

    std::string error_;
    size_t line_ = 0;
};

}  // namespace fuzz
