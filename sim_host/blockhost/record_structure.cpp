// The record's structure: the pieces the record's writer took, kept, then
// handed on.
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
            piece.data = keep(value.interleaved, value.isComplex ? 2 * bytes : bytes);
        } else if (bytes != 0) {
            piece.data = keep(value.realPart, bytes);
            if (value.isComplex) keep(value.imagPart, bytes);
        }
        break;
    }
    }
    pieces_.push_back(piece);
}

void RecordPieces::clear() {
    pieces_.clear();
    bytes_.clear();
    texts_.clear();
}

// The value's pointers are set to the copy, as the writer's call had them.
void RecordPieces::replay(simhost::RecordListener& listener) const {
    using Form = simhost::RecordValue::Form;
    std::vector<const char*> texts;
    for (const Piece& piece : pieces_) {
        const std::string_view name(bytes_.data() + piece.name, piece.nameSize);
        switch (piece.kind) {
        case Piece::Kind::Open: listener.blockOpened(name); break;
        case Piece::Kind::Close: listener.blockClosed(); break;
        case Piece::Kind::Line: listener.lineWritten(name); break;
        case Piece::Kind::Pair: {
            simhost::RecordValue value = piece.value;
            switch (value.form) {
            case Form::Raw:
            case Form::Text: value.text = std::string_view(bytes_.data() + piece.data, value.text.size()); break;
            case Form::TextList:
                texts.clear();
                for (size_t i = 0; i < value.rows; ++i) texts.push_back(bytes_.data() + texts_[piece.data + i]);
                value.texts = texts.data();
                break;
            case Form::Number: {
                const char* data = bytes_.data() + piece.data;
                if (value.interleaved != nullptr) {
                    value.interleaved = data;
                } else {
                    value.realPart = data;
                    const size_t partBytes = value.elementCount() * simhost::recordTypeBytes(value.typeId);
                    value.imagPart = value.isComplex ? data + partBytes : nullptr;
                }
                break;
            }
            }
            listener.pairWritten(name, value);
            break;
        }
        }
    }
}

}  // namespace blockhost
