/*
 * Flattens each call of the record's writer into one Piece plus bytes appended to a shared buffer,
 * addressed by offset because growth may move the buffer; replay() relies on the exact layout
 * chosen here.
 */
#include "record_structure.h"

#include <cstring>
#include <string_view>

namespace blockhost {

size_t RecordPieces::keep(const void* data, size_t size) {
    const size_t at = bytes_.size();
    bytes_.append(static_cast<const char*>(data), size);
    return at;
}

void RecordPieces::blockOpened(std::string_view name) {
    pieces_.push_back(Piece{Piece::Kind::Open, keep(name.data(), name.size()), name.size(), {}});
}

void RecordPieces::blockClosed() {
    pieces_.push_back(Piece{Piece::Kind::Close, 0, 0, {}});
}

void RecordPieces::lineWritten(std::string_view text) {
    pieces_.push_back(Piece{Piece::Kind::Line, keep(text.data(), text.size()), text.size(), {}});
}

// The value's data are the module's and valid during its call only: copied.
void RecordPieces::pairWritten(std::string_view name, const simhost::RecordValue& value) {
    using Form = simhost::RecordValue::Form;
    Piece piece{Piece::Kind::Pair, keep(name.data(), name.size()), name.size(), value};
    switch (value.form) {
    case Form::Raw:
    case Form::Text: piece.data = keep(value.text.data(), value.text.size()); break;
    case Form::TextList:
        piece.data = texts_.size();
        for (size_t i = 0; i < value.rows; ++i) texts_.push_back(keep(value.texts[i], std::strlen(value.texts[i]) + 1));
        break;
    case Form::Number: {
        const size_t bytes = value.elementCount() * simhost::recordTypeBytes(value.typeId);
        if (value.interleaved != nullptr) {
            // Real and imaginary parts alternate in one array, so three complex 8-byte elements
            // take 48 bytes.
            piece.data = keep(value.interleaved, value.isComplex ? 2 * bytes : bytes);
        } else if (bytes != 0) {
            piece.data = keep(value.realPart, bytes);
            // Must directly follow the real part: replay() looks for it at data plus bytes.
            if (value.isComplex) keep(value.imagPart, bytes);
        }
        break;
    }
    }
    // The stored value still holds the module's pointers, which may dangle later; replay() only
    // tests interleaved for null and replaces those it hands on.
    pieces_.push_back(piece);
}

void RecordPieces::clear() {
    pieces_.clear();
    bytes_.clear();
    texts_.clear();
}

}  // namespace blockhost
