// The code-generation record writers, called directly with what the bytes
// decide: value kinds inside and outside 0 to 10, null, empty and long
// names, dimensions from negative to huge, any dtInfo, and value pointers
// that are null or point at exactly the data the other arguments describe;
// parameter-settings blocks of such settings, work-vector definitions with
// any name, count and widths, and raw text. The host's writer functions are
// the project's code-generation record, answering 1 or what the bytes tell
// it from a chosen call on.
//
// Properties: every writer makes exactly the host calls the protocol allows,
// with the arguments it must forward, in order, and returns 1, 0 with its
// message in the error status, or the host's first other answer unchanged.
// Every value buffer is allocated at exactly the size that kind, rows,
// columns and dtInfo describe, and the host reads what it is told, so a
// writer that forwards other dimensions than it was given, or a host read
// past the data, is caught by AddressSanitizer.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host_interface/rtw_writers.h"
#include "sim_host/codegen_record.h"
#include "tests/support/protocol.h"

namespace {

using simhost::CodeGenRecord;

// Caps one allocation: at most 4096 elements of 8 bytes, doubled for complex data, so 65536 bytes.
// The byte sizes computed after this check therefore cannot overflow.
constexpr size_t MAX_ELEMENTS = 4096;  // larger descriptions get a null value

// Storage that lives for one input, each block allocated at its exact size.
struct Storage {
    // Growing this vector moves only the owning pointers, so addresses already handed out stay
    // valid until the Storage is destroyed at the end of the input.
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::vector<std::string> texts;

