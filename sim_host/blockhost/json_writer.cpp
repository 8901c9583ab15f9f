// The JSON writer: what lies between the values (commas, line breaks and the
// indents of the open levels) and the values themselves, each as the JSON
// library's dump writes it.
#include "json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace blockhost {

namespace {

constexpr size_t JSON_INDENT = 2;  // spaces per level, as every document is dumped

// What goes before an item: a comma after the item before, a line break and
// the indent, taken from here in one piece for levels up to 48 deep.
constexpr size_t PREFIX_LEVELS = 48;
const std::string ITEM_PREFIX = ",\n" + std::string(PREFIX_LEVELS * JSON_INDENT, ' ');
constexpr size_t PREFIX_COPY = 32;  // a prefix up to this long (15 levels) is copied at this size

// Bytes a text holds as they are (printable ASCII but the quote and the
// backslash) are copied in runs; the others are looked at one by one.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
    }
};
constexpr PlainBytes PLAIN_BYTES;

bool isPlainByte(unsigned char byte) {
    return PLAIN_BYTES.plain[byte];
}

// The length of the UTF-8 sequence at text[at], or 0 when it is not one
// (cut short, overlong, a surrogate or beyond U+10FFFF).
size_t sequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto continues = [&](size_t i, unsigned char low, unsigned char high) {
        return at + i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    const unsigned char lead = byte(0);
    if (lead >= 0xc2 && lead <= 0xdf) return continues(1, 0x80, 0xbf) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        const unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
        const unsigned char high = lead == 0xed ? 0x9f : 0xbf;
        return continues(1, low, high) && continues(2, 0x80, 0xbf) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        const unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
        return continues(1, low, high) && continues(2, 0x80, 0xbf) && continues(3, 0x80, 0xbf) ? 4 : 0;
    }
    return 0;
}

// How the dump escapes a byte below 0x20, the quote and the backslash;
// answers the end of what it wrote at `at`.
char* escapeByte(char* at, unsigned char byte) {
    *at++ = '\\';
    switch (byte) {
    case '"': *at++ = '"'; return at;
    case '\\': *at++ = '\\'; return at;
    case '\b': *at++ = 'b'; return at;
    case '\f': *at++ = 'f'; return at;
    case '\n': *at++ = 'n'; return at;
    case '\r': *at++ = 'r'; return at;
    case '\t': *at++ = 't'; return at;
    default: {
        const char* digits = "0123456789abcdef";
        const char escape[] = {'u', '0', '0', digits[byte >> 4], digits[byte & 0xf]};
        std::memcpy(at, escape, sizeof escape);
        return at + sizeof escape;
    }
    }
}

// Text that is not UTF-8 is rare (a path or a name with a stray byte); the
// library's own dump replaces its bad sequences, which keeps the exact rule
// by which it resumes after one. Without the quotes.
void writeReplaced(Output& out, std::string_view text) {
    const std::string dumped = nlohmann::ordered_json(std::string(text))
                                   .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out.write(std::string_view(dumped).substr(1, dumped.size() - 2));
}

}  // namespace

JsonWriter::JsonWriter(Output& out) : out_(out) {
    out_.put('{');
    levels_.push_back(Level{false, false});
}

// What precedes a member or an entry: a comma after the one before, a line
// break, and the indent of the level it is in.
void JsonWriter::startItem() {
    Level& level = levels_.back();
    lineBreak(level.hasContent, levels_.size());
    level.hasContent = true;
}

void JsonWriter::lineBreak(bool comma, size_t levels) {
    const size_t start = comma ? 0 : 1;
    // Up to 15 levels in one copy of a fixed size, as key() does.
    const size_t size = 2 - start + levels * JSON_INDENT;
    if (size <= PREFIX_COPY) {
        char* at = out_.room(PREFIX_COPY);
        std::memcpy(at, ITEM_PREFIX.data() + start, PREFIX_COPY);
        out_.advance(size);
        return;
    }
    if (levels <= PREFIX_LEVELS) {
        out_.write(std::string_view(ITEM_PREFIX).substr(start, 2 - start + levels * JSON_INDENT));
    } else {
        out_.write(std::string_view(ITEM_PREFIX).substr(start, 2 - start));
        out_.repeat(' ', levels * JSON_INDENT);
    }
}

// A key goes out with the line break and the indent before it, in two
// copies of a fixed size (a few moves each, not a call), into room for
// them; what lies beyond the key's end is overwritten next.
JsonWriter& JsonWriter::key(const JsonKey& key) {
    Level& level = levels_.back();
    const size_t start = level.hasContent ? 0 : 1;
    const size_t prefix = 2 - start + levels_.size() * JSON_INDENT;
    keyWritten_ = true;
    if (prefix > PREFIX_COPY) {
        startItem();
        out_.write(std::string_view(key.written(), key.writtenSize()));
        return *this;
    }
    level.hasContent = true;
    char* at = out_.room(PREFIX_COPY + JsonKey::WRITTEN_BYTES);
    std::memcpy(at, ITEM_PREFIX.data() + start, PREFIX_COPY);
    std::memcpy(at + prefix, key.written(), JsonKey::WRITTEN_BYTES);
    out_.advance(prefix + key.writtenSize());
    return *this;
}

