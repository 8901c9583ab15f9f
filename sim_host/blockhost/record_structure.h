// One block's entry of the code-generation record as structure, beside its
// text: the pieces the record's writer took (simhost::RecordListener), kept
// as they come in a buffer that holds one block's entry, and handed on in
// order when the block's code-generation step is reported; so no more of the
// record is held than one block's entry. The JSON reporter writes them
// (report.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_host/codegen_record.h"

namespace blockhost {

class RecordPieces : public simhost::RecordListener {
public:
    void blockOpened(std::string_view name) override;
    void blockClosed() override;
    void pairWritten(std::string_view name, const simhost::RecordValue& value) override;
    void lineWritten(std::string_view text) override;

    // Forgets what was kept (its buffers stay for the next block).
    void clear();

    // Tells listener of every piece kept, in order, as a
    // simhost::RecordListener is told; a value's data point into this copy
    // (its pointers are set to it as the writer's call had them), valid
    // until the next clear(). A template, so that the listener's functions
    // are called as they are and not through a table: 130 instructions
    // fewer per block of the compact document (BLOCKHOST_ONLY=1
    // scripts/callgrind.sh).
    template <typename Listener>
    void replay(Listener& listener) const {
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

private:
    // One piece as the writer took it; its texts and numbers are copies in bytes_.
    struct Piece {
        enum class Kind : uint8_t { Open, Close, Pair, Line };
        Kind kind;
        size_t name;  // Open, Pair: the name's offset in bytes_; Line: the text's
        size_t nameSize;
        simhost::RecordValue value;  // Pair: as taken; its pointers are read from data instead
        size_t data = 0;             // Pair: offset of its text or numbers in bytes_, or of its texts in texts_
    };
    size_t keep(const void* data, size_t size);

    std::vector<Piece> pieces_;
    std::string bytes_;          // the pieces' texts and numbers
    std::vector<size_t> texts_;  // offsets of a text list's texts in bytes_, each ended by a NUL
};

}  // namespace blockhost
