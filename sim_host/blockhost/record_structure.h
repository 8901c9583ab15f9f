// The code-generation record as structured JSON, beside its text: each block
// of the record ("Block", "SFcnParamSettings", "PWorkDefine") an object with
// its name and content, each name/value pair an object with its name and its
// value as JSON (numbers as numbers, vectors as lists, matrices as lists of
// rows), with the host data type of a number ("int32", "double", ...) or
// "raw" for text written as given (a quoted text's value is its string);
// each other line as its text:
//
//   {"block": "SFcnParamSettings", "content": [
//       {"name": "Module", "type": "int32", "value": 1},
//       {"name": "Buffers", "type": "int32", "value": [0, 1, 2]}]}
//
// Made from what the record's writer took (simhost::RecordListener): each
// piece is kept as it comes, in a buffer that holds one block's entry, and
// written into the document with that block's code-generation step, as the
// road reports it; so no more of the record is held than one block's entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "json_writer.h"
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

    // The pieces as JSON, the entries of the innermost open list of
    // document: the record's blocks with their content, pairs and lines. A
    // block left open is closed.
    void write(JsonWriter& document) const;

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
    void writePair(JsonWriter& document, const Piece& piece) const;

    std::vector<Piece> pieces_;
    std::string bytes_;          // the pieces' texts and numbers
    std::vector<size_t> texts_;  // offsets of a text list's texts in bytes_, each ended by a NUL
};

}  // namespace blockhost
