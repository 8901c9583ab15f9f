// The streaming JSON reader: a chunk of the text at a time, each character
// counted into its line and column as it goes by.
#include "json_reader.h"

#include <array>
#include <system_error>
#include <utility>

#include "value_text.h"

namespace blockhost {

namespace {

constexpr size_t CHUNK = 64 * 1024;

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

bool isWordCharacter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
}

// Each byte's part in the text, looked up rather than compared: the reader
// looks at every byte of a model of a million blocks.
enum ByteClass : unsigned char {
    PLAIN = 1,   // taken as it is inside quotes: printable ASCII but '"' and '\\'
    NUMBER = 2,  // may stand in a number's text
};

constexpr std::array<unsigned char, 256> BYTE_CLASSES = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0x20; c < 0x80; ++c) {
        if (c != '"' && c != '\\') classes[c] |= PLAIN;
    }
    for (const char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '+', '.', 'e', 'E'}) {
        classes[static_cast<unsigned char>(c)] |= NUMBER;
    }
    return classes;
}();

// Where the run of bytes of the class that starts at bytes[start] ends, at
// end at the most.
size_t runEnd(const char* bytes, size_t start, size_t end, ByteClass byteClass) {
    while (start < end && (BYTE_CLASSES[static_cast<unsigned char>(bytes[start])] & byteClass) != 0) ++start;
    return start;
}

// number = [ "-" ] ( "0" / 1-9 *DIGIT ) [ "." 1*DIGIT ] [ ( "e" / "E" ) [ "-" / "+" ] 1*DIGIT ]
bool isJsonNumber(std::string_view text) {
    size_t i = 0;
    const auto next = [&] { return i < text.size() ? text[i] : '\0'; };  // no NUL stands in a number's text
    const auto digits = [&] {
        const size_t start = i;
        while (isDigit(next())) ++i;
        return i > start;
    };
    if (next() == '-') ++i;
    if (next() == '0') {
        ++i;
    } else if (next() < '1' || next() > '9' || !digits()) {
        return false;
    }
    if (next() == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (next() == 'e' || next() == 'E') {
        ++i;
        if (next() == '-' || next() == '+') ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& text, unsigned long code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xc0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xe0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    }
}

[[noreturn]] void notJson(const std::string& problem, TextPosition at) {
    throw JsonReader::Stop{DiagnosticCode::NotJson, "not valid JSON: " + problem, at};
}

constexpr const char* NOT_UTF8 = "the text in quotes is not UTF-8";

void appendWritten(std::string* written, std::string_view bytes) {
    if (written != nullptr && written->size() < WRITTEN_TEXT_LIMIT) {
        written->append(bytes.substr(0, WRITTEN_TEXT_LIMIT - written->size()));
    }
}

void appendWritten(std::string* written, char c) {
    appendWritten(written, std::string_view(&c, 1));
}

// The first byte of a UTF-8 sequence: its length, and the bytes that may
// follow it, which rule out overlong forms, surrogates and code points past
// U+10FFFF.
struct Utf8Lead {
    size_t length;       // 0: no sequence starts with the byte
    unsigned char low;   // the least second byte
    unsigned char high;  // the greatest second byte

    // Whether byte may stand at index k (from 1) of the sequence.
    bool continuedBy(size_t k, int byte) const {
        return k == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xbf;
    }
};

Utf8Lead utf8Lead(unsigned char byte) {
    if (byte < 0x80) return {1, 0, 0};
    if (byte >= 0xc2 && byte <= 0xdf) return {2, 0x80, 0xbf};
    if (byte == 0xe0) return {3, 0xa0, 0xbf};
    if ((byte >= 0xe1 && byte <= 0xec) || byte == 0xee || byte == 0xef) return {3, 0x80, 0xbf};
    if (byte == 0xed) return {3, 0x80, 0x9f};
    if (byte == 0xf0) return {4, 0x90, 0xbf};
    if (byte >= 0xf1 && byte <= 0xf3) return {4, 0x80, 0xbf};
    if (byte == 0xf4) return {4, 0x80, 0x8f};
    return {0, 0, 0};
}

// A character of the text as a message shows it: an ASCII one quoted by the
// one rule ('x'), a control character by its code ('\u0009'), any other
// byte by its value (byte 0xff).
std::string shownCharacter(int c) {
    const char* digits = "0123456789abcdef";
    const std::string code{digits[(c >> 4) & 0xf], digits[c & 0xf]};
    if (c < 0x20 || c == 0x7f) return "'\\u00" + code + "'";
    if (c < 0x80) return quotedForMessage(std::string(1, static_cast<char>(c)));
    return "byte 0x" + code;
}

}  // namespace

