// The code-generation record as structured JSON, beside its text: each block
// of the record ("Model", "Block", "SFcnParamSettings") an object with its
// name and content, each name/value pair an object with its name, its type
// and its value as JSON (numbers as numbers, vectors as lists, matrices as
// lists of rows), each other line as its text:
//
//   {"block": "SFcnParamSettings", "content": [
//       {"name": "Module", "type": "int32", "value": 1},
//       {"name": "Buffers", "type": "int32", "value": [0, 1, 2]}]}
//
// It is written as the record is, from what the record's writer took
// (simhost::RecordListener), block by block into a spool of its own, since
// the document's "record" comes after the blocks whose road wrote it: no
// tree of it is ever held.
#pragma once

#include <cstddef>
#include <memory>

#include "json_writer.h"
#include "output.h"
#include "sim_host/codegen_record.h"
#include "text_spool.h"

namespace blockhost {

class RecordStructure : public simhost::RecordListener {
public:
    // depth: how deep in the document the list that takes the entries is
    // open when they are spliced in (writeEntries).
    explicit RecordStructure(size_t depth);
    ~RecordStructure() override;
    RecordStructure(const RecordStructure&) = delete;
    RecordStructure& operator=(const RecordStructure&) = delete;

    void blockOpened(std::string_view name) override;
    void blockClosed() override;
    void pairWritten(std::string_view name, const simhost::RecordValue& value) override;
    void lineWritten(std::string_view text) override;

    // Closes what is still open and writes every entry into the
    // document's innermost open list, which is `depth` deep and empty.
    // Throws OutputError when the spool could not be read back.
    void writeEntries(JsonWriter& document);

private:
    void writeNumber(const simhost::RecordValue& value, size_t k);
    void writeElement(const simhost::RecordValue& value, size_t k);

    TextSpool spool_;
    Output out_;
    JsonWriter writer_;
    size_t openBlocks_ = 0;
};

}  // namespace blockhost
