// The JSON writer. Values are dumped by nlohmann (with U+FFFD for text that
// is not UTF-8) and only placed here: the writer adds what lies between
// them, the commas, line breaks and indents a dump of the whole document
// has, and writes the plainest scalars itself.
#include "json_writer.h"

#include <charconv>
#include <cstdint>

namespace blockhost {

namespace {

constexpr size_t JSON_INDENT = 2;           // spaces per level, as every document is dumped
constexpr size_t TEXT_PIECE_BYTES = 65536;  // a long text is escaped in pieces of about this size
constexpr size_t PENDING_BYTES = 65536;     // text made is handed to the stream once it holds this much

std::string dumped(const Json& value) {
    return value.dump(static_cast<int>(JSON_INDENT), ' ', false, Json::error_handler_t::replace);
}

// A text a dump writes as it is, between quotes: printable ASCII without a
// quote or a backslash. Keys and most short values are such texts.
bool isPlainText(std::string_view text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
    }
    return true;
}

// The scalars whose dump is plain (null, true and false, whole numbers,
// plain texts) are appended without one, as most members of a step are
// such; anything else answers false and is dumped.
bool appendPlainScalar(std::string& out, const Json& value) {
    char digits[24];
    switch (value.type()) {
    case Json::value_t::null: out += "null"; return true;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return true;
    case Json::value_t::number_integer: {
        const auto end = std::to_chars(digits, digits + sizeof digits, value.get<int64_t>()).ptr;
        out.append(digits, end);
        return true;
    }
    case Json::value_t::number_unsigned: {
        const auto end = std::to_chars(digits, digits + sizeof digits, value.get<uint64_t>()).ptr;
        out.append(digits, end);
        return true;
    }
    case Json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        if (!isPlainText(text)) return false;
        out += '"';
        out += text;
        out += '"';
        return true;
    }
    default: return false;
    }
}

}  // namespace

std::string jsonText(const Json& document) {
    return dumped(document);
}

JsonWriter::JsonWriter(std::ostream& out) : out_(out) {
    pending_ += '{';
    levels_.push_back(Level{false, false});
}

void JsonWriter::appendIndent(size_t levels) {
    pending_.append(levels * JSON_INDENT, ' ');
}

// What precedes a member or an entry: a comma after the one before, a line
// break, and the indent of the level it is in.
void JsonWriter::startItem() {
    Level& level = levels_.back();
    pending_ += level.hasContent ? ",\n" : "\n";
    level.hasContent = true;
    appendIndent(levels_.size());
}

void JsonWriter::appendKey(std::string_view key) {
    startItem();
    if (isPlainText(key)) {
        pending_ += '"';
        pending_ += key;
        pending_ += "\": ";
    } else {
        pending_ += dumped(Json(std::string(key)));
        pending_ += ": ";
    }
}

// A value dumped on its own reads as it does inside the open levels once
// every line after its first is indented by them. A dump breaks lines only
// between tokens (a line break in a text is the escape \n), so no text is
// touched.
void JsonWriter::appendNested(const std::string& text) {
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        pending_.append(text, start, end + 1 - start);
        appendIndent(levels_.size());
        start = end + 1;
    }
    pending_.append(text, start, std::string::npos);
    if (pending_.size() >= PENDING_BYTES) writeOut();
}

void JsonWriter::member(std::string_view key, const Json& value) {
    if (lost_) return;
    appendKey(key);
    if (!appendPlainScalar(pending_, value)) appendNested(dumped(value));
}

// The pieces end just after a line break. Escaping starts afresh there as at
// the start of a text (a line break is never part of a UTF-8 sequence, and
// it ends a broken one before it), so the pieces escaped one by one join up
// to the whole text escaped at once, replacements included.
void JsonWriter::textMember(std::string_view key, const std::string& text) {
    if (lost_) return;
    appendKey(key);
    pending_ += '"';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.size();
        if (end - start > TEXT_PIECE_BYTES) {
            const size_t lineEnd = text.find('\n', start + TEXT_PIECE_BYTES);
            if (lineEnd != std::string::npos) end = lineEnd + 1;
        }
        const std::string piece = dumped(Json(text.substr(start, end - start)));
        pending_.append(piece, 1, piece.size() - 2);  // without its quotes
        if (pending_.size() >= PENDING_BYTES) writeOut();
        start = end;
    }
    pending_ += '"';
}

void JsonWriter::beginList(std::string_view key) {
    if (lost_) return;
    appendKey(key);
    pending_ += '[';
    levels_.push_back(Level{true, false});
}

void JsonWriter::beginObjectEntry() {
    if (lost_) return;
    startItem();
    pending_ += '{';
    levels_.push_back(Level{false, false});
}

// One with content closes on a line of its own, an empty one right after it
// opened ("[]"), as a dump writes them.
void JsonWriter::end() {
    if (lost_ || levels_.empty()) return;
    const Level level = levels_.back();
    levels_.pop_back();
    if (level.hasContent) {
        pending_ += '\n';
        appendIndent(levels_.size());
    }
    pending_ += level.isList ? ']' : '}';
    if (levels_.empty()) {
        pending_ += '\n';
        flush();
    }
}

void JsonWriter::flush() {
    if (lost_) return;
    writeOut();
    out_.flush();
    if (!out_) lost_ = true;
}

void JsonWriter::writeOut() {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
    if (!out_) lost_ = true;
}

}  // namespace blockhost