JsonReader::JsonReader(std::istream& in, size_t byteBound, size_t nestingBound)
    : in_(in), byteBound_(byteBound), nestingBound_(nestingBound), buffer_(new char[CHUNK]) {}

// A continuation byte of UTF-8 starts no character of its own.
void JsonReader::advance() {
    const auto byte = static_cast<unsigned char>(buffer_[next_++]);
    if (byte == '\n') {
        ++line_;
        column_ = 1;
    } else if ((byte & 0xc0) != 0x80) {
        ++column_;
    }
}

// At most one byte past the bound is read, so that a text without end is
// refused as soon as it is too long.
bool JsonReader::refill() {
    if (ended_) return false;
    const size_t left = byteBound_ - total_;  // the bound may be the largest size: no "+ 1" before the test
    const size_t wanted = left >= CHUNK ? CHUNK : left + 1;
    // Asked of the stream's buffer itself, so that the reason of a read the
    // system refused reaches the message; a stream would keep only its badbit.
    std::streambuf* const source = in_.rdbuf();
    std::streamsize got = 0;
    try {
        got = source != nullptr ? source->sgetn(buffer_.get(), static_cast<std::streamsize>(wanted)) : 0;
    } catch (const std::system_error& refused) {
        throw Stop{DiagnosticCode::Unreadable, refused.code().message(), {}};
    }
    next_ = 0;
    filled_ = static_cast<size_t>(got);
    total_ += filled_;
    if (total_ > byteBound_) throw Stop{DiagnosticCode::TooLarge, "", {}};
    if (filled_ < wanted) ended_ = true;  // sgetn gives less only at the end
    // A byte order mark, no character of the text, is passed over. The first
    // chunk holds all of it that the text has: one shorter than the mark is
    // the whole text, or else one byte past the bound, refused above.
    if (total_ == filled_ && filled_ > 0 && static_cast<unsigned char>(buffer_[0]) == 0xef) {
        if (std::string_view(buffer_.get(), filled_).substr(0, 3) != "\xef\xbb\xbf") {
            notJson("a byte order mark is the bytes EF BB BF", position());
        }
        next_ = 3;
    }
    return next_ < filled_;
}

// Runs of white space taken within the chunk: a model is laid out with
// much of it.
int JsonReader::skipSpaceRun() {
    while (next_ < filled_ || refill()) {
        const char* const bytes = buffer_.get();
        size_t at = next_;
        size_t column = column_;
        while (at < filled_) {
            const char c = bytes[at];
            if (c == '\n') {
                ++line_;
                column = 1;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++column;
            } else {
                break;
            }
            ++at;
        }
        next_ = at;
        column_ = column;
        if (at < filled_) return static_cast<unsigned char>(bytes[at]);
    }
    return -1;
}

void JsonReader::unexpected(const char* expected) {
    const TextPosition at = position();
    const int c = peek();
    if (c < 0) notJson(std::string("the text ends where ") + expected + " should be", at);
    std::string shown = shownCharacter(c);
    // A character beyond ASCII is quoted whole when it is UTF-8: a typographic quote, say.
    const Utf8Lead lead = utf8Lead(static_cast<unsigned char>(c));
    if (lead.length > 1) {
        std::string sequence(1, static_cast<char>(c));
        advance();
        size_t k = 1;
        for (; k < lead.length && lead.continuedBy(k, peek()); ++k) {
            sequence += static_cast<char>(peek());
            advance();
        }
        if (k == lead.length) shown = quotedForMessage(sequence);
    }
    notJson("unexpected " + shown + "; expected " + expected, at);
}

