// blockhost's JSON output: a document written piece by piece as it is made,
// from typed values, so that no part of it is held longer than it takes to
// write. Pretty (two spaces per level, a member or an entry on each line) or
// compact (one line, no space between the tokens).
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "output.h"

namespace blockhost {

// How the writer checks and copies a text (JsonWriter::quoted, inline).
namespace json_text {

// Bytes a text holds as they are (printable ASCII but the quote and the
// backslash, delete too), looked up.
inline constexpr std::array<bool, 256> PLAIN = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

// Whether a word's eight bytes are all plain: the high bit of a byte is set
// in one of these where a byte is 0x80 or above, below 0x20, a quote or a
// backslash (a byte's borrow can only follow a byte that is one of those).
inline bool allPlain(const char* bytes) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    constexpr uint64_t HIGHS = 0x8080808080808080u;
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    const uint64_t quote = word ^ (ONES * '"');
    const uint64_t backslash = word ^ (ONES * '\\');
    const uint64_t flagged = word | ((word - ONES * 0x20) & ~word) | ((quote - ONES) & ~quote) |
                             ((backslash - ONES) & ~backslash);
    return (flagged & HIGHS) == 0;
}

// Copies the plain bytes at the start of text to `to` and answers how many
// they are: eight at a time while all eight are, the last eight of a text
// of eight or more as one word too, then one by one. Texts and keys checked
// byte by byte took a quarter of a document's instructions; the last word
// as a word took another 1,500 instructions off each block of the compact
// document, and the copy inline where a text is written 380 more
// (BLOCKHOST_ONLY=1 scripts/callgrind.sh). Words of four for a text of four
// to seven bytes took 180 more than one by one.
[[gnu::always_inline]] inline size_t copyPlain(std::string_view text, char* to) {
    size_t at = 0;
    for (; at + 8 <= text.size() && allPlain(text.data() + at); at += 8) std::memcpy(to + at, text.data() + at, 8);
    if (at < text.size() && text.size() >= 8 && at + 8 > text.size() && allPlain(text.data() + text.size() - 8)) {
        std::memcpy(to + text.size() - 8, text.data() + text.size() - 8, 8);
        return text.size();
    }
    for (; at < text.size() && PLAIN[static_cast<unsigned char>(text[at])]; ++at) to[at] = text[at];
    return at;
}

}  // namespace json_text

// A member's key, or a text value, that is one of the program's own names:
// printable ASCII without a quote or a backslash, at most BYTES long, kept
// as it goes out before a value (`"name": `), so that it goes out in one
// copy of a fixed size: 1,400 instructions fewer per block of the compact
// document than the quotes and the colon written around the text
// (BLOCKHOST_ONLY=1 scripts/callgrind.sh). A literal is checked when the
// program is compiled ("a\"b" does not compile); a name from elsewhere by
// checked(), which throws std::invalid_argument. Any other text is a key
// through anyKey(), escaped. Keys escaped as any text take a document of
// 2,000 blocks from 6.1 to 8.5 times the module's calls (BLOCKS=2000
// BLOCKHOST_ONLY=1 scripts/callgrind.sh, --json, at 47f2120).
class JsonKey {
public:
    // `"`, the text, `": ` and zeros after it: 48 bytes, three moves of 16
    // when copied; 56 took 370 instructions more per block of the compact
    // document (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
    static constexpr size_t STORED = 48;
    static constexpr size_t BYTES = STORED - 4;

    consteval JsonKey(const char* literal) : JsonKey(checked(literal)) {}
    static constexpr JsonKey checked(std::string_view text) {
        JsonKey key;
        if (!key.set(text)) throw std::invalid_argument("a JSON key must be plain text of at most 44 bytes");
        return key;
    }
    std::string_view text() const { return std::string_view(stored_ + 1, size_); }
    size_t size() const { return size_; }
    const char* stored() const { return stored_; }  // STORED bytes: `"text": ` and zeros

private:
    constexpr JsonKey() = default;
    constexpr bool set(std::string_view text) {
        if (text.size() > BYTES) return false;
        stored_[0] = '"';
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] < 0x20 || text[i] > 0x7e || text[i] == '"' || text[i] == '\\') return false;
            stored_[1 + i] = text[i];
        }
        stored_[1 + text.size()] = '"';
        stored_[2 + text.size()] = ':';
        stored_[3 + text.size()] = ' ';
        size_ = static_cast<unsigned char>(text.size());
        return true;
    }

    char stored_[STORED] = {};
    unsigned char size_ = 0;
};

// The values JsonWriter writes in place (JsonWriter::put): null, true and
// false, numbers, and the program's own names.
template <typename Value>
constexpr bool JSON_SCALAR = std::is_same_v<Value, std::nullptr_t> || std::is_same_v<Value, JsonKey> ||
                             (std::is_arithmetic_v<Value> && !std::is_same_v<Value, char>);

