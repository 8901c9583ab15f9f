// The host's code-generation record: the text file the target's code
// generator reads, written through the two writer functions a block record
// lends the module.
//
// Raw text is written as given, one line each; a text ending in "{" opens a
// nested block and a text starting with "}" closes it, and lines are indented
// two spaces per depth. A name/value pair is one line "Name  value": kind 0
// as given, kind 1 quoted (see quotedText), kind 2 a list of quoted texts, numbers by their
// dtInfo data type (double, single, int8..uint32, boolean; complex as a+bi),
// vectors "[a, b, c]" and matrices "[a, b; c, d]" (data column-major). The
// data are read exactly as kind and dtInfo say, never past what rows and
// columns cover. A pair whose data type the host does not know is refused
// with answer 0 and writes nothing.
//
// Every writer call is counted, and traced unless the record is told not to
// keep a trace (a host that runs many blocks needs the text and the count,
// not every call). The record can be told to answer a chosen value from the
// N-th writer call on, writing nothing for those calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host_interface/sfunction_record.h"

namespace simhost {

// Text as the record quotes it: in double quotes, with " and \ escaped by a
// backslash, and every control character as an escape (\n, \r, \t, else
// three octal digits: \033), so that a quoted value is always one line.
std::string quotedText(const std::string& text);
// The same, appended to out.
void appendQuoted(std::string& out, std::string_view text);

// Shortest text that reads back as the same double ("0.01", "10", "inf"),
// as the record writes a double.
std::string numberText(double value);

// A pair's value as the record took it: what the writer was given, read
// exactly as kind and dtInfo say. Valid during the writer call only (the
// data are the module's).
struct RecordValue {
    enum class Form { Raw, Text, TextList, Number };
    enum class Shape { Scalar, Vector, Matrix };
    Form form = Form::Raw;
    std::string_view text;               // Raw (kind 0, written as given), Text (kind 1, quoted)
    const char* const* texts = nullptr;  // TextList (kind 2): `rows` texts
    Shape shape = Shape::Scalar;         // Number: one element, a vector of `rows`, a `rows` by `cols` matrix
    size_t rows = 1;                     // TextList: texts; Number: rows (a vector's elements)
    size_t cols = 1;                     // Number, Matrix: columns
    int32_t typeId = 0;                  // Number: host data type id of every element (0 double ... 8 boolean)
    bool isComplex = false;              // Number: every element has an imaginary part
    const void* interleaved = nullptr;   // Number: elements (real, imaginary pairs when complex); null for parts
    const void* realPart = nullptr;      // Number, kinds 9 and 10: the separate real and imaginary parts
    const void* imagPart = nullptr;

    // Elements counted column by column (the module's order), k below rows * cols.
    size_t elementCount() const { return rows * cols; }
    // Whether the type is a whole-number one (int8 ... uint32, boolean).
    bool isInteger() const;
    // Element k's real or imaginary part, read by its type.
    double doubleAt(size_t k, bool imaginary = false) const;
    int64_t integerAt(size_t k, bool imaginary = false) const;
};

// The host data type's name for a RecordValue's typeId: "double", "single",
// "int8", ..., "uint32", "boolean"; and the bytes of one element (0 for an
// id the record does not take).
const char* recordTypeName(int32_t typeId);
size_t recordTypeBytes(int32_t typeId);

// Told of the record's structure as it is written, beside its text: the
// blocks it opens and closes, each name/value pair it took, and each raw
// line that is neither. A host that shows the record in a form of its own
// (blockhost's JSON document) builds it from these, as the text is built.
class RecordListener {
public:
    virtual ~RecordListener() = default;
    virtual void blockOpened(std::string_view name) = 0;  // "SFcnParamSettings" of "SFcnParamSettings {"
    virtual void blockClosed() = 0;
    virtual void pairWritten(std::string_view name, const RecordValue& value) = 0;
    virtual void lineWritten(std::string_view text) = 0;  // raw text of a line that opens and closes nothing
};

class CodeGenRecord {
public:
    enum class Writer { Str, Pair };
    struct WriterCall {
        Writer writer;
        std::string text;             // Str: the raw text
        int32_t kind = 0;             // Pair: the value kind
        std::string name;             // Pair: the name
        const void* value = nullptr;  // Pair: the value pointer as given
        int32_t dtInfo = 0;
        int32_t nRows = 0;
        int32_t nCols = 0;
        std::string valueText;  // Pair: the value as printed ("" when refused)
        int answer = 1;         // what the writer answered
    };

    // Text of the record written since the last drain (all of it, when it
    // is never drained).
    const std::string& text() const { return text_; }
    // Hands that text to take (a callable taking a std::string_view) and
    // forgets it, keeping the buffer: a host that writes the record out as
    // it goes holds no more of it than was written since the last drain.
    template <typename Take>
    void drain(Take&& take) {
        take(std::string_view(text_));
        text_.clear();
    }
    // From now on, whenever the text grows past `bound` bytes, it is handed
    // to take and forgotten as drain() does, in the middle of a pair's value
    // too unless the trace is kept: a host that writes the record out as it
    // goes then never holds a block's entry whole, nor a list of millions of
    // numbers. An empty take turns it off.
    void drainPast(size_t bound, std::function<void(std::string_view)> take) {
        spillBound_ = bound;
        spill_ = std::move(take);
    }
    const std::vector<WriterCall>& trace() const { return trace_; }
    // Writer calls so far, traced or not.
    size_t callCount() const { return callCount_; }
    // Whether later writer calls are kept in the trace (they are by default).
    void keepTrace(bool keep) { keepTrace_ = keep; }
    // Tells listener of everything written from now on (null: no one).
    void listen(RecordListener* listener) { listener_ = listener; }
    void clear();

    // From writer call number callNumber on (1 = the first call, counting
    // both writers), answer `answer` and write nothing. 0 turns it off.
    void failFrom(int callNumber, int answer);

    // Host-side text: opens "Name {" / closes "}" around a block's entries.
    void openBlock(const std::string& header);  // writes header + " {"
    void closeBlock();                          // writes "}"
    void writeLine(const std::string& line);
    // A host-side pair of quoted text: `Name  "text"`.
    void writeQuotedPair(std::string_view name, std::string_view text);
    // Opens a block's entry as the host writes it before the block's mdlRTW
    // writes into it: its type, its name in the model and the S-function's
    // name. closeBlock() ends it.
    void openBlockEntry(const std::string& blockName, const std::string& functionName);
    // Blocks opened and not yet closed, host-side and the module's alike.
    int depth() const { return depth_; }

    // Points a record's writer functions and writeRTWFcnArg at this record.
    void attach(SFcnModelInfo& modelInfo);

    // The two writer functions, as a record holds them.
    static int writeStr(void* arg, const char* text);
    static int writeNameValuePair(void* arg, int32_t kind, const char* name, const void* value, int32_t dtInfo,
                                  int32_t nRows, int32_t nCols);

private:
    bool failing(int& answer);
    int finishCall(WriterCall&& call);
    void appendLine(std::string_view line);
    void appendQuotedLine(std::string_view name, std::string_view text);
    void spillIfPast() {
        if (spill_ && text_.size() > spillBound_) drain(spill_);
    }

    std::string text_;
    size_t spillBound_ = 0;
    std::function<void(std::string_view)> spill_;  // drainPast's take; empty: none
    std::vector<WriterCall> trace_;
    size_t callCount_ = 0;
    bool keepTrace_ = true;
    RecordListener* listener_ = nullptr;
    int depth_ = 0;
    int failFrom_ = 0;
    int failAnswer_ = 1;
};

}  // namespace simhost
