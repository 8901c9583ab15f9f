// The record's structure: the pieces the record's writer took, kept, then
// written as JSON.
#include "record_structure.h"

#include <cstring>
#include <string_view>

namespace blockhost {

namespace {

constexpr int32_t BOOLEAN_TYPE = 8;  // the host's id of boolean

}  // namespace

// Appends the bytes to bytes_ and returns where they start. Pieces hold that offset and not a
// pointer, because a later append may move the buffer. A size of 0 appends nothing and gives the
// current end.
size_t RecordPieces::keep(const void* data, size_t size) {
    const size_t at = bytes_.size();
    bytes_.append(static_cast<const char*>(data), size);
    return at;
}

void RecordPieces::blockOpened(std::string_view name) {
    pieces_.push_back(Piece{Piece::Kind::Open, keep(name.data(), name.size()), name.size(), {}});
}

// A Close carries no name or bytes: write() matches it to the latest open block by count alone.
void RecordPieces::blockClosed() {
    pieces_.push_back(Piece{Piece::Kind::Close, 0, 0, {}});
}

void RecordPieces::lineWritten(std::string_view text) {
    pieces_.push_back(Piece{Piece::Kind::Line, keep(text.data(), text.size()), text.size(), {}});
}

// The value's data are the module's and valid during its call only: copied.
void RecordPieces::pairWritten(std::string_view name, const simhost::RecordValue& value) {
    using Form = simhost::RecordValue::Form;
    // The form, type, shape and counts stay usable in this copy of value, but its pointers do not
    // outlive the call. The data are therefore copied below, and piece.data says where they went.
    Piece piece{Piece::Kind::Pair, keep(name.data(), name.size()), name.size(), value};
    switch (value.form) {
    case Form::Raw:
    case Form::Text: piece.data = keep(value.text.data(), value.text.size()); break;
    case Form::TextList:
        // The texts' offsets go into texts_ one after the other, so the piece needs just the first
        // of them and value.rows. The + 1 copies the closing NUL as well, by which writePair finds
        // where each text ends.
        piece.data = texts_.size();
        for (size_t i = 0; i < value.rows; ++i) texts_.push_back(keep(value.texts[i], std::strlen(value.texts[i]) + 1));
        break;
    case Form::Number: {
        // The size of one part: 3 elements of an 8-byte type make 24 bytes.
        const size_t bytes = value.elementCount() * simhost::recordTypeBytes(value.typeId);
        if (value.interleaved != nullptr) {
            // Interleaved data hold the two parts of each element side by side, so a complex value
            // is one copy of twice the size.
            piece.data = keep(value.interleaved, value.isComplex ? 2 * bytes : bytes);
        } else if (bytes != 0) {
            // Nothing may be kept between these two calls: writePair looks for the imaginary part
            // exactly this many bytes after the real one.
            piece.data = keep(value.realPart, bytes);
            if (value.isComplex) keep(value.imagPart, bytes);
        }
        break;
    }
    }
    pieces_.push_back(piece);
}

// The three go together, since a piece's offsets mean nothing without the bytes_ and texts_ they
// point into.
void RecordPieces::clear() {
    pieces_.clear();
    bytes_.clear();
    texts_.clear();
}

void RecordPieces::write(JsonWriter& document) const {
    // Counts the blocks begun here and not yet ended, so that no list or object of the caller's is
    // ended by mistake.
    size_t openBlocks = 0;
    for (const Piece& piece : pieces_) {
        switch (piece.kind) {
        case Piece::Kind::Open:
            document.beginObject();
            document.member("block", std::string_view(bytes_).substr(piece.name, piece.nameSize));
            document.key("content").beginList();
            ++openBlocks;
            break;
        case Piece::Kind::Close:
            // A Close with no open block is dropped. Otherwise the two calls below, which end the
            // content list and then the block's object, would end what the caller has open.
            if (openBlocks == 0) break;
            document.end();
            document.end();
            --openBlocks;
            break;
        case Piece::Kind::Line:
            document.beginObject();
            document.member("line", std::string_view(bytes_).substr(piece.name, piece.nameSize));
            document.end();
            break;
        case Piece::Kind::Pair: writePair(document, piece); break;
        }
    }
    for (; openBlocks > 0; --openBlocks) {
        document.end();
        document.end();
    }
}

namespace {

// A whole-number type's elements as integers (a boolean as true or false),
// the others as doubles; a complex element as its two parts.
void writeNumber(JsonWriter& writer, const simhost::RecordValue& value, size_t k) {
    // Tested before isInteger(), so a boolean is written as true or false whatever isInteger()
    // says of its type.
    if (value.typeId == BOOLEAN_TYPE) {
        writer.value(value.integerAt(k) != 0);
    } else if (value.isInteger()) {
        writer.value(value.integerAt(k));
    } else {
        writer.value(value.doubleAt(k));
    }
}

void writeElement(JsonWriter& writer, const simhost::RecordValue& value, size_t k) {
    if (!value.isComplex) {
        writeNumber(writer, value, k);
        return;
    }
    writer.beginObject();
    writer.key("re");
    writeNumber(writer, value, k);
    writer.key("im");
    if (value.isInteger()) {
        writer.value(value.integerAt(k, true));
    } else {
        writer.value(value.doubleAt(k, true));
    }
    writer.end();
}

}  // namespace

// A text pair's value is its string (a text list's the list of them); a
// number's pair says its type, and raw text says it is raw.
void RecordPieces::writePair(JsonWriter& writer, const Piece& piece) const {
    using Form = simhost::RecordValue::Form;
    using Shape = simhost::RecordValue::Shape;
    // A working copy whose data pointers are set anew from bytes_ at each call, so it does not
    // matter that bytes_ has grown or moved since the piece was taken.
    simhost::RecordValue value = piece.value;
    const std::string_view bytes(bytes_);
    writer.beginObject();
    writer.member("name", bytes.substr(piece.name, piece.nameSize));
    switch (value.form) {
    case Form::Raw:
        writer.member("type", "raw");
        writer.member("value", bytes.substr(piece.data, value.text.size()));
        break;
    case Form::Text: writer.member("value", bytes.substr(piece.data, value.text.size())); break;
    case Form::TextList:
        writer.key("value").beginList();
        for (size_t i = 0; i < value.rows; ++i) writer.value(bytes_.data() + texts_[piece.data + i]);
        writer.end();
        break;
    case Form::Number: {
        // Has to stay the same product as in pairWritten, which laid out the two parts by it.
        const size_t partBytes = value.elementCount() * simhost::recordTypeBytes(value.typeId);
        const char* data = bytes_.data() + piece.data;
        if (value.interleaved != nullptr) {
            value.interleaved = data;
        } else {
            value.realPart = data;
            value.imagPart = value.isComplex ? data + partBytes : nullptr;
        }
        writer.member("type", simhost::recordTypeName(value.typeId));
        writer.key("value");
        if (value.shape == Shape::Scalar) {
            writeElement(writer, value, 0);
        } else if (value.shape == Shape::Vector) {
            // A vector's length is in rows; cols is not looked at.
            writer.beginList();
            for (size_t k = 0; k < value.rows; ++k) writeElement(writer, value, k);
            writer.end();
        } else {
            // Rows of the matrix, whose data are column by column.
            writer.beginList();
            for (size_t r = 0; r < value.rows; ++r) {
                writer.beginList();
                // Element (r, c) is at c * rows + r: in a matrix of 2 rows and 3 columns, row 1,
                // column 2 is element 5.
                for (size_t c = 0; c < value.cols; ++c) writeElement(writer, value, c * value.rows + r);
                writer.end();
            }
            writer.end();
        }
        break;
    }
    }
    writer.end();
}

}  // namespace blockhost
