// JSON text read from a stream piece by piece, as its reader asks for each
// value, without a tree and without the whole text in memory: what a model
// of a million blocks needs. The reader knows where each value starts (line
// and column), holds at most one chunk of the text however deep it nests,
// and reads exactly what RFC 8259 calls JSON text (a UTF-8 byte order mark
// at the start is passed over). What the values mean is its caller's
// business (model_file.cpp).
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "diagnostics.h"

namespace blockhost {

struct TextPosition {
    size_t line = 0;    // from 1; 0: unknown
    size_t column = 0;  // characters (not bytes) from 1 in the line; a tab is one
};

// The most of a value's text as written that the reader keeps for its
// caller to quote (readString's written, the word of a refusal).
constexpr size_t WRITTEN_TEXT_LIMIT = 64;

class JsonReader {
public:
    // Nothing more can be read: the text is not JSON (code NotJson, message
    // "not valid JSON: ..."), nested past the bound (TooDeep), longer than
    // the bound (TooLarge) or unreadable (Unreadable, message the system's
    // reason: a stream buffer that throws std::system_error says why).
    struct Stop {
        DiagnosticCode code;
        std::string message;
        TextPosition at;  // where the problem is, when it has a place
    };

    // The kind of a value, as its first character tells.
    enum class Kind { Object, Array, String, Number, Word };

    // Reads no more than byteBound bytes of in, and one byte past to tell
    // that the text is longer; opens no more than nestingBound objects and
    // lists inside each other.
    JsonReader(std::istream& in, size_t byteBound, size_t nestingBound);

    // Skips white space and answers the kind of the value that starts
    // there, which the caller then reads (beginObject, beginArray,
    // readString, readNumber, readWord). Throws Stop when no value can start
    // there.
    Kind next();
    // Where the next character is; after next(), where the value starts.
    TextPosition position() const { return TextPosition{line_, column_}; }

    // '{', after next() said Object, or '[', after it said Array. Each
    // throws Stop past the nesting bound.
    void beginObject();
    void beginArray() { beginObject(); }
    // Steps to the object's next member and reads its key, up to and with
    // the ':'; the member's value comes next. Answers false, having read the
    // '}', at the end of the object. written gets the key as written. The
    // key's view holds until the reader is next called.
    bool nextMember(std::string_view& key, TextPosition& keyAt, std::string* written);
    // Steps to the list's next element (true), or reads the ']' (false).
    bool nextElement();

    // A text in quotes, unescaped; written, when given, gets the text as
    // written, quotes and escapes too, up to WRITTEN_TEXT_LIMIT bytes. The
    // view holds until the reader is next called.
    std::string_view readString(std::string* written = nullptr);
    // A number's text as written, checked against JSON's number syntax;
    // the view holds until the reader is next called.
    std::string_view readNumber();
    // true, false or null.
    std::string_view readWord();
    // Only white space may follow the value read last; throws Stop if
    // anything else does.
    void end();

private:
    // The next byte, or -1 at the end of the text.
    int peek() {
        if (next_ == filled_ && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[next_]);
    }
    void advance();
    // Past the next count bytes, which are ASCII and no line break ('{', ',',
    // '"', a number, ...).
    void step(size_t count = 1) {
        next_ += count;
        column_ += count;
    }
    // The next chunk; false at the end of the text.
    bool refill();
    // The next character past white space, or -1 at the end of the text.
    int skipSpace() {
        if (next_ < filled_) {
            const auto c = static_cast<unsigned char>(buffer_[next_]);
            if (c > ' ') return c;  // no white space (' ', '\t', '\n', '\r') to skip
            // One blank, as after each ':' and ',' of a model laid out on
            // one line per block: taken here, it costs the scale
            // benchmark's model 400 fewer instructions per block than a
            // call of skipSpaceRun (scripts/callgrind.sh).
            if (c == ' ' && next_ + 1 < filled_) {
                const auto after = static_cast<unsigned char>(buffer_[next_ + 1]);
                if (after > ' ') {
                    step();
                    return after;
                }
            }
        }
        return skipSpaceRun();
    }
    int skipSpaceRun();
    // Past the ',' before each member or element but the first (true), or
    // past the closing bracket (false).
    bool nextItem(int c, char closing, const char* expected);
    void unescapeString(std::string* written);
    void readEscape(std::string* written);
    unsigned long readHex4(TextPosition escapeAt, std::string* written);

    // The next character, or the end of the text, is not what was expected.
    [[noreturn]] void unexpected(const char* expected);

    std::istream& in_;
    const size_t byteBound_;
    const size_t nestingBound_;
    std::unique_ptr<char[]> buffer_;
    size_t next_ = 0;     // the next byte of buffer_
    size_t filled_ = 0;   // bytes of buffer_ read
    size_t total_ = 0;    // bytes read from in_
    bool ended_ = false;  // in_ has given its last byte
    size_t line_ = 1;
    size_t column_ = 1;
    size_t depth_ = 0;     // objects and lists open
    bool opened_ = false;  // one was opened last: its first member or element comes next, without a ','
    std::string token_;    // the word read last, or a number read across two chunks
    std::string text_;     // the text in quotes read last, when it is not read where it stands
};

}  // namespace blockhost
