// blockhost's JSON output: documents written piece by piece as they are
// made, from typed values, byte for byte as the JSON library the tests read
// them with dumps a whole document (indent 2).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "output.h"

namespace blockhost {

// Text that JSON holds as it is, between quotes: printable ASCII without a
// quote or a backslash.
constexpr bool isPlainJsonText(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
    }
    return true;
}

// A member's key that is one of the program's own names: plain text of at
// most MAX_SIZE bytes, kept as it is written (quoted, with the colon and
// the space after it), so that writing it is one copy of a fixed size. A
// literal is checked when the program is compiled ("a" is a key, "a\"b"
// does not compile); a name from elsewhere is checked by checked(), which
// throws std::invalid_argument for one that is not plain or too long.
class JsonKey {
public:
    static constexpr size_t WRITTEN_BYTES = 32;
    static constexpr size_t MAX_SIZE = WRITTEN_BYTES - 4;

    consteval JsonKey(const char* literal) {
        if (!set(literal)) throw std::invalid_argument("a JSON key must be plain text of at most 28 bytes");
    }
    static JsonKey checked(std::string_view text) {
        JsonKey key;
        if (!key.set(text)) throw std::invalid_argument("a JSON key must be plain text of at most 28 bytes");
        return key;
    }

    std::string_view text() const { return std::string_view(written_ + 1, size_ - 4); }
    // "\"text\": ", in the first writtenSize() of WRITTEN_BYTES bytes.
    const char* written() const { return written_; }
    size_t writtenSize() const { return size_; }

private:
    constexpr JsonKey() = default;
    constexpr bool set(std::string_view text) {
        if (text.size() > MAX_SIZE || !isPlainJsonText(text)) return false;
        written_[0] = '"';
        for (size_t i = 0; i < text.size(); ++i) written_[1 + i] = text[i];
        written_[1 + text.size()] = '"';
        written_[2 + text.size()] = ':';
        written_[3 + text.size()] = ' ';
        size_ = static_cast<unsigned char>(text.size() + 4);
        return true;
    }

    char written_[WRITTEN_BYTES] = {};
    unsigned char size_ = 0;
};

// A JSON document written into an Output as it is made, so that no part of
// it is held longer than it takes to write. The writer keeps the objects and
// lists that are open; the document itself is the outermost object.
//
// A value goes into the innermost open object after key() (or anyKey(), for
// a key that is any text, escaped as values are), or is the next entry of
// the innermost open list. Numbers are written as the dump writes
// them: whole numbers as they are, a double in its shortest form with ".0"
// or an exponent ("1.0", "0.01", "1e+300"), and a double that is not finite,
// which JSON cannot hold, as null. Text that is not UTF-8 carries U+FFFD in
// place of each bad sequence.
class JsonWriter {
public:
    explicit JsonWriter(Output& out);  // opens the document

    JsonWriter& key(const JsonKey& key);
    JsonWriter& anyKey(std::string_view text);

    void value(std::nullptr_t);
    void value(bool flag);
    void value(double number);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> &&
                                                     !std::is_same_v<Integer, char>,
                                                 int> = 0>
    void value(Integer number) {
        if constexpr (std::is_signed_v<Integer>) {
            signedInteger(number);
        } else {
            unsignedInteger(number);
        }
    }

    // key(k) and value(v) in one.
    template <typename Value>
    void member(const JsonKey& k, const Value& v) {
        key(k);
        value(v);
    }

    void beginObject();
    void beginList();
    // Closes the innermost open object or list; the document's own close
    // ends its line and flushes the output.
    void end();

    // A long text written in pieces (a model's record), each escaped as it
    // comes: every piece but the last must end just after a line break,
    // where escaping starts afresh as at the start of a text (a line break is
    // never part of a UTF-8 sequence, and ends a broken one before it), so
    // that the pieces escaped one by one join up to the whole text escaped
    // at once, replacements included.
    void beginText();
    void textPiece(std::string_view piece);
    void endText();

    // How many objects and lists are open, the document's own among them.
    size_t depth() const { return levels_.size(); }
    // A value as a writer at this depth wrote it before (see
    // ValueTexts in report.cpp): copied as it is.
    void writtenValue(std::string_view text) {
        startValue();
        out_.write(text);
    }

    // Ends a text, gives a key its value (null) and closes every object and
    // list left open but the document's own, so that a document whose
    // writing stopped halfway can still be ended whole.
    void closeOpenLevels();

    // A block's part of the document is complete (see Output::endOfBlock).
    void endOfBlock() { out_.endOfBlock(); }
    bool lost() const { return out_.lost(); }

private:
    struct Level {
        bool isList;
        bool hasContent;  // the next member or entry is preceded by a comma
    };
    void startValue();
    void startItem();
    void lineBreak(bool comma, size_t levels);  // [","] "\n" and the indent of that many levels
    void signedInteger(int64_t number);
    void unsignedInteger(uint64_t number);
    void escaped(std::string_view text);
    void escapedRest(std::string_view text);

    Output& out_;
    std::vector<Level> levels_;
    bool keyWritten_ = false;  // key() came, and the value that follows it has not
    bool inText_ = false;      // beginText() came, and endText() has not
    NumberTexts numberTexts_;  // doubles as the dump writes them, not as writeShortest does
};

}  // namespace blockhost