JsonReader::Kind JsonReader::next() {
    const int c = skipSpace();
    if (c == '{') return Kind::Object;
    if (c == '[') return Kind::Array;
    if (c == '"') return Kind::String;
    if (c == '-' || isDigit(c)) return Kind::Number;
    if (isWordCharacter(c)) return Kind::Word;
    unexpected("a value");
}

void JsonReader::beginObject() {
    if (depth_ >= nestingBound_) {
        throw Stop{DiagnosticCode::TooDeep, "nested more than " + std::to_string(nestingBound_) + " levels deep",
                   position()};
    }
    step();
    ++depth_;
    opened_ = true;
}

// c is the next character. The first member or element follows its '{' or
// '[' at once; each later one comes after a ','. Inline: called as a
// function, it costs the scale benchmark's model 110 more instructions per
// block (scripts/callgrind.sh).
inline bool JsonReader::nextItem(int c, char closing, const char* expected) {
    const bool first = std::exchange(opened_, false);
    if (c == closing) {
        step();
        --depth_;
        return false;
    }
    if (!first) {
        if (c != ',') unexpected(expected);
        step();
    }
    return true;
}

bool JsonReader::nextMember(std::string_view& key, TextPosition& keyAt, std::string* written) {
    int c = skipSpace();
    if (!nextItem(c, '}', "',' or '}'")) return false;
    if (c == ',') c = skipSpace();  // the key after the ','
    if (c != '"') unexpected("a key in double quotes");
    keyAt = position();
    key = readString(written);
    // A key read where it stands in the chunk is lost when the next chunk
    // is read: unless its ':' follows at once, it is kept in text_ first.
    if (key.data() != text_.data() && !(next_ < filled_ && buffer_[next_] == ':')) {
        text_.assign(key.data(), key.size());
        key = text_;
    }
    if (skipSpace() != ':') unexpected("':' after the key");
    step();
    return true;
}

bool JsonReader::nextElement() {
    return nextItem(skipSpace(), ']', "',' or ']'");
}

// A text of printable ASCII that ends inside the chunk, as keys and names
// do, is read where it stands; any other is unescaped into text_. Not
// copying keys saves the scale benchmark's model 694 instructions per
// block (scripts/callgrind.sh).
std::string_view JsonReader::readString(std::string* written) {
    if (written == nullptr) {
        const size_t start = next_ + 1;  // past the '"'
        const size_t end = runEnd(buffer_.get(), start, filled_, PLAIN);
        if (end < filled_ && buffer_[end] == '"') {
            step(end + 1 - next_);
            return std::string_view(buffer_.get() + start, end - start);
        }
    }
    unescapeString(written);
    return text_;
}

void JsonReader::unescapeString(std::string* written) {
    const TextPosition start = position();
    text_.clear();
    if (written != nullptr) written->clear();
    appendWritten(written, '"');
    step();
    while (true) {
        const int c = peek();
        if (c < 0) notJson("the text in quotes that starts here has no closing quote", start);
        // Most of a text is printable ASCII: taken a run at a time, one
        // character per byte, none of them a line break.
        const std::string_view plain(buffer_.get() + next_, runEnd(buffer_.get(), next_, filled_, PLAIN) - next_);
        if (!plain.empty()) {
            text_ += plain;
            appendWritten(written, plain);
            step(plain.size());
            continue;
        }
        if (c == '"') {
            appendWritten(written, '"');
            step();
            return;
        }
        if (c < 0x20) {
            const TextPosition at = position();
            const std::string escape = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : "";
            notJson("a control character " + shownCharacter(c) + " inside quotes; write it as an escape" +
                        (escape.empty() ? "" : " (" + escape + ")"),
                    at);
        }
        if (c == '\\') {
            readEscape(written);
            continue;
        }
        const Utf8Lead lead = utf8Lead(static_cast<unsigned char>(c));
        if (lead.length == 0) notJson(NOT_UTF8, position());
        for (size_t k = 0; k < lead.length; ++k) {
            if (k > 0 && !lead.continuedBy(k, peek())) notJson(NOT_UTF8, position());
            text_ += static_cast<char>(peek());
            appendWritten(written, static_cast<char>(peek()));
            advance();
        }
    }
}

