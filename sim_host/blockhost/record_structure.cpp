// The record's structure written as the record's writer takes each piece.
#include "record_structure.h"

namespace blockhost {

namespace {

// An Output's buffer handed to the spool.
class SpoolSink : public OutputSink {
public:
    explicit SpoolSink(TextSpool& spool) : spool_(spool) {}
    bool write(const char* data, size_t size) override {
        spool_.append(std::string_view(data, size));
        return true;
    }

private:
    TextSpool& spool_;
};

}  // namespace

RecordStructure::RecordStructure(size_t depth)
    : out_(std::make_unique<SpoolSink>(spool_), false), writer_(out_, JsonWriter::EntriesOfList{depth}) {}

RecordStructure::~RecordStructure() = default;

void RecordStructure::blockOpened(std::string_view name) {
    writer_.beginObject();
    writer_.member("block", name);
    writer_.key("content").beginList();
    ++openBlocks_;
}

void RecordStructure::blockClosed() {
    if (openBlocks_ == 0) return;
    writer_.end();
    writer_.end();
    --openBlocks_;
}

void RecordStructure::lineWritten(std::string_view text) {
    writer_.beginObject();
    writer_.member("line", text);
    writer_.end();
}

// A whole-number type's elements as integers (a boolean as true or false),
// the others as doubles; a complex element as its two parts.
void RecordStructure::writeNumber(const simhost::RecordValue& value, size_t k) {
    if (value.typeId == 8) {  // boolean
        writer_.value(value.integerAt(k) != 0);
    } else if (value.isInteger()) {
        writer_.value(value.integerAt(k));
    } else {
        writer_.value(value.doubleAt(k));
    }
}

void RecordStructure::writeElement(const simhost::RecordValue& value, size_t k) {
    if (!value.isComplex) {
        writeNumber(value, k);
        return;
    }
    writer_.beginObject();
    writer_.key("re");
    writeNumber(value, k);
    writer_.key("im");
    if (value.isInteger()) {
        writer_.value(value.integerAt(k, true));
    } else {
        writer_.value(value.doubleAt(k, true));
    }
    writer_.end();
}

void RecordStructure::pairWritten(std::string_view name, const simhost::RecordValue& value) {
    using Form = simhost::RecordValue::Form;
    using Shape = simhost::RecordValue::Shape;
    writer_.beginObject();
    writer_.member("name", name);
    switch (value.form) {
    case Form::Raw:
        writer_.member("type", "raw");
        writer_.member("value", value.text);
        break;
    case Form::Text:
        writer_.member("type", "text");
        writer_.member("value", value.text);
        break;
    case Form::TextList:
        writer_.member("type", "text");
        writer_.key("value").beginList();
        for (size_t i = 0; i < value.rows; ++i) writer_.value(value.texts[i]);
        writer_.end();
        break;
    case Form::Number:
        writer_.member("type", simhost::recordTypeName(value.typeId));
        writer_.key("value");
        if (value.shape == Shape::Scalar) {
            writeElement(value, 0);
        } else if (value.shape == Shape::Vector) {
            writer_.beginList();
            for (size_t k = 0; k < value.rows; ++k) writeElement(value, k);
            writer_.end();
        } else {
            // Rows of the matrix, whose data are column by column.
            writer_.beginList();
            for (size_t r = 0; r < value.rows; ++r) {
                writer_.beginList();
                for (size_t c = 0; c < value.cols; ++c) writeElement(value, c * value.rows + r);
                writer_.end();
            }
            writer_.end();
        }
        break;
    }
    writer_.end();
}

void RecordStructure::writeEntries(JsonWriter& document) {
    while (openBlocks_ > 0) blockClosed();
    out_.flush();
    spool_.replay([&document](std::string_view piece) { document.spliceEntries(piece); });
}

}  // namespace blockhost