    // A size of zero still allocates one byte, so the result is a non-null pointer to a block in
    // which nothing is filled. Bytes past the end of the input read as zero.
    void* bytes(fuzz::ByteReader& in, size_t size) {
        blocks.emplace_back(new unsigned char[size == 0 ? 1 : size]);
        unsigned char* block = blocks.back().get();
        for (size_t i = 0; i < size; ++i) block[i] = in.byte();
        return block;
    }
    // Copies the text with its terminator into a block of its own. A std::string's buffer may have
    // spare room behind the terminator, which would hide a read that runs too far.
    const char* text(std::string value) {
        blocks.emplace_back(new unsigned char[value.size() + 1]);
        std::memcpy(blocks.back().get(), value.c_str(), value.size() + 1);
        return reinterpret_cast<const char*>(blocks.back().get());
    }
};

// --- What the host reads, as the code-generation record documents it.

size_t bytesOfType(int32_t id) {
    switch (id) {
    case 0: return 8;
    case 1:
    case 6:
    case 7: return 4;
    case 4:
    case 5: return 2;
    case 2:
    case 3:
    case 8: return 1;
    // An id outside the list describes no data. valueFor then hands out a one-byte block, non-null
    // but with nothing in it to read.
    default: return 0;
    }
}

// These kinds take their element count from rows times columns. The vector kinds below use rows
// alone.
bool isMatrix(int32_t kind) {
    return kind == 5 || kind == 8 || kind == 10;
}
bool isVector(int32_t kind) {
    return kind == 2 || kind == 4 || kind == 7 || kind == 9;
}
// For these kinds the value points at an RTWComplexParts, not at the elements themselves.
bool hasParts(int32_t kind) {
    return kind == 9 || kind == 10;
}

// A value for (kind, dtInfo, rows, cols): null, or exactly what the host
// reads for them. Kinds 9 and 10 get a real/imaginary pair whose parts are
// each null or exact.
const void* valueFor(fuzz::ByteReader& in, Storage& store, int32_t kind, int32_t dtInfo, int32_t rows, int32_t cols) {
    // One byte carries several choices: low three bits all zero give a null value, 0x10 drops the
    // real part, 0x20 the imaginary part, and 0x80 makes the last string of a kind-2 list null. An
    // exhausted input reads as 0 and so gives null.
    const uint8_t choice = in.byte();
    if ((choice & 7) == 0) return nullptr;
    // Kinds out of range also get a text, though pairRefusal turns them down before it looks at
    // the value.
    if (kind == 0 || kind == 1 || kind < 0 || kind > 10) return store.text(in.text());
    if (kind == 2) {
        // Lists of more than 16 strings are not built. The null returned instead is what
        // pairRefusal then expects a refusal for.
        if (rows < 0 || static_cast<size_t>(rows) > 16) return nullptr;
        store.blocks.emplace_back(new unsigned char[sizeof(const char*) * (rows == 0 ? 1 : static_cast<size_t>(rows))]);
        auto* texts = reinterpret_cast<const char**>(store.blocks.back().get());
        for (int32_t i = 0; i < rows; ++i)
            texts[i] = (choice & 0x80) != 0 && i == rows - 1 ? nullptr : store.text(in.text());
        return texts;
    }
    // Kinds 3 to 5 hold doubles whatever dtInfo says, hence type 0. For the others the low 16 bits
    // are the type id and bit 16 marks complex data: kind 7 with dtInfo 0x10006 and 3 rows needs 3
    // * 4 * 2 = 24 bytes.
    const int32_t typeId = kind <= 5 ? 0 : (dtInfo & 0xFFFF);
    const bool isComplex = (dtInfo & 0x10000) != 0;
    size_t count = 1;
    if (isVector(kind)) count = rows < 0 ? 0 : static_cast<size_t>(rows);
    // Both factors are widened before multiplying. 100000 by 100000 is 10^10, too large for
    // int32_t, and must reach the limit check below as a large count, not a wrapped one.
    if (isMatrix(kind)) count = rows < 0 || cols < 0 ? 0 : static_cast<size_t>(rows) * static_cast<size_t>(cols);
    if (count > MAX_ELEMENTS) return nullptr;
    const size_t elementBytes = bytesOfType(typeId);
    // Without separate parts, a complex array is one block with room for two numbers per element.
    if (!hasParts(kind)) return store.bytes(in, count * elementBytes * (isComplex ? 2 : 1));
    // The pair's own bytes are taken from the input and then overwritten by the two assignments. A
    // hand-written seed has to supply them before the data of the parts.
    auto* parts = reinterpret_cast<RTWComplexParts*>(store.bytes(in, sizeof(RTWComplexParts)));
    parts->realData = (choice & 0x10) != 0 ? nullptr : store.bytes(in, count * elementBytes);
    parts->imagData = (choice & 0x20) != 0 ? nullptr : store.bytes(in, count * elementBytes);
    return parts;
}

// --- Argument pickers.

int32_t kindFrom(fuzz::ByteReader& in) {
    // 224 of the 256 byte values give a kind from 0 to 10; the other 32 pick an odd one. For
    // example 0xE1 is 225, and 225 % 5 = 0 picks -1.
    const uint8_t selector = in.byte();
    if (selector < 0xE0) return selector % 11;
    static const int32_t odd[] = {-1, 11, 12, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    return odd[selector % 5];
}

int32_t countFrom(fuzz::ByteReader& in) {
    const uint8_t selector = in.byte();
    if (selector < 0xE0) return static_cast<int32_t>(selector % 7) - 1;  // -1 .. 5
    static const int32_t odd[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 100000, 64};
    // The table has four entries, so remainder 4 must be handled before indexing it. It reads four
    // more bytes as any int32.
    if (selector % 5 == 4) return in.int32();
    return odd[selector % 5];
}

int32_t dtInfoFrom(fuzz::ByteReader& in) {
    const uint8_t selector = in.byte();
    // Selector 0x16 is 22: 22 % 10 gives id 2, and its 0x10 bit is set, so the result is 0x10002.
    // Id 9 is one that bytesOfType does not know.
    if (selector < 0xC0) return (selector % 10) | ((selector & 0x10) != 0 ? 0x10000 : 0);  // ids 0-9, maybe complex
    return in.int32();
}

// Null and empty names must both be refused by the pair writer. The default case can produce an
// empty name too, when its length byte is 0.
const char* nameFrom(fuzz::ByteReader& in, Storage& store) {
    switch (in.byte() % 4) {
    case 0: return nullptr;
    case 1: return store.text("");
    case 2: return store.text("Name");
    default: return store.text(in.text());
    }
}

// --- The pair writer's decision, stated from the protocol.

struct Shape {
    // The defaults describe a single value. Kinds 0 and 1 and kinds out of range keep them, as
    // they take no trailing arguments.
    int32_t dtInfo = 0, rows = 1, cols = 1;
};

// The meaning of a trailing argument depends on the kind: arg[0] is the row count for kind 2 but
// dtInfo for kinds 3 to 10. Arguments a kind does not use must not influence the result.
Shape shapeOf(int32_t kind, const RTWTrailingArgs& t) {
    switch (kind) {
    case 2: return {0, t.arg[0], 1};
    case 3:
    case 6: return {t.arg[0], 1, 1};
    case 4:
    case 7:
    case 9: return {t.arg[0], t.arg[1], 1};
    case 5:
    case 8:
    case 10: return {t.arg[0], t.arg[1], t.arg[2]};
    default: return {};
    }
}

// The message a pair is refused with, or "" when it is forwarded.
std::string pairRefusal(int32_t kind, const char* name, const void* value, const Shape& shape) {
    // The order of these checks is part of what is tested: when several things are wrong at once,
    // the first one found here decides the message.
    if (kind < 0 || kind > 10) return protocol::kMsgPairKind;
    if (name == nullptr || name[0] == '\0') return protocol::kMsgPairName;
    if (shape.rows < 0 || shape.cols < 0) return protocol::kMsgPairDims;
    // A 0 by 0 matrix is a valid empty one and needs no value, while 0 by 3 is refused for its
    // dimensions.
    if (isMatrix(kind) && (shape.rows == 0 || shape.cols == 0))
        return shape.rows == shape.cols ? "" : protocol::kMsgPairDims;
    // An empty vector or string list is forwarded even when its value is null, so this has to come
    // before the null check.
    if (shape.rows == 0) return "";
    if (value == nullptr) return protocol::kMsgPairNull;
    if (hasParts(kind)) {
        const auto* parts = static_cast<const RTWComplexParts*>(value);
        if (parts->realData == nullptr) return protocol::kMsgPairNull;
        // The imaginary part is required only when dtInfo says complex. A real pair may leave it
        // null.
        if ((shape.dtInfo & 0x10000) != 0 && parts->imagData == nullptr) return protocol::kMsgPairNull;
    }
    return "";
}

// Holds the record the writers act on and the model of what they should have done. A writer runs
// first and leaves its host calls in the trace; the expect functions then walk that trace with
// `at`, and done compares the outcome. All operations of one input share this state.
struct Checker {
    SFcnRecord record{};
    SFcnModelInfo modelInfo{};
    CodeGenRecord codegen;
    // Not reset between operations, just as the record is not. A later call that succeeds, or
    // passes on a host answer, must leave an earlier message in place.
    std::string status;  // the error status expected
    size_t at = 0;       // the next trace entry to check
    // Counts host calls from 1 across the whole input: from this call on the host answers
    // failAnswer. 0 means it always answers 1.
    int failFrom = 0;
    int failAnswer = 1;

    // The record points at itself and at modelInfo beside it, so a Checker must stay where it was
    // built and is passed by reference.
    Checker() {
        record.rootRecord = &record;
        record.modelInfo = &modelInfo;
        codegen.attach(modelInfo);
    }

    // Checks the next host call; returns its answer.
    int expectText(const std::string& text) {
        const auto& trace = codegen.trace();
        FUZZ_CHECK(at < trace.size(), "missing text call \"" + text + "\"");
        const CodeGenRecord::WriterCall& call = trace[at++];
        FUZZ_CHECK(call.writer == CodeGenRecord::Writer::Str && call.text == text,
                   "text \"" + text + "\" expected, got \"" + call.text + call.name + "\"");
        // The recorded answer becomes the expected result of the writer: 1 lets the model go on,
        // and anything else must be returned unchanged.
        return call.answer;
    }
    int expectPair(int32_t kind, const std::string& name, const void* value, const Shape& shape,
                   bool compareValue = true) {
        const auto& trace = codegen.trace();
        FUZZ_CHECK(at < trace.size(), "missing pair call " + name);
        const CodeGenRecord::WriterCall& call = trace[at++];
        FUZZ_CHECK(call.writer == CodeGenRecord::Writer::Pair && call.name == name && call.kind == kind,
                   "pair " + name + " kind " + std::to_string(kind) + " expected, got " + call.name + call.text +
                       " kind " + std::to_string(call.kind));
        FUZZ_CHECK(call.dtInfo == shape.dtInfo && call.nRows == shape.rows && call.nCols == shape.cols,
                   "pair " + name + " forwarded with dtInfo/rows/cols " + std::to_string(call.dtInfo) + "/" +
                       std::to_string(call.nRows) + "/" + std::to_string(call.nCols) + ", expected " +
                       std::to_string(shape.dtInfo) + "/" + std::to_string(shape.rows) + "/" +
                       std::to_string(shape.cols));
        // The pointer is compared only where the writer must forward the caller's own. Where it
        // passes a copy or a pair it built itself, the address cannot be known here.
        if (compareValue) FUZZ_CHECK(call.value == value, "pair " + name + " forwards the caller's value pointer");
        return call.answer;
    }
    void done(const char* what, int result, int expected) {
        FUZZ_CHECK(result == expected, std::string(what) + " returned " + std::to_string(result) + ", expected " +
                                           std::to_string(expected));
        // Catches extra calls, including calls made after a refusal or after the host stopped
        // answering 1. `at` cannot pass the end, since each step forward is preceded by a bounds
        // check.
        FUZZ_CHECK(at == codegen.trace().size(),
                   std::string(what) + " made " + std::to_string(codegen.trace().size() - at) + " host calls too many");
        const std::string actual = record.errorStatus != nullptr ? record.errorStatus : "";
        FUZZ_CHECK(actual == status,
                   std::string(what) + ": error status \"" + actual + "\", expected \"" + status + "\"");
    }

    // The pair writer's whole behaviour for one call: refused or forwarded.
    // Returns the result it must give.
    int modelPair(int32_t kind, const char* name, const void* value, const Shape& shape, bool compareValue = true) {
        // A refused pair consumes no trace entry, so a host call made all the same shows up in
        // done as one too many.
        const std::string refusal = pairRefusal(kind, name, value, shape);
        if (!refusal.empty()) {
            status = refusal;
            return 0;
        }
        return expectPair(kind, name, value, shape, compareValue);
    }
};

void pairOp(Checker& c, fuzz::ByteReader& in, Storage& store) {
    const int32_t kind = kindFrom(in);
    const char* name = nameFrom(in, store);
    // dtInfo, rows and columns are read for every kind, used or not, so the input up to the value
    // has the same order whatever the kind.
    const int32_t dt = dtInfoFrom(in);
    const int32_t rows = countFrom(in);
    const int32_t cols = countFrom(in);
    // The trailing arguments in the order this kind takes them; the rest is noise.
    RTWTrailingArgs trailing{{in.int32(), in.int32(), in.int32()}};
    switch (kind) {
    case 2: trailing.arg[0] = rows; break;
    case 3:
    case 6: trailing.arg[0] = dt; break;
    case 4:
    case 7:
    case 9:
        trailing.arg[0] = dt;
        trailing.arg[1] = rows;
        break;
    case 5:
    case 8:
    case 10: trailing = {{dt, rows, cols}}; break;
    default: break;
    }
    // The shape is taken back from the trailing arguments, not from rows and cols directly, so the
    // value is sized by exactly what the writer receives.
    const Shape shape = shapeOf(kind, trailing);
    const void* value = valueFor(in, store, kind, shape.dtInfo, shape.rows, shape.cols);
    const int result = ssWriteRTWNameValuePair(&c.record, kind, name, value, trailing);
    // modelPair is evaluated as an argument, so it has already advanced `at` and set the expected
    // status when done runs.
    c.done("ssWriteRTWNameValuePair", result, c.modelPair(kind, name, value, shape));
}

void settingsOp(Checker& c, fuzz::ByteReader& in, Storage& store) {
    const uint8_t countByte = in.byte();
    // Bytes from 0xF0 give 0 to -3, for example 0xF2 gives -2; the others give 0 to 5. For counts
    // below 1 the writer gets a null array.
    const int32_t n = countByte >= 0xF0 ? -static_cast<int32_t>(countByte & 3) : countByte % 6;
    std::vector<RTWParamSetting> settings(n > 0 ? static_cast<size_t>(n) : 0);
    for (RTWParamSetting& s : settings) {
        s.kind = kindFrom(in);
        s.name = nameFrom(in, store);
        s.dtInfo = dtInfoFrom(in);
        s.nItems = countFrom(in);
        s.nRows = countFrom(in);
        s.nCols = countFrom(in);
        s.number = fuzz::numberFrom(in);
        // What the writer hands on for this kind decides what the value must describe.
        Shape shape;
        switch (s.kind) {
        // Kinds 2, 4 and 5 ignore the setting's dtInfo and use 0. Kind 3 falls to the default, a
        // single double, and its value pointer plays no part because the number is written from
        // s.number.
        case 2: shape = {0, s.nItems, 1}; break;
        case 4: shape = {0, s.nItems, 1}; break;
        case 5: shape = {0, s.nRows, s.nCols}; break;
        case 6: shape = {s.dtInfo, 1, 1}; break;
        case 7:
        case 9: shape = {s.dtInfo, s.nItems, 1}; break;
        case 8:
        case 10: shape = {s.dtInfo, s.nRows, s.nCols}; break;
        default: break;
        }
        const void* value = valueFor(in, store, s.kind, shape.dtInfo, shape.rows, shape.cols);
        // A setting carries the two part pointers in its own fields, so the pair built by valueFor
        // is taken apart here and never reaches the writer.
        if (hasParts(s.kind) && value != nullptr) {
            const auto* parts = static_cast<const RTWComplexParts*>(value);
            s.realData = parts->realData;
            s.imagData = parts->imagData;
        } else {
            s.value = value;
        }
    }

    const int result = ssWriteRTWParamSettings(&c.record, n, settings.empty() ? nullptr : settings.data());
    // For a count below 1 this stays the answer: 0, with no host call and the error status
    // untouched.
    int expected = 0;
    if (n >= 1) {
        expected = c.expectText("SFcnParamSettings {");
        bool open = expected == 1;
        for (size_t i = 0; open && i < settings.size(); ++i) {
            const RTWParamSetting& s = settings[i];
            // Checked before modelPair because a bad kind in a block has its own message. The
            // opening text and earlier settings are already in the trace, and no closing brace
            // follows.
            if (s.kind < 0 || s.kind > 10) {
                c.status = protocol::kMsgSettingsKind;
                expected = 0;
                open = false;
                break;
            }
            Shape shape;
            const void* value = s.value;
            bool samePointer = true;
            // Stands in for the pair the writer builds, so that pairRefusal can check its parts.
            // Its address differs from the writer's, so only the rest of the call is compared.
            RTWComplexParts parts{s.realData, s.imagData};
            switch (s.kind) {
            case 2: shape = {0, s.nItems, 1}; break;
            case 3:
                samePointer = false;  // the writer's own copy of the number
                value = &s.number;
                break;
            case 4: shape = {0, s.nItems, 1}; break;
            case 5: shape = {0, s.nRows, s.nCols}; break;
            case 6: shape = {s.dtInfo, 1, 1}; break;
            case 7: shape = {s.dtInfo, s.nItems, 1}; break;
            case 8: shape = {s.dtInfo, s.nRows, s.nCols}; break;
            case 9:
                shape = {s.dtInfo, s.nItems, 1};
                value = &parts;
                samePointer = false;
                break;
            case 10:
                shape = {s.dtInfo, s.nRows, s.nCols};
                value = &parts;
                samePointer = false;
                break;
            default: break;
            }
            expected = c.modelPair(s.kind, s.name, value, shape, samePointer);
            // The number's text is compared only for calls before failFrom. The answer alone does
            // not tell them apart, since failAnswer can itself be 1.
            if (expected == 1 && s.kind == 3 && c.codegen.trace()[c.at - 1].answer == 1 &&
                !(c.failFrom != 0 && static_cast<int>(c.at) >= c.failFrom)) {
                char text[64];
                // to_chars writes the shortest text that reads back as the same double and adds no
                // terminator, so the end pointer bounds the comparison.
                const auto end = std::to_chars(text, text + sizeof text, s.number).ptr;
                FUZZ_CHECK(c.codegen.trace()[c.at - 1].valueText == std::string(text, end),
                           "a kind-3 setting writes its number");
            }
            if (expected != 1) open = false;
        }
        // The closing brace is expected only when every setting was accepted, and its answer is
        // then the result of the whole call.
        if (open) expected = c.expectText("}");
    }
    c.done("ssWriteRTWParamSettings", result, expected);
}

void workVectOp(Checker& c, fuzz::ByteReader& in, Storage& store) {
    // Three valid names among near misses: wrong case, a letter too many, one too few, empty, and
    // an unknown name.
    static const char* const names[] = {"RWork", "IWork", "PWork", "pwork", "PWorkX", "", "PWor", "DWork"};
    const uint8_t pick = in.byte();
    const char* vectName = pick < 0xF0 ? names[pick % 8] : store.text(in.text());
    const int32_t nNames = countFrom(in);
    c.record.sizes.numRWork = countFrom(in);
    c.record.sizes.numIWork = countFrom(in);
    c.record.sizes.numPWork = countFrom(in);
    std::vector<WorkVectEntry> entries(nNames > 0 && nNames <= 16 ? static_cast<size_t>(nNames) : 0);
    for (WorkVectEntry& entry : entries) {
        const uint8_t nameChoice = in.byte();
        entry.name = nameChoice % 8 == 0 ? nullptr : nameChoice % 8 == 1 ? store.text("") : store.text(in.text());
        entry.width = countFrom(in);
    }
    // No entries were built for such a count, so the writer is not called. Nothing has been
    // recorded, so the Checker stays consistent for the next operation.
    if (nNames > 16) return;  // the caller owes exactly nNames entries

    const int result = ssWriteRTWWorkVect(&c.record, vectName, nNames, entries.empty() ? nullptr : entries.data());
    const std::string name = vectName;
    const int32_t* registered = name == "RWork"   ? &c.record.sizes.numRWork
                                : name == "IWork" ? &c.record.sizes.numIWork
                                : name == "PWork" ? &c.record.sizes.numPWork
                                                  : nullptr;
    int expected = 0;
    const Shape int32Number{6, 1, 1};
    // The vector's name is judged before the count, so a wrong name with no entries gives the name
    // message.
    if (registered == nullptr) {
        c.status = protocol::kMsgVectName;
    } else if (nNames < 1) {
        c.status = protocol::kMsgVectNoNames;
    } else if ((expected = c.expectPair(6, "Num" + name + "Defines", nullptr, int32Number, false)) == 1) {
        // Unsigned, so that sums wrap instead of overflowing a signed type. Widths 2147483647 and
        // 1 add up to 2147483648, which memcpy turns into the int32 -2147483648.
        uint32_t start = 0;
        bool complete = true;
        for (const WorkVectEntry& entry : entries) {
            if ((expected = c.expectText(name + "Define {")) != 1) {
                complete = false;
                break;
            }
            // The entry's name goes through the full pair model because it may be null or empty.
            // The refusal then comes after the entry's opening text has been written.
            if ((expected = c.modelPair(1, "Name", entry.name, Shape{})) != 1) {
                complete = false;
                break;
            }
            if ((expected = c.expectPair(6, "Width", nullptr, int32Number, false)) != 1) {
                complete = false;
                break;
            }
            if ((expected = c.expectPair(6, "StartIndex", nullptr, int32Number, false)) != 1) {
                complete = false;
                break;
            }
            // The StartIndex call just consumed. Its value is the sum of the widths before this
            // entry: widths 2 and 3 give start indexes 0 and 2 and a total of 5.
            const auto& startCall = c.codegen.trace()[c.at - 1];
            int32_t startValue;
            std::memcpy(&startValue, &start, sizeof startValue);
            if (!(c.failFrom != 0 && static_cast<int>(c.at) >= c.failFrom)) {
                FUZZ_CHECK(startCall.valueText == std::to_string(startValue),
                           "start index " + startCall.valueText + ", expected " + std::to_string(startValue));
            }
            if ((expected = c.expectText("}")) != 1) {
                complete = false;
                break;
            }
            // Added only after the entry is closed, so an entry's own width does not shift its
            // start. A negative width wraps around and so subtracts.
            start += static_cast<uint32_t>(entry.width);
        }
        // The total is compared with the registered size only once every entry is written, so a
        // mismatch is reported after the full set of host calls.
        if (complete) {
            int32_t total;
            std::memcpy(&total, &start, sizeof total);
            if (total == *registered) {
                expected = 1;
            } else {
                c.status = protocol::workVectMismatch(vectName, total, *registered);
                expected = 0;
            }
        }
    }
    c.done("ssWriteRTWWorkVect", result, expected);
}

void textOp(Checker& c, fuzz::ByteReader& in, Storage& store) {
    const char* text = in.bit() ? store.text(in.text()) : nullptr;
    const int result = writeRTWStr(&c.record, text);
    const auto& trace = c.codegen.trace();
    // A null text must still make one host call, and done checks that there was no second one.
    // Only the kind of call is compared here, and the writer must return the host's answer as it
    // is.
    FUZZ_CHECK(c.at < trace.size() && trace[c.at].writer == CodeGenRecord::Writer::Str, "one text call");
    const int expected = trace[c.at++].answer;
    c.done("writeRTWStr", result, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    Storage store;
    Checker c;
    // The low five bits choose the first call that gets the other answer, the top three which
    // answer. 0x43 gives failFrom 3 and kAnswers[2], which is 2.
    const uint8_t answers = in.byte();
    static const int kAnswers[] = {0, 1, 2, 5, -1, 0, 0, 3};
    c.failFrom = answers & 0x1F;
    c.failAnswer = kAnswers[answers >> 5];
    // Must be set before the first operation, because the host counts calls from the start of the
    // input.
    c.codegen.failFrom(c.failFrom, c.failAnswer);

    // Up to eight operations run on one record. Stopping at the end of the input avoids further
    // rounds made only of zero bytes, each of which would be a pair of kind 0 with a null name.
    for (int op = 0; op < 8 && !in.exhausted(); ++op) {
        switch (in.byte() % 4) {
        case 0: pairOp(c, in, store); break;
        case 1: settingsOp(c, in, store); break;
        case 2: workVectOp(c, in, store); break;
        default: textOp(c, in, store); break;
        }
    }
    return 0;
}