// The writer keeps the objects and lists that are open; the document itself
// is the outermost object. A value goes into the innermost open object after
// key() or anyKey(), or is the next entry of the innermost open list. A
// double goes out as the shortest text that reads back as the same double
// (Output::writeShortest: "1", "0.01", "1e+300"), one that is not finite,
// which JSON cannot hold, as null. Texts are escaped; text that is not UTF-8
// carries one U+FFFD in place of each longest start of a sequence that
// cannot go on, as Unicode recommends for a substitution.
class JsonWriter {
public:
    JsonWriter(Output& out, bool compact);  // opens the document

    // The key with what precedes it (keyRoom). Inline, as what precedes an
    // item: out of line they cost the pretty document 2,300 more
    // instructions per block, 0.2 times the module's calls; inline wherever
    // the compiler would rather call, 600 fewer per block of either document
    // (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
    [[gnu::always_inline]] JsonWriter& key(const JsonKey& key) {
        out_.advanceTo(keyRoom(key, 0));
        keyWritten_ = true;
        return *this;
    }
    JsonWriter& anyKey(std::string_view text);  // any text, escaped

    // null, true or false, a number, or one of the program's own names (a
    // step's, a status) as a text, copied as a key is: names checked as any
    // text cost the compact document 1,900 more instructions per block
    // (scripts/callgrind.sh).
    template <typename Value>
    requires JSON_SCALAR<Value>
    void value(const Value& v) { out_.advanceTo(put(valueRoom(VALUE_ROOM), v)); }
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    template <size_t N>
    void value(const char (&literal)[N]) {  // a literal's length is known: no strlen
        value(std::string_view(literal, N - 1));
    }

    // A text written in parts, each a whole UTF-8 text of its own, escaped
    // as it comes: beginText(), textPart() as often as needed, endText().
    JsonWriter& beginText() {
        char* at = valueRoom(1);
        *at = '"';
        out_.advanceTo(at + 1);
        return *this;
    }
    void textPart(std::string_view part) { escaped(part); }
    void endText() { out_.put('"'); }

    // An optional value: null when there is none.
    template <typename Value>
    void value(const std::optional<Value>& maybe) {
        if (maybe) {
            value(*maybe);
        } else {
            value(nullptr);
        }
    }

    // key(k) and value(v) in one: a value that put() writes, or a short
    // text, goes out with its key through one room, 540 instructions fewer
    // per block of the compact document than apart; inline wherever a member
    // is written, 1,000 fewer of either document than where the compiler
    // would rather call (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
    template <typename Value>
    [[gnu::always_inline]] void member(const JsonKey& k, const Value& v) {
        if constexpr (JSON_SCALAR<Value>) {
            out_.advanceTo(put(keyRoom(k, VALUE_ROOM), v));
        } else if constexpr (std::is_convertible_v<const Value&, std::string_view>) {
            textMember(k, v);
        } else {
            key(k);
            value(v);
        }
    }

    JsonWriter& beginObject() { return open(nullptr, '{', '}'); }
    JsonWriter& beginList() { return open(nullptr, '[', ']'); }
    // An object or a list as the value of a member: key(k).beginObject() in one.
    JsonWriter& beginObject(const JsonKey& k) { return open(&k, '{', '}'); }
    JsonWriter& beginList(const JsonKey& k) { return open(&k, '[', ']'); }
    // Closes the innermost open object or list; the document's own close
    // ends its line and flushes the output.
    void end();

    // Gives a key its value (null) and closes every object and list left
    // open but the document's own, so that a document whose writing stopped
    // halfway can still be ended whole.
    void closeOpenLevels();

    // A block's part of the document is complete (see Output::endOfBlock).
    void endOfBlock() { out_.endOfBlock(); }
    bool lost() const { return out_.lost(); }