unsigned long JsonReader::readHex4(TextPosition escapeAt, std::string* written) {
    unsigned long code = 0;
    for (int k = 0; k < 4; ++k) {
        const int digit = hexValue(peek());
        if (digit < 0) notJson("a \\u escape takes four hexadecimal digits", escapeAt);
        appendWritten(written, static_cast<char>(peek()));
        advance();
        code = code * 16 + static_cast<unsigned long>(digit);
    }
    return code;
}

void JsonReader::readEscape(std::string* written) {
    const TextPosition at = position();
    appendWritten(written, '\\');
    advance();
    const int c = peek();
    const char* simple = nullptr;
    switch (c) {
    case '"': simple = "\""; break;
    case '\\': simple = "\\"; break;
    case '/': simple = "/"; break;
    case 'b': simple = "\b"; break;
    case 'f': simple = "\f"; break;
    case 'n': simple = "\n"; break;
    case 'r': simple = "\r"; break;
    case 't': simple = "\t"; break;
    case 'u': break;
    default:
        if (c < 0) notJson("the text ends inside an escape", at);
        notJson((c >= 0x20 && c < 0x7f ? quotedForMessage(std::string{'\\', static_cast<char>(c)})
                                       : "'\\' before " + shownCharacter(c)) +
                    " is not an escape of JSON (\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\uXXXX are)",
                at);
    }
    appendWritten(written, static_cast<char>(c));
    advance();
    if (simple != nullptr) {
        text_ += simple;
        return;
    }
    unsigned long code = readHex4(at, written);
    const char* unpaired = "a \\u escape of half a surrogate pair needs the other half";
    if (code >= 0xdc00 && code <= 0xdfff) notJson(unpaired, at);
    if (code >= 0xd800 && code <= 0xdbff) {
        for (const char expected : {'\\', 'u'}) {
            if (peek() != expected) notJson(unpaired, at);
            appendWritten(written, expected);
            advance();
        }
        const unsigned long low = readHex4(at, written);
        if (low < 0xdc00 || low > 0xdfff) notJson(unpaired, at);
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    appendUtf8(text_, code);
}

// A number that ends inside the chunk, as most do, is read where it stands;
// one that reaches the chunk's end, and may go on in the next, is gathered
// into token_.
std::string_view JsonReader::readNumber() {
    const TextPosition start = position();
    const auto run = [this] {
        const size_t from = next_;
        step(runEnd(buffer_.get(), from, filled_, NUMBER) - from);
        return std::string_view(buffer_.get() + from, next_ - from);
    };
    std::string_view token = run();
    if (next_ == filled_) {
        token_.assign(token);
        while (next_ == filled_ && refill()) token_ += run();
        token = token_;
    }
    if (!isJsonNumber(token)) {
        notJson(quotedForMessage(token) + " is not a JSON number", start);
    }
    return token;
}

std::string_view JsonReader::readWord() {
    const TextPosition start = position();
    token_.clear();
    for (int c = peek(); isWordCharacter(c); c = peek()) {
        if (token_.size() < WRITTEN_TEXT_LIMIT) token_ += static_cast<char>(c);
        advance();
    }
    if (token_ == "true" || token_ == "false" || token_ == "null") return token_;
    std::string lower = token_;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "nan" || lower == "inf" || lower == "infinity") {
        notJson(quotedForMessage(token_) + " is not a JSON value: JSON has no NaN or infinity", start);
    }
    notJson(quotedForMessage(token_) + " is not a JSON value (true, false and null are the words JSON has)", start);
}

void JsonReader::end() {
    if (skipSpace() >= 0) unexpected("the end of the text after the value");
}

}  // namespace blockhost
