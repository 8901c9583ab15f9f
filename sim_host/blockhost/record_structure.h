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

    // Tells listener of every piece kept, in order; a value's data point
    // into this copy, valid until the next clear().
    void replay(simhost::RecordListener& listener) const;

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