    // A text up to this long (most are: names, types, states) goes into
    // room for it and its quotes as it is checked, in one pass.
    static constexpr size_t SHORT_TEXT = 256;
    static constexpr size_t INDENT = 2;  // spaces per level of a pretty document
    // What goes before an item, a comma, a line break and the indent, taken
    // from here: up to PREFIX_COPY bytes (15 levels) in one copy of that
    // fixed size, which is a few moves and not a call.
    static constexpr size_t PREFIX_COPY = 32;
    static constexpr std::string_view ITEM_PREFIX = ",\n                                                              ";

private:
    // Writes a value in at most VALUE_ROOM bytes at `at` and answers where
    // it ends.
    static constexpr size_t VALUE_ROOM = JsonKey::STORED;
    static char* put(char* at, std::nullptr_t) {
        std::memcpy(at, "null", 4);
        return at + 4;
    }
    static char* put(char* at, bool flag) {
        std::memcpy(at, flag ? "true" : "false", 5);
        return at + (flag ? 4 : 5);
    }
    template <typename Floating, std::enable_if_t<std::is_floating_point_v<Floating>, int> = 0>
    static char* put(char* at, Floating number) {
        return std::isfinite(number) ? Output::shortest(at, number) : put(at, nullptr);
    }
    template <typename Integer,
              std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
    static char* put(char* at, Integer number) {
        return std::to_chars(at, at + VALUE_ROOM, number).ptr;
    }
    static char* put(char* at, const JsonKey& name) {
        std::memcpy(at, name.stored(), JsonKey::STORED);
        return at + name.size() + 2;
    }
    // What precedes an item, a comma after the one before and when pretty
    // its own line, written into room for it and `size` bytes more: where
    // the item goes, so that the item needs no room of its own (1,480
    // instructions fewer per block of the compact document, 2,600 of the
    // pretty one, BLOCKHOST_ONLY=1 scripts/callgrind.sh). The comma, the
    // line break and the indent are taken from ITEM_PREFIX in one copy of a
    // fixed size.
    [[gnu::always_inline]] char* itemRoom(size_t size) {
        const size_t comma = comma_;
        comma_ = true;
        if (compact_) {
            char* at = out_.room(1 + size);
            *at = ',';
            return at + comma;
        }
        const size_t prefix = 1 + comma + closers_.size() * INDENT;
        if (prefix > PREFIX_COPY) return deepItemRoom(comma, size);
        char* at = out_.room(PREFIX_COPY + size);
        std::memcpy(at, ITEM_PREFIX.data() + 1 - comma, PREFIX_COPY);
        return at + prefix;
    }
    // An item and the key (`"name":`, pretty `"name": `), copied in the
    // key's stored size; what lies beyond its end is overwritten next. What
    // the writer reads after a byte is written it reads again, as the byte
    // could be any object's for all the compiler knows: the key's end read
    // first is 160 instructions fewer per block of the compact document
    // (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
    [[gnu::always_inline]] char* keyRoom(const JsonKey& key, size_t size) {
        const size_t end = key.size() + (compact_ ? 3 : 4);
        char* at = itemRoom(JsonKey::STORED + size);
        std::memcpy(at, key.stored(), JsonKey::STORED);
        return at + end;
    }
    // Room for a value of at most `size` bytes: after its key, or as an item.
    [[gnu::always_inline]] char* valueRoom(size_t size) {
        if (!keyWritten_) return itemRoom(size);
        keyWritten_ = false;
        return out_.room(size);
    }
    // An object or a list opens after its key, if any. In a compact document
    // with room for it and for one more level this makes no call, so it
    // needs no call frame: 230 instructions fewer per block than with the
    // calls that the rest takes (openOnItsLine); inline, so that a literal
    // key is copied from where the compiler keeps it, 190 more
    // (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
    [[gnu::always_inline]] JsonWriter& open(const JsonKey* key, char opener, char closer) {
        if (!compact_ || out_.spare() < 1 + JsonKey::STORED || closers_.size() == closers_.capacity()) {
            return openOnItsLine(key, opener, closer);
        }
        char* at = out_.room(1 + JsonKey::STORED);
        const bool comma = comma_ && !keyWritten_;
        const size_t keyEnd = key != nullptr ? key->size() + 3 : 0;  // read before any byte is written, as in keyRoom
        closers_.push_back(closer);
        *at = ',';
        at += comma;
        if (key != nullptr) std::memcpy(at, key->stored(), JsonKey::STORED);
        at[keyEnd] = opener;
        at += keyEnd;
        out_.advanceTo(at + 1);
        keyWritten_ = false;
        comma_ = false;
        return *this;
    }
    JsonWriter& openOnItsLine(const JsonKey* key, char opener, char closer);
    char* deepItemRoom(size_t comma, size_t size);
    void endOnItsLine();
    [[gnu::always_inline]] void textMember(const JsonKey& k, std::string_view text);
    [[gnu::always_inline]] void quoted(char* at, std::string_view text);  // `"text"` at `at`, in room for it
    void escapedToQuote(std::string_view rest);
    void escaped(std::string_view text);

    Output& out_;
    bool compact_;
    std::vector<char> closers_;  // what closes each open level, the document's first: '}' or ']'
    bool comma_ = false;         // the innermost open level has an item: the next is preceded by a comma
    bool keyWritten_ = false;    // a key came, and the value that follows it has not
};

// The key goes out in the text's room too; inline wherever a text member is
// written, 440 instructions fewer per block of the compact document than
// called (BLOCKHOST_ONLY=1 scripts/callgrind.sh).
inline void JsonWriter::textMember(const JsonKey& k, std::string_view text) {
    if (text.size() > SHORT_TEXT) {
        key(k);
        return value(text);
    }
    quoted(keyRoom(k, text.size() + 2), text);
}

inline void JsonWriter::quoted(char* at, std::string_view text) {
    at[0] = '"';
    const size_t plain = json_text::copyPlain(text, at + 1);
    if (plain != text.size()) {
        out_.advanceTo(at + 1 + plain);
        return escapedToQuote(text.substr(plain));
    }
    at[1 + plain] = '"';
    out_.advanceTo(at + plain + 2);
}

}  // namespace blockhost