JsonWriter& JsonWriter::anyKey(std::string_view text) {
    startItem();
    out_.put('"');
    escaped(text);
    out_.write("\": ");
    keyWritten_ = true;
    return *this;
}

// A member's value follows its key; an entry of a list starts its own line.
void JsonWriter::startValue() {
    if (keyWritten_) {
        keyWritten_ = false;
    } else {
        startItem();
    }
}

void JsonWriter::value(std::nullptr_t) {
    startValue();
    out_.write("null");
}

void JsonWriter::value(bool flag) {
    startValue();
    out_.write(flag ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::signedInteger(int64_t number) {
    startValue();
    char* at = out_.room(24);
    out_.advance(static_cast<size_t>(std::to_chars(at, at + 24, number).ptr - at));
}

void JsonWriter::unsignedInteger(uint64_t number) {
    startValue();
    char* at = out_.room(24);
    out_.advance(static_cast<size_t>(std::to_chars(at, at + 24, number).ptr - at));
}

// The library's own number formatting (its shortest digits can differ from
// the standard library's in the last place), as its dump calls it. A whole
// number of up to 15 digits, which it writes as the integer with ".0", is
// written so here without it.
void JsonWriter::value(double number) {
    startValue();
    if (!std::isfinite(number)) {
        out_.write("null");
        return;
    }
    if (std::trunc(number) == number && std::fabs(number) < 1e15 && !(number == 0 && std::signbit(number))) {
        out_ << static_cast<int64_t>(number);
        out_.write(".0");
        return;
    }
    const std::string_view known = numberTexts_.find(number);
    if (!known.empty()) {
        out_.write(known);
        return;
    }
    char digits[64];
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, number);
    const std::string_view text(digits, static_cast<size_t>(end - digits));
    numberTexts_.keep(number, text);
    out_.write(text);
}

// A short text (most keys' values: names, types, numbers' types) goes
// into room for it and its quotes as it is checked, in one pass.
void JsonWriter::value(std::string_view text) {
    startValue();
    constexpr size_t SHORT_TEXT = 256;
    if (text.size() > SHORT_TEXT) {
        out_.put('"');
        escaped(text);
        out_.put('"');
        return;
    }
    char* const room = out_.room(text.size() + 2);
    room[0] = '"';
    size_t plain = 0;
    while (plain < text.size() && isPlainByte(static_cast<unsigned char>(text[plain]))) {
        room[1 + plain] = text[plain];
        ++plain;
    }
    if (plain == text.size()) {
        room[1 + plain] = '"';
        out_.advance(plain + 2);
        return;
    }
    out_.advance(plain + 1);
    escapedRest(text.substr(plain));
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

// One with content closes on a line of its own, an empty one right after it
// opened ("[]"), as a dump writes them.
void JsonWriter::end() {
    if (levels_.empty()) return;
    const Level level = levels_.back();
    levels_.pop_back();
    if (level.hasContent) lineBreak(false, levels_.size());
    out_.put(level.isList ? ']' : '}');
    if (levels_.empty()) {
        out_.put('\n');
        out_.flush();
    }
}

void JsonWriter::beginText() {
    startValue();
    out_.put('"');
    inText_ = true;
}

void JsonWriter::textPiece(std::string_view piece) {
    escaped(piece);
}

void JsonWriter::endText() {
    out_.put('"');
    inText_ = false;
}

void JsonWriter::closeOpenLevels() {
    if (inText_) endText();
    if (keyWritten_) value(nullptr);
    while (levels_.size() > 1) end();
}

// Most texts are plain and go out whole. The rest of a text from its first
// byte that is not plain on is escaped straight into the output's buffer,
// a part at a time that fits its room even if every byte takes the longest
// escape, six bytes. Text is checked to be UTF-8 as it goes; at the first
// bad sequence the rest is left to the library.
void JsonWriter::escaped(std::string_view text) {
    size_t plain = 0;
    while (plain < text.size() && isPlainByte(static_cast<unsigned char>(text[plain]))) ++plain;
    out_.write(text.substr(0, plain));
    if (plain < text.size()) escapedRest(text.substr(plain));
}

void JsonWriter::escapedRest(std::string_view text) {
    constexpr size_t PART_BYTES = Output::ROOM_LIMIT / 6;
    size_t at = 0;
    while (at < text.size()) {
        const size_t partEnd = std::min(text.size(), at + PART_BYTES);
        char* const room = out_.room(6 * (partEnd - at));
        char* written = room;
        while (at < partEnd) {
            const auto byte = static_cast<unsigned char>(text[at]);
            if (isPlainByte(byte)) {
                *written++ = static_cast<char>(byte);
                ++at;
            } else if (byte < 0x80) {
                written = escapeByte(written, byte);
                ++at;
            } else {
                // A sequence is taken whole, even past the part's end.
                const size_t length = sequenceLength(text, at);
                if (length == 0) {
                    out_.advance(static_cast<size_t>(written - room));
                    writeReplaced(out_, text.substr(at));
                    return;
                }
                if (written + length > room + Output::ROOM_LIMIT) break;
                std::memcpy(written, text.data() + at, length);
                written += length;
                at += length;
            }
        }
        out_.advance(static_cast<size_t>(written - room));
    }
}

}  // namespace blockhost
