// The JSON writer: what lies between the values (commas, and when pretty
// the line breaks and indents), escaped texts, and the values themselves.
#include "json_writer.h"

#include <cmath>
#include <utility>

namespace blockhost {

namespace {

constexpr size_t INDENT = 2;  // spaces per level of a pretty document
constexpr std::string_view SPACES = "                                                                ";
constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";  // U+FFFD

// How many bytes from text[at], a byte of 0x80 or above, one step takes, and
// whether they are a whole UTF-8 sequence. When not, they are the longest
// start of a sequence there (at least the one byte), which U+FFFD replaces:
// a byte that cannot go on a sequence starts the next step afresh.
std::pair<size_t, bool> utf8Step(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // shorter forms of U+0000 to U+07FF
        if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // shorter forms of U+0000 to U+FFFF
        if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
    } else {
        return {1, false};
    }
    size_t taken = 1;
    while (taken < length && at + taken < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at + taken]);
        if (byte < low || byte > high) break;
        low = 0x80;
        high = 0xbf;
        ++taken;
    }
    return {taken, taken == length};
}

// A byte below 0x20, the quote and the backslash, as JSON escapes them.
void writeEscape(Output& out, unsigned char byte) {
    switch (byte) {
    case '"': out.write("\\\""); return;
    case '\\': out.write("\\\\"); return;
    case '\b': out.write("\\b"); return;
    case '\f': out.write("\\f"); return;
    case '\n': out.write("\\n"); return;
    case '\r': out.write("\\r"); return;
    case '\t': out.write("\\t"); return;
    default: {
        const char* digits = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', digits[byte >> 4], digits[byte & 0xf]};
        out.write(std::string_view(escape, sizeof escape));
    }
    }
}

bool isPlain(unsigned char byte) {
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

}  // namespace

JsonWriter::JsonWriter(Output& out, bool compact) : out_(out), compact_(compact) {
    out_.put('{');
    levels_.push_back(Level{false, false});
}

void JsonWriter::lineBreak() {
    if (compact_) return;
    out_.put('\n');
    size_t indent = levels_.size() * INDENT;
    for (; indent > SPACES.size(); indent -= SPACES.size()) out_.write(SPACES);
    out_.write(SPACES.substr(0, indent));
}

// What precedes a member or an entry: a comma after the one before, and
// when pretty, its own line.
void JsonWriter::startItem() {
    Level& level = levels_.back();
    if (level.hasContent) out_.put(',');
    level.hasContent = true;
    lineBreak();
}

// A member's value follows its key; an entry of a list starts an item.
void JsonWriter::startValue() {
    if (keyWritten_) {
        keyWritten_ = false;
    } else {
        startItem();
    }
}

JsonWriter& JsonWriter::key(std::string_view name) {
    startItem();
    out_.put('"');
    escaped(name);
    out_.write(compact_ ? std::string_view("\":") : std::string_view("\": "));
    keyWritten_ = true;
    return *this;
}

void JsonWriter::value(std::nullptr_t) {
    startValue();
    out_.write("null");
}

void JsonWriter::value(bool flag) {
    startValue();
    out_.write(flag ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::value(double number) {
    startValue();
    if (std::isfinite(number)) {
        out_.writeShortest(number);
    } else {
        out_.write("null");
    }
}

void JsonWriter::value(float number) {
    startValue();
    if (std::isfinite(number)) {
        out_.writeShortest(number);
    } else {
        out_.write("null");
    }
}

void JsonWriter::value(std::string_view text) {
    startValue();
    out_.put('"');
    escaped(text);
    out_.put('"');
}

void JsonWriter::beginObject() {
    startValue();
    out_.put('{');
    levels_.push_back(Level{false, false});
}

void JsonWriter::beginList() {
    startValue();
    out_.put('[');
    levels_.push_back(Level{true, false});
}

// When pretty, one with content closes on a line of its own, an empty one
// right after it opened ("[]").
void JsonWriter::end() {
    if (levels_.empty()) return;
    const Level level = levels_.back();
    levels_.pop_back();
    if (level.hasContent) lineBreak();
    out_.put(level.isList ? ']' : '}');
    if (levels_.empty()) {
        out_.put('\n');
        out_.flush();
    }
}

void JsonWriter::closeOpenLevels() {
    if (keyWritten_) value(nullptr);
    while (levels_.size() > 1) end();
}

// Runs of plain bytes go out whole; UTF-8 sequences as they are.
void JsonWriter::escaped(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t plain = at;
        while (plain < text.size() && isPlain(static_cast<unsigned char>(text[plain]))) ++plain;
        out_.write(text.substr(at, plain - at));
        at = plain;
        if (at == text.size()) break;
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            writeEscape(out_, byte);
            ++at;
            continue;
        }
        const auto [length, whole] = utf8Step(text, at);
        out_.write(whole ? text.substr(at, length) : REPLACEMENT);
        at += length;
    }
}

}  // namespace blockhost
