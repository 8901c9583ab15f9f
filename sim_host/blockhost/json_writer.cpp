// The JSON writer: what lies between the values (commas, and when pretty
// the line breaks and indents), escaped texts, and the values themselves.
#include "json_writer.h"

#include <cstring>
#include <utility>

namespace blockhost {

namespace {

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

}  // namespace

JsonWriter::JsonWriter(Output& out, bool compact) : out_(out), compact_(compact) {
    out_.put('{');
    closers_.push_back('}');
}

// An item more than 15 levels deep, the plain way (only a pretty document
// has a prefix that long).
char* JsonWriter::deepItemRoom(size_t comma, size_t size) {
    out_.write(ITEM_PREFIX.substr(1 - comma, 1 + comma));
    out_.repeat(' ', closers_.size() * INDENT);
    return out_.room(size);
}

JsonWriter& JsonWriter::anyKey(std::string_view name) {
    char* at = itemRoom(1);
    *at = '"';
    out_.advanceTo(at + 1);
    escaped(name);
    out_.write(compact_ ? std::string_view("\":") : std::string_view("\": "));
    keyWritten_ = true;
    return *this;
}

void JsonWriter::value(std::string_view text) {
    if (text.size() > SHORT_TEXT) {
        beginText();
        return escapedToQuote(text);
    }
    quoted(valueRoom(text.size() + 2), text);
}

// The rest of a text, and its closing quote.
void JsonWriter::escapedToQuote(std::string_view rest) {
    escaped(rest);
    out_.put('"');
}

JsonWriter& JsonWriter::openOnItsLine(const JsonKey* key, char opener, char closer) {
    if (key != nullptr) this->key(*key);
    char* at = valueRoom(1);
    *at = opener;
    out_.advanceTo(at + 1);
    closers_.push_back(closer);
    comma_ = false;
    return *this;
}

// A compact level, or an empty one, closes with its closer alone, which
// makes no call but the output's hand-over as its last, so that it needs no
// call frame: 600 instructions fewer per block of the compact document
// (BLOCKHOST_ONLY=1 scripts/callgrind.sh). What closed is an item of the
// level around it.
void JsonWriter::end() {
    if (closers_.size() <= 1 || (comma_ && !compact_)) return endOnItsLine();
    comma_ = true;
    const char closer = closers_.back();
    closers_.pop_back();
    out_.put(closer);
}

// When pretty, one with content closes on a line of its own, as an item of
// the level around it; the document's own close ends its line and flushes
// the output.
void JsonWriter::endOnItsLine() {
    if (closers_.empty()) return;
    const char closer = closers_.back();
    closers_.pop_back();
    const bool ownLine = comma_ && !compact_;
    comma_ = false;
    char* at = ownLine ? itemRoom(1) : out_.room(1);
    *at = closer;
    out_.advanceTo(at + 1);
    comma_ = true;
    if (closers_.empty()) {
        out_.put('\n');
        out_.flush();
    }
}

void JsonWriter::closeOpenLevels() {
    if (keyWritten_) value(nullptr);
    while (closers_.size() > 1) end();
}

// Runs of plain bytes go out through room for them, a part at a time;
// UTF-8 sequences as they are.
void JsonWriter::escaped(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const std::string_view part = text.substr(at, Output::ROOM_LIMIT);
        const size_t plain = json_text::copyPlain(part, out_.room(part.size()));
        out_.advance(plain);
        at += plain;
        if (plain == part.size()) continue;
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
