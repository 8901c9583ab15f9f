// The stand-in host's own behaviour that the module's tests lean on: how the
// code-generation record prints each value kind and that it reads no more
// than a pair describes, its injected failures, the two ways mexErrMsgTxt
// leaves an entry call, mxCalloc's bookkeeping, the array functions, the
// data-type registry and a host block's port-count functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_interface/rtw_writers.h"
#include "sim_host/codegen_record.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"
#include "tests/support/platform.h"
#include "tests/support/record_check.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOST_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(HOST_TEST_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif
#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#endif

// The host stops the process with abort(), not by the crash that would
// follow: a death by SIGABRT where the system has signals.
#ifdef _WIN32
#define EXPECT_ABORTS(statement, pattern) EXPECT_DEATH(statement, pattern)
#else
#define EXPECT_ABORTS(statement, pattern) EXPECT_EXIT(statement, testing::KilledBySignal(SIGABRT), pattern)
#endif

namespace {

using record_check::writeCheckedPair;
using simhost::CodeGenRecord;

// Bytes placed so that they end exactly where an inaccessible page begins,
// or begin exactly where one ends: a read of one byte more, or of one byte
// before the start, faults at once.
class GuardedBytes {
public:
    GuardedBytes() {
        page_ = testplatform::pageSize();
        base_ = testplatform::mapPages(3 * page_);  // guard, data, guard
        if (base_ != nullptr && !(testplatform::makeInaccessible(base_, page_) &&
                                  testplatform::makeInaccessible(base_ + 2 * page_, page_))) {
            testplatform::unmapPages(base_, 3 * page_);
            base_ = nullptr;
        }
    }
    ~GuardedBytes() {
        if (base_ != nullptr) testplatform::unmapPages(base_, 3 * page_);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    bool ok() const { return base_ != nullptr; }
    // Copies size bytes so that they end at the upper guard page; returns their start.
    const void* place(const void* data, size_t size) { return copyTo(base_ + 2 * page_ - size, data, size); }
    // Copies size bytes so that they start right after the lower guard page.
    const void* placeAtStart(const void* data, size_t size) { return copyTo(base_ + page_, data, size); }
    // The first byte of the upper inaccessible page.
    const void* guard() const { return base_ + 2 * page_; }

private:
    static const void* copyTo(unsigned char* start, const void* data, size_t size) {
        if (size != 0) std::memcpy(start, data, size);
        return start;
    }

    size_t page_ = 0;
    // Null means that no pages are held.
    unsigned char* base_ = nullptr;
};

// ---------------------------------------------------------------------------
// Code-generation record: one pair per kind

const double kDoubles[] = {1.5, -2.0, 0.01, 4.0, 5.0, 6.0};
const double kComplexDoubles[] = {1.0, 2.0, 3.0, -4.0};  // 1+2i, 3-4i
const float kSingle[] = {0.1f};
const int8_t kInt8[] = {-128};
const uint8_t kUint8[] = {255};
const int16_t kInt16[] = {-32768};
const int16_t kComplexInt16[] = {5, -3};
const uint16_t kUint16[] = {65535};
const int32_t kInt32[] = {1, -2, 3, 2147483647, static_cast<int32_t>(-2147483647 - 1)};
const uint32_t kUint32[] = {4294967295u};
const uint8_t kBooleans[] = {0, 1, 7};
const char* const kTexts[] = {"a", "b\"c"};
const char* const kTextsWithNull[] = {"a", nullptr};
const char* const kTextsNullFirst[] = {nullptr, "a"};
const char* const kControlTexts[] = {"}\n", "x\ty"};
const int32_t kReal[] = {1, 2, 3, 4};
const int32_t kImag[] = {5, -6, 7, 8};
const RTWComplexParts kParts{kReal, kImag};
const RTWComplexParts kRealOnly{kReal, nullptr};
const RTWComplexParts kNoReal{nullptr, kImag};

// A flag that is or-ed onto the data type id in dtInfo: 4 | C is a complex int16, 6 | C a complex
// int32. For the double kinds 3 to 5 it stands alone.
constexpr int32_t C = DTINFO_COMPLEX;

// One writer call with its arguments and what the host must make of it. The fields from kind to
// nCols are passed on in this order.
struct PairCase {
    const char* intent;
    int32_t kind;
    const char* name;
    const void* value;
    int32_t dtInfo;
    int32_t nRows;
    int32_t nCols;
    // 1 when the pair is written, 0 when the host refuses it.
    int answer;
    const char* printed;  // the value as printed; "" when refused
};

const PairCase kPairCases[] = {
    // Texts.
    {"kind 0 prints the text as it is", 0, "Module", "can1", 0, 1, 1, 1, "can1"},
    {"kind 1 quotes and escapes quote and backslash", 1, "Name", "say \"hi\" \\ now", 0, 1, 1, 1,
     "\"say \\\"hi\\\" \\\\ now\""},
    {"kind 2 prints nRows quoted texts", 2, "List", kTexts, 0, 2, 1, 1, "[\"a\", \"b\\\"c\"]"},
    {"kind 1 escapes control characters: a quoted value never breaks its line", 1, "Name", "a\nb\r\tc\x01\x1b\x7f", 0,
     1, 1, 1, "\"a\\nb\\r\\tc\\001\\033\\177\""},
    {"kind 2 escapes control characters in every text", 2, "List", kControlTexts, 0, 2, 1, 1, "[\"}\\n\", \"x\\ty\"]"},
    {"kind 2 with no rows never reads the value", 2, "List", nullptr, 0, 0, 1, 1, "[]"},
    // Doubles, kinds 3-5: the id bits are not consulted.
    {"kind 3 prints the shortest round-trip form", 3, "X", &kDoubles[2], 0, 1, 1, 1, "0.01"},
    {"kind 3 complex reads an interleaved pair", 3, "X", &kComplexDoubles[2], C, 1, 1, 1, "3-4i"},
    {"kind 4 prints nRows elements", 4, "V", kDoubles, 0, 3, 1, 1, "[1.5, -2, 0.01]"},
    {"kind 4 with no rows never reads the value", 4, "V", nullptr, 0, 0, 1, 1, "[]"},
    {"kind 5 reads column-major, rows separated by ;", 5, "M", kDoubles, 0, 2, 3, 1, "[1.5, 0.01, 5; -2, 4, 6]"},
    {"kind 5 with no rows is empty", 5, "M", nullptr, 0, 0, 3, 1, "[]"},
    {"kind 5 with no columns is empty", 5, "M", nullptr, 0, 2, 0, 1, "[]"},
    {"kind 5 complex interleaves within each element", 5, "M", kComplexDoubles, C, 1, 2, 1, "[1+2i, 3-4i]"},
    {"kind 3 reads a double whatever type id dtInfo names", 3, "X", &kDoubles[0], 6, 1, 1, 1, "1.5"},
    {"kind 5 reads doubles whatever type id dtInfo names", 5, "M", kDoubles, 6, 1, 2, 1, "[1.5, -2]"},
    // Typed scalars, one per data type id.
    {"kind 6 double", 6, "N", &kDoubles[0], 0, 1, 1, 1, "1.5"},
    {"kind 6 single prints the float's own shortest form", 6, "N", kSingle, 1, 1, 1, 1, "0.1"},
    {"kind 6 int8", 6, "N", kInt8, 2, 1, 1, 1, "-128"},
    {"kind 6 uint8", 6, "N", kUint8, 3, 1, 1, 1, "255"},
    {"kind 6 int16", 6, "N", kInt16, 4, 1, 1, 1, "-32768"},
    {"kind 6 uint16", 6, "N", kUint16, 5, 1, 1, 1, "65535"},
    {"kind 6 int32 lowest value", 6, "N", &kInt32[4], 6, 1, 1, 1, "-2147483648"},
    {"kind 6 uint32 highest value", 6, "N", kUint32, 7, 1, 1, 1, "4294967295"},
    {"kind 6 boolean: any nonzero byte is 1", 6, "N", &kBooleans[2], 8, 1, 1, 1, "1"},
    {"kind 6 complex int16", 6, "N", kComplexInt16, 4 | C, 1, 1, 1, "5-3i"},
    {"kind 6 ignores rows and columns", 6, "N", kInt32, 6, 0, 7, 1, "1"},
    // Typed vectors and matrices.
    {"kind 7 booleans", 7, "V", kBooleans, 8, 3, 1, 1, "[0, 1, 1]"},
    {"kind 7 complex doubles", 7, "V", kComplexDoubles, 0 | C, 2, 1, 1, "[1+2i, 3-4i]"},
    {"kind 7 with no rows never reads the value", 7, "V", nullptr, 6, 0, 1, 1, "[]"},
    {"kind 8 int32, column-major", 8, "M", kInt32, 6, 2, 2, 1, "[1, 3; -2, 2147483647]"},
    {"kind 8 with no columns is empty", 8, "M", nullptr, 6, 3, 0, 1, "[]"},
    // Separate parts.
    {"kind 9 complex takes imaginary parts from the second array", 9, "V", &kParts, 6 | C, 2, 1, 1, "[1+5i, 2-6i]"},
    {"kind 9 real reads no imaginary part", 9, "V", &kRealOnly, 6, 3, 1, 1, "[1, 2, 3]"},
    {"kind 10 complex matrix", 10, "M", &kParts, 6 | C, 2, 2, 1, "[1+5i, 3+7i; 2-6i, 4+8i]"},
    {"kind 10 empty matrix never reads the pair", 10, "M", nullptr, 6, 0, 0, 1, "[]"},
    // Refusals: answer 0 and nothing printed.
    {"kind 11 is not a kind", 11, "X", "v", 0, 1, 1, 0, ""},
    {"kind -1 is not a kind", -1, "X", "v", 0, 1, 1, 0, ""},
    {"a null name", 0, nullptr, "v", 0, 1, 1, 0, ""},
    {"kind 0 null text", 0, "X", nullptr, 0, 1, 1, 0, ""},
    {"kind 1 null text", 1, "X", nullptr, 0, 1, 1, 0, ""},
    {"kind 2 with a null text among the rows", 2, "X", kTextsWithNull, 0, 2, 1, 0, ""},
    {"kind 3 null value", 3, "X", nullptr, 0, 1, 1, 0, ""},
    {"kind 6 null value", 6, "X", nullptr, 6, 1, 1, 0, ""},
    {"kind 6 unknown data type id 9", 6, "X", kInt32, 9, 1, 1, 0, ""},
    {"kind 7 unknown data type id even with rows", 7, "X", kInt32, 300, 2, 1, 0, ""},
    {"kind 4 negative rows", 4, "X", kDoubles, 0, -1, 1, 0, ""},
    {"kind 8 negative columns", 8, "X", kInt32, 6, 2, -1, 0, ""},
    {"kind 9 null pair", 9, "X", nullptr, 6, 2, 1, 0, ""},
    {"kind 9 null real part", 9, "X", &kNoReal, 6, 2, 1, 0, ""},
    {"kind 9 complex with a null imaginary part", 9, "X", &kRealOnly, 6 | C, 2, 1, 0, ""},
    // Each shape's counts: a negative one is refused, however the rest reads.
    {"kind 2 negative rows", 2, "X", kTexts, 0, -1, 1, 0, ""},
    {"kind 5 negative rows", 5, "X", kDoubles, 0, -1, 2, 0, ""},
    {"kind 5 negative columns", 5, "X", kDoubles, 0, 2, -1, 0, ""},
    {"kind 5 negative rows and no columns", 5, "X", kDoubles, 0, -1, 0, 0, ""},
    {"kind 7 negative rows", 7, "X", kInt32, 6, -1, 1, 0, ""},
    {"kind 9 negative rows", 9, "X", &kParts, 6, -2, 1, 0, ""},
    {"kind 10 negative rows", 10, "X", &kParts, 6, -1, 2, 0, ""},
    {"kind 10 negative columns", 10, "X", &kParts, 6, 2, -1, 0, ""},
    // A null value where there are elements to read, for every kind that has some.
    {"kind 2 null value with rows", 2, "X", nullptr, 0, 2, 1, 0, ""},
    {"kind 2 with a null first text", 2, "X", kTextsNullFirst, 0, 2, 1, 0, ""},
    {"kind 4 null value with rows", 4, "X", nullptr, 0, 2, 1, 0, ""},
    {"kind 5 null value with elements", 5, "X", nullptr, 0, 2, 2, 0, ""},
    {"kind 7 null value with rows", 7, "X", nullptr, 6, 1, 1, 0, ""},
    {"kind 8 null value with elements", 8, "X", nullptr, 6, 1, 2, 0, ""},
    {"kind 10 null pair with elements", 10, "X", nullptr, 6, 2, 2, 0, ""},
    {"kind 10 null real part", 10, "X", &kNoReal, 6, 2, 2, 0, ""},
};

// Holds no state of its own; each row of the table runs as a separate test with its own record.
class PairFormat : public testing::TestWithParam<PairCase> {};

TEST_P(PairFormat, PrintsOrRefuses) {
    const PairCase& c = GetParam();
    // A fresh record starts at depth 0 with an empty trace, so the line has no indent and
    // trace()[0] is this very call.
    CodeGenRecord record;
    // Through the checked writer: what the host prints must read back as the value given.
    const int answer = writeCheckedPair(&record, c.kind, c.name, c.value, c.dtInfo, c.nRows, c.nCols);

    EXPECT_EQ(answer, c.answer) << c.intent;
    // Only the chosen branch is evaluated, which matters for the row with a null name: building a
    // std::string from null is undefined behaviour. Name and value are two spaces apart, as in
    // "Module  can1".
    const std::string expectedText = c.answer == 1 ? std::string(c.name) + "  " + c.printed + "\n" : "";
    EXPECT_EQ(record.text(), expectedText) << c.intent << ": one line \"Name  value\", or nothing when refused";
    // Asserted, not just expected, because trace()[0] is read next.
    ASSERT_EQ(record.trace().size(), 1u) << c.intent << ": every call is traced, refused ones too";
    const CodeGenRecord::WriterCall& call = record.trace()[0];
    EXPECT_EQ(call.writer, CodeGenRecord::Writer::Pair);
    EXPECT_EQ(call.answer, c.answer) << c.intent << ": the trace holds the answer given";
    // The trace keeps the value alone, without the name, the two spaces or the line end.
    EXPECT_EQ(call.valueText, c.printed) << c.intent;
    EXPECT_EQ(call.value, c.value) << c.intent << ": the value pointer is traced as given";
    EXPECT_EQ(call.kind, c.kind);
    EXPECT_EQ(call.dtInfo, c.dtInfo);
    EXPECT_EQ(call.nRows, c.nRows);
    EXPECT_EQ(call.nCols, c.nCols);
}

// The generated test names end in the row's index, so a row inserted in the middle renumbers the
// ones after it. The intent text in each message tells which row failed.
INSTANTIATE_TEST_SUITE_P(EveryKind, PairFormat, testing::ValuesIn(kPairCases));

// ---------------------------------------------------------------------------
// Code-generation record: quoting

// The quoting rule, byte by byte: " and \ take a backslash; line feed,
// carriage return and tab their letters; every other byte below space, and
// DEL, three octal digits; every other byte, those from 0x80 on too, stays
// as it is.
std::string quotedByRule(unsigned char byte) {
    if (byte == '"' || byte == '\\') return std::string("\\") + static_cast<char>(byte);
    if (byte == '\n') return "\\n";
    if (byte == '\r') return "\\r";
    if (byte == '\t') return "\\t";
    if (byte < 0x20 || byte == 0x7f) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        return octal;
    }
    return std::string(1, static_cast<char>(byte));
}

TEST(RecordQuoting, EveryByteAsTheRuleSays) {
    for (int b = 0; b < 256; ++b) {
        const std::string text(1, static_cast<char>(b));
        EXPECT_EQ(simhost::quotedText(text), "\"" + quotedByRule(static_cast<unsigned char>(b)) + "\"") << "byte " << b;
        // Between plain characters too: an escape neither eats nor repeats its neighbours.
        EXPECT_EQ(simhost::quotedText("ab" + text + "cd"),
                  "\"ab" + quotedByRule(static_cast<unsigned char>(b)) + "cd\"")
            << "byte " << b << " inside a text";
    }
    const struct {
        const char* intent;
        std::string text;
        const char* quoted;
    } edges[] = {
        {"an empty text is two quotes", "", "\"\""},
        {"0x1f, just below space, is a control character; space is not", "\x1f ", "\"\\037 \""},
        {"~ is plain; DEL after it is not", "~\x7f", "\"~\\177\""},
        {"a byte from 0x80 on is written as it is", "\x80\xff", "\"\x80\xff\""},
        {"a NUL inside the text is a character of it", std::string("a\0b", 3), "\"a\\000b\""},
        {"escapes one after another", "\"\\\n", "\"\\\"\\\\\\n\""},
    };
    for (const auto& e : edges) EXPECT_EQ(simhost::quotedText(e.text), e.quoted) << e.intent;
}

// A text is read from its first byte to its last and no further: each one
// below ends at an inaccessible page, then starts right after one.
TEST(RecordQuoting, ReadsNoByteOutsideTheText) {
    GuardedBytes bytes;
    ASSERT_TRUE(bytes.ok());
    for (const std::string_view text : {"abc", "a\n", "\x1f", "\"", "x"}) {
        for (const void* start :
             {bytes.place(text.data(), text.size()), bytes.placeAtStart(text.data(), text.size())}) {
            std::string out;
            simhost::appendQuoted(out, std::string_view(static_cast<const char*>(start), text.size()));
            EXPECT_EQ(out, simhost::quotedText(std::string(text))) << text;
        }
    }
}

// ---------------------------------------------------------------------------
// Code-generation record: its structure, as a listener hears it

// What a listener heard, each value read while the writer call lasts.
struct HeardValue {
    simhost::RecordValue::Form form;
    simhost::RecordValue::Shape shape;
    size_t rows;
    size_t cols;
    int32_t typeId;
    bool isComplex;
    bool isInteger;
    std::string text;                 // Raw, Text
    std::vector<std::string> texts;   // TextList
    std::vector<double> doubles;      // Number: doubleAt, real parts
    std::vector<double> imaginaries;  // Number, complex: doubleAt of the imaginary parts
    std::vector<int64_t> integers;    // Number: integerAt, real parts
};

class HeardRecord : public simhost::RecordListener {
public:
    std::vector<std::string> events;  // "open Name", "close", "pair Name", "line text"
    std::vector<HeardValue> values;   // one per pair

    void blockOpened(std::string_view name) override { events.push_back("open " + std::string(name)); }
    void blockClosed() override { events.emplace_back("close"); }
    void lineWritten(std::string_view text) override { events.push_back("line " + std::string(text)); }
    void pairWritten(std::string_view name, const simhost::RecordValue& value) override {
        events.push_back("pair " + std::string(name));
        HeardValue heard{value.form,   value.shape,
                         value.rows,   value.cols,
                         value.typeId, value.isComplex,
                         false,        std::string(value.text),
                         {},           {},
                         {},           {}};
        if (value.form == simhost::RecordValue::Form::TextList) {
            for (size_t i = 0; i < value.rows; ++i) heard.texts.emplace_back(value.texts[i]);
        }
        if (value.form == simhost::RecordValue::Form::Number) {
            heard.isInteger = value.isInteger();
            for (size_t k = 0; k < value.elementCount(); ++k) {
                heard.doubles.push_back(value.doubleAt(k));
                heard.integers.push_back(value.integerAt(k));
                if (value.isComplex) heard.imaginaries.push_back(value.doubleAt(k, true));
            }
        }
        values.push_back(std::move(heard));
    }
};

// Two elements of each host data type, its extremes where it has them:
// every value kind the record takes, with its class name and element size,
// read back as the element's own value.
TEST(RecordStructure, EachDataTypeWithItsNameSizeAndValues) {
    const double doubles[] = {1.5, -2.0};
    const float singles[] = {0.5f, -3.0f};
    const int8_t int8s[] = {-128, 127};
    const uint8_t uint8s[] = {0, 255};
    const int16_t int16s[] = {-32768, 32767};
    const uint16_t uint16s[] = {0, 65535};
    const int32_t int32s[] = {INT32_MIN, INT32_MAX};
    const uint32_t uint32s[] = {0, UINT32_MAX};
    const uint8_t booleans[] = {0, 7};
    const struct {
        int32_t typeId;
        const char* name;
        size_t bytes;
        bool isInteger;
        const void* data;
        std::vector<double> doubles;
        std::vector<int64_t> integers;
    } cases[] = {
        {0, "double", 8, false, doubles, {1.5, -2.0}, {1, -2}},
        {1, "single", 4, false, singles, {0.5, -3.0}, {0, -3}},
        {2, "int8", 1, true, int8s, {-128, 127}, {-128, 127}},
        {3, "uint8", 1, true, uint8s, {0, 255}, {0, 255}},
        {4, "int16", 2, true, int16s, {-32768, 32767}, {-32768, 32767}},
        {5, "uint16", 2, true, uint16s, {0, 65535}, {0, 65535}},
        {6, "int32", 4, true, int32s, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX}},
        {7, "uint32", 4, true, uint32s, {0, 4294967295.0}, {0, 4294967295}},
        {8, "boolean", 1, true, booleans, {0, 1}, {0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(simhost::recordTypeName(c.typeId), c.name) << c.typeId;
        EXPECT_EQ(simhost::recordTypeBytes(c.typeId), c.bytes) << c.name;

        CodeGenRecord record;
        HeardRecord heard;
        record.listen(&heard);
        ASSERT_EQ(CodeGenRecord::writeNameValuePair(&record, 7, "V", c.data, c.typeId, 2, 1), 1) << c.name;
        ASSERT_EQ(heard.values.size(), 1u) << c.name;
        const HeardValue& v = heard.values[0];
        EXPECT_EQ(v.form, simhost::RecordValue::Form::Number) << c.name;
        EXPECT_EQ(v.shape, simhost::RecordValue::Shape::Vector) << c.name;
        EXPECT_EQ(v.typeId, c.typeId) << c.name;
        EXPECT_EQ(v.isInteger, c.isInteger) << c.name << ": a whole-number type or not";
        EXPECT_EQ(v.doubles, c.doubles) << c.name << ": each element as a double";
        EXPECT_EQ(v.integers, c.integers) << c.name << ": each element as a whole number (truncated)";
        EXPECT_FALSE(v.isComplex) << c.name;
    }
    EXPECT_STREQ(simhost::recordTypeName(9), "unknown") << "an id the record does not take";
    EXPECT_STREQ(simhost::recordTypeName(-1), "unknown");
    EXPECT_EQ(simhost::recordTypeBytes(9), 0u);

    // Complex values: interleaved, and in separate parts.
    const int16_t complexInt16[] = {5, -3, -32768, 32767};  // 5-3i, -32768+32767i
    const int32_t real[] = {1, 2};
    const int32_t imag[] = {-5, 6};
    const RTWComplexParts parts{real, imag};
    CodeGenRecord record;
    HeardRecord heard;
    record.listen(&heard);
    ASSERT_EQ(CodeGenRecord::writeNameValuePair(&record, 7, "C", complexInt16, 4 | C, 2, 1), 1);
    ASSERT_EQ(CodeGenRecord::writeNameValuePair(&record, 10, "P", &parts, 6 | C, 1, 2), 1);
    ASSERT_EQ(heard.values.size(), 2u);
    EXPECT_TRUE(heard.values[0].isComplex);
    EXPECT_EQ(heard.values[0].doubles, (std::vector<double>{5, -32768}));
    EXPECT_EQ(heard.values[0].imaginaries, (std::vector<double>{-3, 32767}));
    EXPECT_EQ(heard.values[1].shape, simhost::RecordValue::Shape::Matrix);
    EXPECT_EQ(heard.values[1].rows, 1u);
    EXPECT_EQ(heard.values[1].cols, 2u);
    EXPECT_EQ(heard.values[1].integers, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(heard.values[1].imaginaries, (std::vector<double>{-5, 6}));
}

// The texts' forms, empty numbers as their text "[]" says (no elements: a
// vector of none, a 0-by-0 matrix), and the blocks as the indents show them.
TEST(RecordStructure, FormsShapesAndBlocksAsTheTextShowsThem) {
    using Form = simhost::RecordValue::Form;
    using Shape = simhost::RecordValue::Shape;
    CodeGenRecord record;
    HeardRecord heard;
    record.listen(&heard);
    record.openBlockEntry("b1", "module");
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "  Settings  {"), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 0, "Raw", "can1", 0, 1, 1), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 1, "Quoted", "a b", 0, 1, 1), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 2, "List", kTexts, 0, 2, 1), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 4, "NoRows", nullptr, 0, 0, 1), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 5, "NoColumns", nullptr, 0, 2, 0), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 8, "NoRowsOfThree", nullptr, 6, 0, 3), 1);
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "} Next {"), 1);
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "plain"), 1);
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "}"), 1);
    record.closeBlock();

    const std::vector<std::string> events = {
        "open Block",
        "pair Type",
        "pair Name",
        "pair FunctionName",
        "open Settings",
        "pair Raw",
        "pair Quoted",
        "pair List",
        "pair NoRows",
        "pair NoColumns",
        "pair NoRowsOfThree",
        "close",
        "open Next",
        "line plain",
        "close",
        "close",
    };
    EXPECT_EQ(heard.events, events) << "a block's name without the spaces around it; \"} Next {\" closes and opens";

    ASSERT_EQ(heard.values.size(), 9u);
    const HeardValue& functionName = heard.values[2];
    EXPECT_EQ(functionName.form, Form::Text) << "the host's own pairs are quoted texts";
    EXPECT_EQ(functionName.text, "module");
    EXPECT_EQ(heard.values[3].form, Form::Raw);
    EXPECT_EQ(heard.values[3].text, "can1");
    EXPECT_EQ(heard.values[4].form, Form::Text);
    EXPECT_EQ(heard.values[4].text, "a b") << "the text itself, not its quoted form";
    EXPECT_EQ(heard.values[5].form, Form::TextList);
    EXPECT_EQ(heard.values[5].texts, (std::vector<std::string>{"a", "b\"c"}));
    const struct {
        const char* intent;
        const HeardValue& value;
        Shape shape;
        size_t rows;
        size_t cols;
    } empties[] = {
        {"a vector of no rows", heard.values[6], Shape::Vector, 0, 1},
        {"a 2-by-0 matrix is 0-by-0", heard.values[7], Shape::Matrix, 0, 0},
        {"a 0-by-3 matrix is 0-by-0", heard.values[8], Shape::Matrix, 0, 0},
    };
    for (const auto& e : empties) {
        EXPECT_EQ(e.value.form, Form::Number) << e.intent;
        EXPECT_EQ(e.value.shape, e.shape) << e.intent;
        EXPECT_EQ(e.value.rows, e.rows) << e.intent;
        EXPECT_EQ(e.value.cols, e.cols) << e.intent;
        EXPECT_TRUE(e.value.doubles.empty()) << e.intent;
    }
}

// The data are read exactly as far as kind, dtInfo, rows and columns say:
// every value below ends right at an inaccessible page, so one element more
// would fault.
TEST(CodeGenRecordReads, NeverPastWhatThePairDescribes) {
    GuardedBytes bytes;
    GuardedBytes imag;
    ASSERT_TRUE(bytes.ok() && imag.ok()) << "pages for the guard";

    struct ReadCase {
        const char* intent;
        int32_t kind;
        const void* data;
        size_t size;  // bytes the pair covers
        int32_t dtInfo;
        int32_t nRows;
        int32_t nCols;
        const char* printed;
    };
    const ReadCase cases[] = {
        {"kind 3 complex: two doubles", 3, kComplexDoubles, 16, C, 1, 1, "1+2i"},
        {"kind 4: three doubles", 4, kDoubles, 24, 0, 3, 1, "[1.5, -2, 0.01]"},
        {"kind 5: 2 x 3 doubles", 5, kDoubles, 48, 0, 2, 3, "[1.5, 0.01, 5; -2, 4, 6]"},
        {"kind 6 boolean: one byte", 6, kBooleans, 1, 8, 1, 1, "0"},
        {"kind 6 complex int16: four bytes", 6, kComplexInt16, 4, 4 | C, 1, 1, "5-3i"},
        {"kind 7 uint8: three bytes", 7, kBooleans, 3, 3, 3, 1, "[0, 1, 7]"},
        {"kind 8 int32: 2 x 2", 8, kInt32, 16, 6, 2, 2, "[1, 3; -2, 2147483647]"},
        {"kind 2: two text pointers", 2, kTexts, sizeof kTexts, 0, 2, 1, "[\"a\", \"b\\\"c\"]"},
    };
    for (const ReadCase& c : cases) {
        // Ending at a guard page, then starting at one: nothing past the
        // last element is read, and nothing before the first.
        for (const void* value : {bytes.place(c.data, c.size), bytes.placeAtStart(c.data, c.size)}) {
            CodeGenRecord record;
            EXPECT_EQ(writeCheckedPair(&record, c.kind, "P", value, c.dtInfo, c.nRows, c.nCols), 1) << c.intent;
            EXPECT_EQ(record.text(), std::string("P  ") + c.printed + "\n") << c.intent;
        }
    }

    // Separate parts: each array ends at its own guard page, then starts at one.
    const RTWComplexParts partsAtEnd{bytes.place(kReal, 8), imag.place(kImag, 8)};
    const RTWComplexParts partsAtStart{bytes.placeAtStart(kReal, 8), imag.placeAtStart(kImag, 8)};
    for (const RTWComplexParts* parts : {&partsAtEnd, &partsAtStart}) {
        CodeGenRecord complexRecord;
        EXPECT_EQ(writeCheckedPair(&complexRecord, 9, "P", parts, 6 | C, 2, 1), 1)
            << "two real and two imaginary int32 values";
        EXPECT_EQ(complexRecord.text(), "P  [1+5i, 2-6i]\n");
    }

    // With the complex bit clear the imaginary pointer must not be touched,
    // even when it points at the inaccessible page itself.
    const RTWComplexParts realOnly{bytes.place(kReal, 12), imag.guard()};
    CodeGenRecord realRecord;
    EXPECT_EQ(writeCheckedPair(&realRecord, 10, "P", &realOnly, 6, 1, 3), 1)
        << "a real kind-10 pair reads no imaginary part";
    EXPECT_EQ(realRecord.text(), "P  [1, 2, 3]\n");

    // No rows: the value is not read at all, even when it points at the guard.
    CodeGenRecord emptyRecord;
    EXPECT_EQ(writeCheckedPair(&emptyRecord, 7, "P", bytes.guard(), 6, 0, 1), 1);
    EXPECT_EQ(emptyRecord.text(), "P  []\n");
}

// Blocks nest by the braces of raw text; pairs are indented but never nest.
TEST(CodeGenRecordLayout, IndentsTwoSpacesPerBlock) {
    CodeGenRecord record;
    const int32_t one = 1;
    record.openBlock("Block");
    // A raw text that ends in an opening brace is printed at the current depth and puts what
    // follows one level deeper, here from two spaces to four.
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "SFcnParamSettings {"), 1);
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 6, "Module", &one, DTYPE_INT32, 1, 1), 1);
    // Kind 0 prints its text unquoted, so this line ends in a brace just as a block's opening line
    // does. The depth must still stay at two.
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 0, "Text", "ends in {", 0, 1, 1), 1);
    // The closing brace lowers the depth before it is printed, so it lines up with the line that
    // opened the block.
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "}"), 1);
    record.writeLine("Plain line");
    record.closeBlock();
    EXPECT_EQ(record.text(),
              "Block {\n"
              "  SFcnParamSettings {\n"
              "    Module  1\n"
              "    Text  ends in {\n"
              "  }\n"
              "  Plain line\n"
              "}\n")
        << "a pair whose text ends in { does not open a block";
    // The four are the two writeStr calls and the two pairs; openBlock, writeLine and closeBlock
    // are the host's own writes.
    EXPECT_EQ(record.trace().size(), 4u) << "host-side writes are not traced";
    // Text written as given can make a record that no reader can take for
    // what was meant: the line reads as neither a block nor a pair.
    EXPECT_EQ(record_reader::read(record.text()).error,
              "line 4: not a value: a bare word holds only letters, digits, _, - and .:     Text  ends in {");
}

// A host that writes the record out as it goes drains it: each drain hands
// out what was written since the one before, and the pieces join up to the
// record a host that never drains holds, indents and all.
TEST(CodeGenRecordLayout, DrainHandsOutWhatWasWrittenSinceTheLastDrain) {
    const int32_t one = 1;
    // Writes the same nested block to whichever record it is given, so that the drained record and
    // the whole one receive equal calls. It mixes host-side writes with writer calls, since a
    // drain has to hand out both.
    const auto write = [&](CodeGenRecord& record, const std::string& name) {
        record.openBlockEntry(name, "module");
        EXPECT_EQ(CodeGenRecord::writeStr(&record, "SFcnParamSettings {"), 1);
        EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 6, "Module", &one, DTYPE_INT32, 1, 1), 1);
        EXPECT_EQ(CodeGenRecord::writeStr(&record, "}"), 1);
        record.closeBlock();
    };
    CodeGenRecord whole;
    CodeGenRecord drained;
    std::vector<std::string> pieces;
    // Adds one piece per hand-out. The text is copied into a string because the record no longer
    // holds it once the drain is over.
    const auto drain = [&] { drained.drain([&](std::string_view text) { pieces.emplace_back(text); }); };
    for (CodeGenRecord* record : {&whole, &drained}) record->openBlock("Model");
    // Piece 0. It leaves the block "Model" open, so the record has to remember its depth although
    // its text is gone.
    drain();
    // Each round ends in a drain and gives one block: piece 1 for "a" and piece 2 for "b".
    for (const char* name : {"a", "b"}) {
        write(whole, name);
        write(drained, name);
        drain();
    }
    drain();  // nothing written since the last one
    for (CodeGenRecord* record : {&whole, &drained}) record->closeBlock();
    // Piece 4, the closing brace of "Model".
    drain();

    // One drain after the opening, two in the loop, an empty one and the last one make five, so
    // the empty drain must hand out its empty text as well. The size is asserted because the
    // pieces are indexed next.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0], "Model {\n");
    // The ten characters are two spaces of indent, "Block {" and the line end. Without the kept
    // depth the indent would be missing.
    EXPECT_EQ(pieces[2].substr(0, 10), "  Block {\n") << "a drain keeps the depth the record is at";
    EXPECT_EQ(pieces[3], "") << "a drain with nothing new hands out nothing";
    EXPECT_EQ(pieces[0] + pieces[1] + pieces[2] + pieces[3] + pieces[4], whole.text());
    EXPECT_EQ(drained.text(), "") << "what was handed out is not held";
}

// A record told to drain past a bound hands its text out whenever it grows
// past it: in the middle of a long list when no trace is kept, so that it
// never holds much more than the bound; after the pair's line when the trace
// keeps the value's text. Either way the pieces join up to the record a host
// that never drains holds, and the trace holds the value as printed.
TEST(CodeGenRecordLayout, DrainPastABoundHandsOutALongListInPieces) {
    std::vector<int32_t> list(500);
    std::string printed = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        list[i] = static_cast<int32_t>(i * 7919 % 100000) - 50000;
        printed += (i == 0 ? "" : ", ") + std::to_string(list[i]);
    }
    printed += "]";
    const auto write = [&](CodeGenRecord& record) {
        record.openBlock("Model");
        record.openBlockEntry("tx", "module");
        EXPECT_EQ(CodeGenRecord::writeStr(&record, "SFcnParamSettings {"), 1);
        EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 7, "Buffers", list.data(), DTYPE_INT32,
                                                    static_cast<int32_t>(list.size()), 1),
                  1);
        EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 6, "Module", list.data(), DTYPE_INT32, 1, 1), 1);
        EXPECT_EQ(CodeGenRecord::writeStr(&record, "}"), 1);
        record.closeBlock();
        record.closeBlock();
    };
    CodeGenRecord whole;
    whole.keepTrace(false);
    write(whole);
    EXPECT_NE(whole.text().find("\n      Buffers  " + printed + "\n      Module  -50000\n    }\n  }\n}\n"),
              std::string::npos)
        << whole.text();

    constexpr size_t bound = 100;
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "untraced");
        CodeGenRecord record;
        record.keepTrace(traced);
        std::vector<std::string> pieces;
        record.drainPast(bound, [&](std::string_view text) { pieces.emplace_back(text); });
        write(record);
        std::string joined;
        size_t longest = 0;
        for (const std::string& piece : pieces) {
            joined += piece;
            longest = std::max(longest, piece.size());
        }
        EXPECT_EQ(joined + record.text(), whole.text());
        EXPECT_LE(record.text().size(), bound) << "what is left is below the bound";
        if (traced) {
            EXPECT_GT(longest, printed.size()) << "the pair's line goes out whole";
            ASSERT_EQ(record.trace().size(), 4u);
            EXPECT_EQ(record.trace()[1].valueText, printed);
        } else {
            EXPECT_LE(longest, bound + 40) << "no piece much past the bound, the list's line split";
        }
    }

    CodeGenRecord off;
    std::vector<std::string> pieces;
    off.drainPast(bound, [&](std::string_view text) { pieces.emplace_back(text); });
    off.drainPast(bound, nullptr);
    write(off);
    EXPECT_TRUE(pieces.empty()) << "an empty take turns it off";
    EXPECT_EQ(off.text(), whole.text());
}

// failFrom counts both writers from 1 and leaves the host-side writes out.
TEST(CodeGenRecordFailures, AnswerFromTheNthWriterCallOn) {
    CodeGenRecord record;
    const int32_t one = 1;
    // From writer call 3 on, the answer is 5, a value that differs from both the 1 of a written
    // call and the 0 of a refused one.
    record.failFrom(3, 5);
    record.openBlock("Block");  // not counted
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "A {"), 1) << "call 1 is written";
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 6, "W", &one, DTYPE_INT32, 1, 1), 1) << "call 2 is written";
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "}"), 5) << "call 3 answers the chosen value";
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 6, "X", &one, DTYPE_INT32, 1, 1), 5) << "and so does call 4";
    EXPECT_EQ(CodeGenRecord::writeNameValuePair(&record, 11, "Y", &one, 0, 1, 1), 5)
        << "a failing call answers the chosen value even for a pair the host would refuse";
    // Because the closing brace was call 3 and failed, both blocks are still open at the end of
    // the text.
    EXPECT_EQ(record.text(), "Block {\n  A {\n    W  1\n") << "failing calls write nothing";
    EXPECT_TRUE(record_check::readsBack(record)) << "a record cut short where the host refused";

    ASSERT_EQ(record.trace().size(), 5u) << "failing calls are still traced";
    // In call order: two calls written, then three that answer the injected value.
    const int answers[] = {1, 1, 5, 5, 5};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(record.trace()[i].answer, answers[i]) << "call " << i + 1;
    // Index 3 is call 4, the pair named X, which would have been printed as 1 had it not failed.
    EXPECT_EQ(record.trace()[3].valueText, "") << "a failing pair prints no value";

    // The count is already at five, past the old threshold of three, so this call succeeds only if
    // the threshold itself is dropped.
    record.failFrom(0, 5);
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "}"), 1) << "failFrom(0) turns failing off";

    // A new record, so that the failing call really is its call 1. The answer chosen is 0, the
    // same as a refusal, to show that 0 is a usable failure value and does not mean "off".
    CodeGenRecord fromFirst;
    fromFirst.failFrom(1, 0);
    EXPECT_EQ(CodeGenRecord::writeStr(&fromFirst, "x"), 0) << "the very first call can fail, with answer 0";
    EXPECT_EQ(fromFirst.text(), "");
}

// A null text is refused and written nowhere; clear starts a record afresh:
// no text, no trace, no count, no open block and no failing.
TEST(CodeGenRecordFailures, NullTextIsRefusedAndClearStartsAfresh) {
    CodeGenRecord record;
    EXPECT_EQ(CodeGenRecord::writeStr(&record, nullptr), 0) << "a null text";
    EXPECT_EQ(record.text(), "") << "writes nothing";
    ASSERT_EQ(record.trace().size(), 1u);
    EXPECT_EQ(record.trace()[0].answer, 0);
    EXPECT_EQ(record.trace()[0].text, "") << "traced as an empty text";

    record.failFrom(3, 7);
    record.openBlock("Block");
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "A {"), 1);
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "x"), 7);
    record.clear();
    EXPECT_EQ(record.text(), "");
    EXPECT_TRUE(record.trace().empty());
    EXPECT_EQ(record.callCount(), 0u);
    EXPECT_EQ(record.depth(), 0) << "no block open";
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "B"), 1) << "failing is off";
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "C"), 1) << "also for the call that was to fail";
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "D"), 1);
    EXPECT_EQ(record.text(), "B\nC\nD\n") << "unindented";

    record.failFrom(-2, 7);
    EXPECT_EQ(CodeGenRecord::writeStr(&record, "E"), 1) << "a call number below 1 turns failing off, as 0 does";
}

// A record that keeps no trace still counts every call, and failFrom counts
// by that count, so the text and the answers are those of a traced record.
TEST(CodeGenRecordFailures, UntracedRecordCountsAndFailsAlike) {
    CodeGenRecord traced;
    CodeGenRecord untraced;
    // Set before the first write, so that no call has been traced when the trace is checked for
    // being empty.
    untraced.keepTrace(false);
    const int32_t one = 1;
    for (CodeGenRecord* record : {&traced, &untraced}) {
        // Both records go through the same three calls. The second is refused by the host itself,
        // with 0, and must still move the count on, or the closing brace would be call 2 and be
        // written.
        record->failFrom(3, 0);
        EXPECT_EQ(CodeGenRecord::writeStr(record, "A {"), 1);
        EXPECT_EQ(CodeGenRecord::writeNameValuePair(record, 11, "Y", &one, 0, 1, 1), 0) << "a refused pair is a call";
        EXPECT_EQ(CodeGenRecord::writeStr(record, "}"), 0) << "call 3 fails in both";
        record->writeLine("host line");  // not a writer call
    }
    // Both hold the opened block and the host line in it; the refused pair and the failed closing
    // brace left nothing.
    EXPECT_EQ(untraced.text(), traced.text());
    // Three and not four: the host line is no writer call.
    EXPECT_EQ(untraced.callCount(), 3u) << "every writer call is counted";
    EXPECT_EQ(traced.callCount(), traced.trace().size()) << "a traced record counts what it traces";
    EXPECT_TRUE(untraced.trace().empty()) << "nothing is kept";
    untraced.clear();
    EXPECT_EQ(untraced.callCount(), 0u) << "clear starts the count again";
}

// ---------------------------------------------------------------------------
// mexErrMsgTxt and the entry call

bool gReachedAfterError = false;
// A global because an entry function has the fixed mexFunction signature and cannot return the
// inner call's outcome to the test.
simhost::CallOutcome gInnerOutcome;

void entryEndingWithMessage(int, mxArray*[], int, const mxArray*[]) {
    // Cleared on entry, so that a true left from an earlier run cannot be taken for this one.
    gReachedAfterError = false;
    mexErrMsgTxt("Invalid flag passed to the module");
    gReachedAfterError = true;  // must never run
}

// Ends without a message and allocates nothing. Tests also call it just to start a new entry call,
// which releases the memory of the one before.
void entryReturningNormally(int, mxArray*[], int, const mxArray*[]) {}

// A call made from inside a call: after the inner one ends with its message,
// the outer one must still be able to end with its own.
void entryWithNestedCall(int, mxArray*[], int, const mxArray*[]) {
    // The inner message must end the inner call alone and come back to this line. If it left the
    // outer call too, the outer message would not be given and the test would see the inner text
    // in its place.
    gInnerOutcome = simhost::callMexFunction(entryEndingWithMessage, 0, nullptr, 0, nullptr);
    mexErrMsgTxt("outer message");
}

// Runs its tests once for each way in which mexErrMsgTxt can leave an entry call.
class ErrorExitModes : public testing::TestWithParam<simhost::ErrorExit> {
protected:
    // The choice is global to the host, not a property of one call, so it is made before each
    // test.
    void SetUp() override { simhost::setErrorExit(GetParam()); }
    // Puts LongJump back, since tests outside this fixture call entry functions without choosing
    // an exit themselves.
    void TearDown() override { simhost::setErrorExit(simhost::ErrorExit::LongJump); }
};

TEST_P(ErrorExitModes, MessageEndsTheCallAndReturnsControlToTheHost) {
    // One slot is given although nlhs is 0: a MEX function may set plhs[0] even when no output is
    // asked for.
    mxArray* plhs[1] = {nullptr};
    const simhost::CallOutcome ended = simhost::callMexFunction(entryEndingWithMessage, 0, plhs, 0, nullptr);
    EXPECT_TRUE(ended.endedWithMessage);
    EXPECT_EQ(ended.message, "Invalid flag passed to the module") << "the text is kept by the host";
    EXPECT_FALSE(gReachedAfterError) << "mexErrMsgTxt must not return to the module";

    // Follows a call that ended with a message, so a text or flag left over from that one would
    // show here.
    const simhost::CallOutcome next = simhost::callMexFunction(entryReturningNormally, 0, plhs, 0, nullptr);
    EXPECT_FALSE(next.endedWithMessage) << "a later call that returns normally reports no message";
    EXPECT_EQ(next.message, "");

    // Reads two results: the inner outcome, saved by the entry function in gInnerOutcome, and the
    // outer one returned here. Each must carry its own text.
    const simhost::CallOutcome outer = simhost::callMexFunction(entryWithNestedCall, 0, plhs, 0, nullptr);
    EXPECT_TRUE(gInnerOutcome.endedWithMessage);
    EXPECT_EQ(gInnerOutcome.message, "Invalid flag passed to the module");
    EXPECT_TRUE(outer.endedWithMessage) << "the outer call's own exit survives the nested call";
    EXPECT_EQ(outer.message, "outer message");
}

// A throwing host's exit goes through the module's own handlers, as any C++
// exception does; a jumping host's skips them.
bool gHandlerSaw = false;

void entryWithAHandler(int, mxArray*[], int, const mxArray*[]) {
    gHandlerSaw = false;
    try {
        mexErrMsgTxt("through the handler");
    } catch (...) {
        gHandlerSaw = true;
        throw;
    }
}

void entryEndingWithNullMessage(int, mxArray*[], int, const mxArray*[]) {
    mexErrMsgTxt(nullptr);
}

TEST_P(ErrorExitModes, EachExitPassesTheModulesFramesItsOwnWay) {
    const simhost::CallOutcome ended = simhost::callMexFunction(entryWithAHandler, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(ended.endedWithMessage);
    EXPECT_EQ(ended.message, "through the handler");
    EXPECT_EQ(gHandlerSaw, GetParam() == simhost::ErrorExit::Exception)
        << "only the throwing exit is seen by a handler in the module";

    const simhost::CallOutcome empty = simhost::callMexFunction(entryEndingWithNullMessage, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(empty.endedWithMessage) << "a null text ends the call too";
    EXPECT_EQ(empty.message, "") << "as an empty message";
}

// An exception of the module's own is not the host's to end the call with:
// it goes on to the host's caller, and the host is left as before the call,
// no call in progress and the jump target of the call around it in place.
void entryAllocatingThenThrowing(int, mxArray*[], int, const mxArray*[]) {
    mxCalloc(1, 1);
    throw std::runtime_error("not the host's");
}

bool gInnerThrew = false;

void entryCatchingANestedThrow(int, mxArray*[], int, const mxArray*[]) {
    gInnerThrew = false;
    try {
        simhost::callMexFunction(entryAllocatingThenThrowing, 0, nullptr, 0, nullptr);
    } catch (const std::runtime_error&) {
        gInnerThrew = true;
    }
    mexErrMsgTxt("outer after the inner threw");
}

TEST_P(ErrorExitModes, AModulesOwnExceptionPassesThroughAndLeavesTheHostAsItWas) {
    EXPECT_THROW(simhost::callMexFunction(entryAllocatingThenThrowing, 0, nullptr, 0, nullptr), std::runtime_error)
        << "the host does not swallow it";
    EXPECT_EQ(simhost::callocLog().size(), 1u);
    simhost::callMexFunction(entryReturningNormally, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(simhost::callocLog().empty()) << "the next call is an outermost one again and releases the memory";

    const simhost::CallOutcome outer = simhost::callMexFunction(entryCatchingANestedThrow, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(gInnerThrew);
    EXPECT_TRUE(outer.endedWithMessage) << "the outer call's own exit is back in place";
    EXPECT_EQ(outer.message, "outer after the inner threw");
}

// The last argument names the tests by their mode instead of by index; such names may hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(BothExits, ErrorExitModes,
                         testing::Values(simhost::ErrorExit::LongJump, simhost::ErrorExit::Exception),
                         [](const testing::TestParamInfo<simhost::ErrorExit>& info) {
                             return info.param == simhost::ErrorExit::LongJump ? "LongJump" : "Exception";
                         });

TEST(ErrorExitDeathTest, MessageOutsideAnEntryCallAborts) {
    EXPECT_ABORTS(mexErrMsgTxt("no call in progress"), "no call in progress")
        << "there is no call to end, so the host reports the text and stops";
}

// ---------------------------------------------------------------------------
// mxCalloc

std::vector<unsigned char*> gCallocs;

// Asks for 3 * 8 = 24 bytes and then for an empty block. The pointers are appended, so a test
// clears gCallocs before it makes the call.
void entryAllocating(int, mxArray*[], int, const mxArray*[]) {
    gCallocs.push_back(static_cast<unsigned char*>(mxCalloc(3, 8)));
    gCallocs.push_back(static_cast<unsigned char*>(mxCalloc(0, 4)));
}

TEST(CallMemory, LoggedZeroFilledAndReleasedWhenTheNextCallStarts) {
    gCallocs.clear();
    // The count runs on over entry calls, so whatever earlier tests allocated has to be taken out
    // first.
    simhost::resetCallocCount();
    simhost::callMexFunction(entryAllocating, 0, nullptr, 0, nullptr);

    // Asserted because entries 0 and 1 of the log are read next.
    ASSERT_EQ(simhost::callocLog().size(), 2u) << "each mxCalloc of the call is logged";
    EXPECT_EQ(simhost::callocLog()[0].memory, gCallocs[0]);
    EXPECT_EQ(simhost::callocLog()[0].count, 3u);
    EXPECT_EQ(simhost::callocLog()[0].elementSize, 8u);
    EXPECT_EQ(simhost::callocLog()[1].count, 0u);
    EXPECT_NE(gCallocs[1], nullptr) << "an empty request still gets memory";
    // The empty request must not be answered with the address of its neighbour.
    EXPECT_NE(gCallocs[0], gCallocs[1]);
    // 24 is the 3 * 8 bytes of the first request.
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(gCallocs[0][i], 0) << "byte " << i << ": still readable after the call, and zero-filled";
    }
    EXPECT_EQ(simhost::callocCount(), 2u);

    // This entry allocates nothing, so an empty log means that the old entries are gone. From here
    // on the pointers in gCallocs must not be read.
    simhost::callMexFunction(entryReturningNormally, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(simhost::callocLog().empty()) << "a new entry call releases the previous call's memory";
    // The log covers one entry call, while the count adds up until it is reset: still the 2 from
    // before.
    EXPECT_EQ(simhost::callocCount(), 2u) << "the count is not reset by a release";
    simhost::resetCallocCount();
    EXPECT_EQ(simhost::callocCount(), 0u);
}

// Blocks of many sizes, enough of them to fill more than one chunk of the
// host's call arena, and one larger than a chunk: each aligned as malloc
// aligns, zero-filled although the arena hands out memory a previous call
// wrote, and apart from every other.
struct CallocRequest {
    size_t count;
    size_t elementSize;
};
// What the next call is to ask for and what it got, in the same order, so that block i answers
// request i. Globals, because the entry function's signature leaves no other way in or out.
std::vector<CallocRequest> gRequests;
std::vector<unsigned char*> gBlocks;

void entryAllocatingRequests(int, mxArray*[], int, const mxArray*[]) {
    for (const CallocRequest& request : gRequests) {
        // Should mxCalloc end the call with a message, gBlocks stays shorter than gRequests, which
        // the test checks before it pairs the two.
        gBlocks.push_back(static_cast<unsigned char*>(mxCalloc(request.count, request.elementSize)));
    }
}

TEST(CallMemory, BlocksAreAlignedZeroFilledAndApartInEveryCall) {
    gRequests.clear();
    for (size_t bytes : {1, 3, 7, 8, 9, 15, 16, 17, 24, 33, 100, 1000}) gRequests.push_back({bytes, 1});
    for (int i = 0; i < 40; ++i) gRequests.push_back({1000 + static_cast<size_t>(i), 3});  // past one chunk
    gRequests.push_back({0, 0});
    gRequests.push_back({5, 4});
    // A chunk of its own, last: the next call starts again in a kept chunk
    // of the standard size, at its start.
    gRequests.push_back({100000, 8});

    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        gBlocks.clear();
        simhost::callMexFunction(entryAllocatingRequests, 0, nullptr, 0, nullptr);
        ASSERT_EQ(gBlocks.size(), gRequests.size());
        std::vector<std::pair<uintptr_t, uintptr_t>> spans;
        for (size_t i = 0; i < gBlocks.size(); ++i) {
            const size_t bytes = std::max<size_t>(gRequests[i].count * gRequests[i].elementSize, 1);
            const auto address = reinterpret_cast<uintptr_t>(gBlocks[i]);
            EXPECT_EQ(address % alignof(std::max_align_t), 0u) << "block " << i << " aligned as malloc aligns";
            size_t nonzero = 0;
            for (size_t b = 0; b < bytes; ++b) nonzero += gBlocks[i][b] != 0;
            EXPECT_EQ(nonzero, 0u) << "block " << i << " zero-filled";
            std::memset(gBlocks[i], 0xA5, bytes);  // what the next call must not see
            spans.emplace_back(address, address + bytes);
        }
#if defined(HOST_TEST_ADDRESS_SANITIZER)
        // Every block lies inside memory the host took from the C runtime.
        for (size_t i = 0; i < gBlocks.size(); ++i) {
            void* region = nullptr;
            size_t regionSize = 0;
            char name[8];
            __asan_locate_address(gBlocks[i], name, sizeof name, &region, &regionSize);
            const auto begin = reinterpret_cast<uintptr_t>(region);
            EXPECT_TRUE(begin <= spans[i].first && spans[i].second <= begin + regionSize)
                << "block " << i << " within one of the arena's chunks";
        }
#endif
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i) EXPECT_LT(spans[i - 1].second, spans[i].first) << "blocks apart";
    }
    simhost::callMexFunction(entryReturningNormally, 0, nullptr, 0, nullptr);
}

// A process starts with no mxCalloc counted: checked in a process of its
// own, started afresh rather than copied from this one.
TEST(CallMemoryDeathTest, AFreshProcessHasCountedNone) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(simhost::callocCount() == 0 ? 0 : 1), testing::ExitedWithCode(0), "")
        << "no mxCalloc before the first";
    GTEST_FLAG_SET(death_test_style, style);
}

// A call made inside a call keeps the memory of the call around it.
unsigned char* gOuterBlock = nullptr;

void entryAllocatingAroundANestedCall(int, mxArray*[], int, const mxArray*[]) {
    gOuterBlock = static_cast<unsigned char*>(mxCalloc(4, 1));
    simhost::callMexFunction(entryAllocating, 0, nullptr, 0, nullptr);
    gOuterBlock[3] = 1;  // still the outer call's: a released block would be caught here
}

TEST(CallMemory, ANestedCallKeepsTheMemoryOfTheCallAroundIt) {
    gCallocs.clear();
    simhost::callMexFunction(entryAllocatingAroundANestedCall, 0, nullptr, 0, nullptr);
    ASSERT_EQ(simhost::callocLog().size(), 3u) << "the outer call's block and the inner call's two";
    EXPECT_EQ(simhost::callocLog()[0].memory, gOuterBlock);
    EXPECT_EQ(gOuterBlock[3], 1);
    simhost::callMexFunction(entryReturningNormally, 0, nullptr, 0, nullptr);
}

void entryAskingTooMuch(int, mxArray*[], int nrhs, const mxArray*[]) {
    const size_t max = std::numeric_limits<size_t>::max();
    if (nrhs == 0) mxCalloc(max, 1);          // no room for its red zone
    if (nrhs == 1) mxCalloc(max / 2 + 1, 2);  // count times size wraps
    // Beyond what one block of memory may be: 2^62 bytes, or in a 32-bit
    // process more than half its addresses. The sanitized host answers as
    // the plain one, never with its allocator's own stop.
    if (nrhs == 2) mxCalloc(sizeof(size_t) == 8 ? max / 4 + 1 : max / 2 + 1, 1);
    // Just past the most AddressSanitizer's allocator serves in a 64-bit
    // process, 1 TiB: refused before the C runtime is asked, so the
    // sanitized host ends the call as the plain one does.
    if (nrhs == 3) mxCalloc(sizeof(size_t) == 8 ? static_cast<size_t>((uint64_t{1} << 40) + 1) : max / 2 + 1, 1);
    // A matrix whose bytes no size_t can count.
    if (nrhs == 4) mxCreateDoubleMatrix(max / sizeof(double) + 1, 1, mxREAL);
    if (nrhs == 5) mxCreateDoubleMatrix(max / 2 + 1, 2, mxCOMPLEX);
}

TEST(CallMemory, ARequestNoAddressCanHoldEndsTheCall) {
    for (int nrhs = 0; nrhs < 6; ++nrhs) {
        const simhost::CallOutcome outcome = simhost::callMexFunction(entryAskingTooMuch, 0, nullptr, nrhs, nullptr);
        EXPECT_TRUE(outcome.endedWithMessage) << nrhs;
        EXPECT_EQ(outcome.message, "Out of memory.") << nrhs;
    }
}

// ---------------------------------------------------------------------------
// Arrays

struct ArrayCase {
    const char* intent;
    // A function instead of a ready array, so that each test using the table builds fresh arrays.
    // The lambdas capture nothing, which is what lets them convert to this pointer type.
    simhost::ArrayPtr (*make)();
    // What mxGetScalar must give: the first element's real part as a double, or 0 where there is
    // no data.
    double scalar;
    bool numeric;
    bool isComplex;
    size_t m;
    // The product of all dimensions after the first, not just the second one.
    size_t n;
    size_t elements;
    // Whether mxGetPr gives a pointer. It can be false although elements is 1, as for the cell and
    // the forged array.
    bool hasData;
};

// A 1-by-1 double that keeps its shape but answers as if it had no data. The scalar then reads 0,
// so the 7.0 would give away a getter that ignores the flag.
simhost::ArrayPtr forgedNull() {
    simhost::ArrayPtr array = simhost::makeDouble(7.0);
    array->forgeNullData = true;
    return array;
}

const ArrayCase kArrayCases[] = {
    {"a double", [] { return simhost::makeDouble(2.5); }, 2.5, true, false, 1, 1, 1, true},
    {"a complex double reads its real part", [] { return simhost::makeComplexDouble(1, 2); }, 1, true, true, 1, 1, 1,
     true},
    {"int8 rounds to nearest", [] { return simhost::makeNumericScalar(mxINT8_CLASS, -3.6); }, -4, true, false, 1, 1, 1,
     true},
    {"uint8 saturates", [] { return simhost::makeNumericScalar(mxUINT8_CLASS, 300); }, 255, true, false, 1, 1, 1, true},
    {"int32 saturates", [] { return simhost::makeNumericScalar(mxINT32_CLASS, 2147483648.0); }, 2147483647, true, false,
     1, 1, 1, true},
    {"uint32 of a negative is 0", [] { return simhost::makeNumericScalar(mxUINT32_CLASS, -1); }, 0, true, false, 1, 1,
     1, true},
    {"single", [] { return simhost::makeNumericScalar(mxSINGLE_CLASS, 0.5); }, 0.5, true, false, 1, 1, 1, true},
    {"int64 is numeric", [] { return simhost::makeNumericScalar(mxINT64_CLASS, -9); }, -9, true, false, 1, 1, 1, true},
    {"uint64, the last numeric class", [] { return simhost::makeNumericScalar(mxUINT64_CLASS, 9); }, 9, true, false, 1,
     1, 1, true},
    {"logical converts but is not numeric", [] { return simhost::makeLogical(true); }, 1, false, false, 1, 1, 1, true},
    {"char converts its 16-bit code but is not numeric", [] { return simhost::makeString("A"); }, 65, false, false, 1,
     1, 1, true},
    {"an empty text is 1-by-0 without data", [] { return simhost::makeString(""); }, 0, false, false, 1, 0, 0, false},
    {"an empty double has no data and reads 0", [] { return simhost::makeEmptyDouble(); }, 0, true, false, 0, 0, 0,
     false},
    {"N is the product of all dimensions after the first",
     [] {
         return simhost::makeArray(mxDOUBLE_CLASS, {2, 3, 4});
     },
     0, true, false, 2, 12, 24, true},
    {"a cell has no element data",
     [] {
         return simhost::makeArray(mxCELL_CLASS, {1, 1});
     },
     0, false, false, 1, 1, 1, false},
    {"forged null data reads as no data", forgedNull, 0, true, false, 1, 1, 1, false},
    {"a registration argument is a 2-by-1 double", [] { return simhost::makeRegistrationArgument(nullptr); }, 0, true,
     false, 2, 1, 2, true},
};

TEST(HostArrays, AnswerAsTheHostLibraryDoes) {
    for (const ArrayCase& c : kArrayCases) {
        const simhost::ArrayPtr array = c.make();
        EXPECT_EQ(mxGetScalar(array.get()), c.scalar) << c.intent;
        EXPECT_EQ(mxIsNumeric(array.get()), c.numeric) << c.intent;
        EXPECT_EQ(mxIsComplex(array.get()), c.isComplex) << c.intent;
        EXPECT_EQ(mxGetM(array.get()), c.m) << c.intent;
        EXPECT_EQ(mxGetN(array.get()), c.n) << c.intent;
        EXPECT_EQ(mxGetNumberOfElements(array.get()), c.elements) << c.intent;
        EXPECT_EQ(mxGetPr(array.get()) != nullptr, c.hasData) << c.intent;
        EXPECT_EQ(mxGetData(array.get()), static_cast<void*>(mxGetPr(array.get()))) << c.intent;
    }

    const simhost::ArrayPtr reg = simhost::makeRegistrationArgument(reinterpret_cast<const void*>(0x1234));
    EXPECT_EQ(mxGetPr(reg.get())[0], 4660.0) << "the record's address as a number";
    EXPECT_EQ(mxGetPr(reg.get())[1], 5200229.0) << "then the record version";

    simhost::ArrayPtr created(mxCreateDoubleMatrix(38, 1, mxREAL));
    EXPECT_EQ(mxGetClassID(created.get()), mxDOUBLE_CLASS);
    EXPECT_EQ(mxGetM(created.get()), 38u);
    EXPECT_EQ(mxGetN(created.get()), 1u);
    EXPECT_EQ(mxGetPr(created.get())[37], 0.0) << "a new matrix is zero-filled";
    EXPECT_EQ(simhost::sizesWord(created.get(), 37), 0.0);
    EXPECT_THROW(simhost::sizesWord(created.get(), 38), std::out_of_range) << "no read past the sizes vector";
    EXPECT_THROW(simhost::sizesWord(nullptr, 0), std::invalid_argument) << "no sizes at all";
    EXPECT_THROW(simhost::sizesWord(simhost::makeInt32Row({1}).get(), 0), std::invalid_argument) << "not doubles";
}

// The sanitizer build catches a module that reads past an argument's data
// only if the data end where the array ends: no spare capacity behind them.
TEST(HostArrays, DataIsAllocatedAtItsExactSize) {
    for (const ArrayCase& c : kArrayCases) {
        const simhost::ArrayPtr array = c.make();
        // The expected size comes from the class, for example 24 * 8 = 192 bytes for the 2 x 3 x 4
        // double. For the forged array it is still 8, since the flag hides the data without
        // removing them.
        const size_t bytes = mxGetNumberOfElements(array.get()) * simhost::elementSize(mxGetClassID(array.get()));
        EXPECT_EQ(array->realBytes.size(), bytes) << c.intent << ": one element size per element";
        // A std::vector may reserve more than it holds, and a read into that reserve would stay
        // inside the allocation. Equal capacity and size put the end of the data at the end of the
        // allocation.
        EXPECT_EQ(array->realBytes.capacity(), array->realBytes.size()) << c.intent << ": no spare capacity";
        EXPECT_EQ(array->imagBytes.capacity(), array->imagBytes.size()) << c.intent << ": imaginary part likewise";
    }
    // The table's arrays come from the host's makers; this one comes from the library function
    // that a module calls itself, so it is checked separately.
    simhost::ArrayPtr created(mxCreateDoubleMatrix(38, 1, mxREAL));
    EXPECT_EQ(created->realBytes.capacity(), 38 * sizeof(double)) << "the sizes vector holds exactly 38 doubles";
}

// Sparse storage as a host keeps it: the data hold exactly the stored
// values (none at all when nothing is stored), ir one row per stored value,
// jc one offset per column and one more.
TEST(HostArrays, SparseStorageHoldsOnlyTheStoredValues) {
    // Entries are row, column, value, given column by column: 5 at (2,0) and -1 at (0,1).
    const simhost::ArrayPtr array = simhost::makeSparse(3, 2, {{2, 0, 5.0}, {0, 1, -1.0}});
    EXPECT_TRUE(mxIsSparse(array.get())) << "answers as sparse";
    EXPECT_EQ(mxGetM(array.get()), 3u);
    EXPECT_EQ(mxGetN(array.get()), 2u);
    EXPECT_EQ(mxGetNumberOfElements(array.get()), 6u) << "elements of the array, stored or not";
    // 2 * 8 = 16 bytes, where a full 3 x 2 array would take 48.
    EXPECT_EQ(array->realBytes.capacity(), 2 * sizeof(double)) << "data: the two stored values exactly";
    EXPECT_EQ(array->ir.capacity(), 2u) << "ir: one row per stored value";
    // The vectors below are built straight from these pointers, so a null must stop the test here.
    ASSERT_NE(mxGetIr(array.get()), nullptr);
    ASSERT_NE(mxGetJc(array.get()), nullptr);
    EXPECT_EQ(std::vector<mwIndex>(mxGetIr(array.get()), mxGetIr(array.get()) + 2), (std::vector<mwIndex>{2, 0}));
    // The values of column k sit at the indices from jc[k] up to, but not including, jc[k + 1].
    // With 0, 1, 2 each column holds one value, and the last entry is the number stored.
    EXPECT_EQ(std::vector<mwIndex>(mxGetJc(array.get()), mxGetJc(array.get()) + 3), (std::vector<mwIndex>{0, 1, 2}));
    EXPECT_EQ(mxGetPr(array.get())[0], 5.0) << "the data in storage order";
    EXPECT_EQ(mxGetScalar(array.get()), 5.0) << "the first stored value, though element (0,0) is not stored";
    // The temporary array lives until the end of the whole statement, so the handle from get() is
    // still valid while mxGetScalar reads it.
    EXPECT_EQ(mxGetScalar(simhost::makeSparse(2, 1, {{0, 0, 4.0}}).get()), 4.0) << "element (0,0) stored";
    EXPECT_EQ(mxGetScalar(simhost::makeSparse(2, 2, {{1, 1, 1.0}}, mxLOGICAL_CLASS).get()), 1.0)
        << "logical: the first stored value, in the last row and column";

    const simhost::ArrayPtr empty = simhost::makeSparse(4, 4, {});
    EXPECT_EQ(mxGetPr(empty.get()), nullptr) << "nothing stored: no data";
    EXPECT_EQ(mxGetIr(empty.get()), nullptr) << "nothing stored: no rows";
    EXPECT_EQ(mxGetScalar(empty.get()), 0.0);
    EXPECT_EQ(mxGetIr(simhost::makeDouble(1).get()), nullptr) << "full storage has no index";
    EXPECT_EQ(mxGetJc(simhost::makeDouble(1).get()), nullptr) << "full storage has no index";

    // Both entries lie in column 0, but row 1 comes before row 0.
    EXPECT_THROW(simhost::makeSparse(2, 2, {{1, 0, 1.0}, {0, 0, 1.0}}), std::invalid_argument)
        << "entries out of storage order";
    // Rows count from 0, so row 2 is the first one outside a two-row array.
    EXPECT_THROW(simhost::makeSparse(2, 2, {{2, 0, 1.0}}), std::invalid_argument) << "a row beyond the array";
    EXPECT_THROW(simhost::makeSparse(1, 1, {}, mxINT32_CLASS), std::invalid_argument) << "no sparse int32";
}

// What each maker builds: the dimensions a host completes, the data it
// holds, the conversions it makes and the requests it refuses.
template <typename T>
T storedFirst(const simhost::ArrayPtr& array) {
    T value;
    std::memcpy(&value, array->realBytes.data(), sizeof value);
    return value;
}

TEST(HostArrays, MakersBuildWhatTheyName) {
    const struct {
        const char* intent;
        std::vector<size_t> dims;
        size_t m;
        size_t n;
    } dims[] = {
        {"no dimensions: 0-by-0", {}, 0, 0},
        {"one dimension: a column", {3}, 3, 1},
        {"one dimension of none: 0-by-1", {0}, 0, 1},
        {"two as given", {2, 3}, 2, 3},
    };
    for (const auto& d : dims) {
        const simhost::ArrayPtr array = simhost::makeArray(mxDOUBLE_CLASS, d.dims);
        EXPECT_EQ(mxGetM(array.get()), d.m) << d.intent;
        EXPECT_EQ(mxGetN(array.get()), d.n) << d.intent;
        EXPECT_TRUE(array->higherDims.empty()) << d.intent << ": a matrix holds its two dimensions itself";
    }

    const simhost::ArrayPtr complexArray = simhost::makeArray(mxINT16_CLASS, {2, 1}, true);
    EXPECT_EQ(complexArray->imagBytes, std::vector<unsigned char>(4, 0)) << "imaginary parts zero-filled, one each";
    EXPECT_TRUE(simhost::makeArray(mxINT16_CLASS, {2, 1})->imagBytes.empty()) << "a real array has no imaginary part";
    const simhost::ArrayPtr complexScalar = simhost::makeComplexDouble(1.0, -2.5);
    double imag = 0;
    std::memcpy(&imag, complexScalar->imagBytes.data(), sizeof imag);
    EXPECT_EQ(imag, -2.5) << "the imaginary part as given";

    EXPECT_EQ(mxGetN(simhost::makeEmptyDouble(0, 3).get()), 3u) << "0-by-3";
    EXPECT_EQ(mxGetM(simhost::makeEmptyDouble(2, 0).get()), 2u) << "2-by-0";
    EXPECT_THROW(simhost::makeEmptyDouble(2, 3), std::invalid_argument) << "2-by-3 is not empty";
    EXPECT_THROW(simhost::makeDoubleMatrix(2, 2, {1, 2, 3}), std::invalid_argument) << "three values for four";

    const simhost::ArrayPtr int32s = simhost::makeInt32Row({7, -2});
    EXPECT_EQ(mxGetClassID(int32s.get()), mxINT32_CLASS);
    EXPECT_FALSE(mxIsComplex(int32s.get()));
    EXPECT_EQ(simhost::realData<int32_t>(int32s.get())[1], -2);

    const simhost::ArrayPtr text = simhost::makeString("AB\xe9");
    EXPECT_EQ(
        std::vector<uint16_t>(simhost::realData<uint16_t>(text.get()), simhost::realData<uint16_t>(text.get()) + 3),
        (std::vector<uint16_t>{65, 66, 233}))
        << "one 16-bit character per byte, each byte Latin-1 (0xe9 is 233, not negative)";

    EXPECT_EQ(simhost::makeLogical(false)->realBytes, std::vector<unsigned char>{0});
    EXPECT_EQ(simhost::makeLogical(true)->realBytes, std::vector<unsigned char>{1});
}

// A host converts a double to each class by rounding to nearest and
// saturating, NaN to 0; to logical by "not zero".
TEST(HostArrays, NumericScalarsConvertAsAHostConverts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* intent;
        mxClassID classId;
        double value;
        double scalar;  // mxGetScalar
    } cases[] = {
        {"double as given", mxDOUBLE_CLASS, 2.5, 2.5},
        {"logical of 0 is false", mxLOGICAL_CLASS, 0.0, 0},
        {"logical of a fraction is true", mxLOGICAL_CLASS, -0.5, 1},
        {"logical of NaN is true: not zero", mxLOGICAL_CLASS, nan, 1},
        {"char rounds", mxCHAR_CLASS, 65.4, 65},
        {"char saturates", mxCHAR_CLASS, 70000, 65535},
        {"int16 rounds half away from zero", mxINT16_CLASS, -300.5, -301},
        {"int16 saturates low", mxINT16_CLASS, -40000, -32768},
        {"uint16 highest", mxUINT16_CLASS, 65535.4, 65535},
        {"uint32 beyond int32", mxUINT32_CLASS, 4e9, 4e9},
        {"uint64 small", mxUINT64_CLASS, 7, 7},
        {"int8 of NaN is 0", mxINT8_CLASS, nan, 0},
        {"int32 of NaN is 0", mxINT32_CLASS, nan, 0},
        {"uint64 of NaN is 0", mxUINT64_CLASS, nan, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mxGetScalar(simhost::makeNumericScalar(c.classId, c.value).get()), c.scalar) << c.intent;
    }
    // At the ends of the 64-bit classes, where a double cannot hold the
    // highest value: the stored integer itself.
    EXPECT_EQ(storedFirst<int64_t>(simhost::makeNumericScalar(mxINT64_CLASS, 0x1p63)), INT64_MAX)
        << "2^63 saturates to the highest int64";
    EXPECT_EQ(storedFirst<int64_t>(simhost::makeNumericScalar(mxINT64_CLASS, -0x1p63)), INT64_MIN);
    EXPECT_EQ(storedFirst<uint64_t>(simhost::makeNumericScalar(mxUINT64_CLASS, 0x1p64)), UINT64_MAX)
        << "2^64 saturates to the highest uint64";
    EXPECT_EQ(storedFirst<int64_t>(simhost::makeNumericScalar(mxINT64_CLASS, nan)), 0);
    EXPECT_THROW(simhost::makeNumericScalar(mxCELL_CLASS, 1), std::invalid_argument) << "a class without element data";
}

// Arrays built by hand, as a test may: never read past their bytes.
TEST(HostArrays, AHandBuiltArrayIsReadNoFurtherThanItsBytes) {
    simhost::ArrayPtr shortDouble(new mxArray);
    shortDouble->realBytes.assign(4, 0xff);  // half a double
    EXPECT_EQ(mxGetScalar(shortDouble.get()), 0.0) << "fewer bytes than one element read as 0";
    simhost::ArrayPtr cell(new mxArray);
    cell->classId = mxCELL_CLASS;
    cell->realBytes.assign(8, 0xff);
    EXPECT_EQ(mxGetScalar(cell.get()), 0.0) << "a class without element data reads as 0, whatever it holds";

    simhost::ArrayPtr forged = simhost::makeSparse(2, 2, {{0, 0, 1.0}});
    forged->forgeNullIndex = true;
    EXPECT_EQ(mxGetIr(forged.get()), nullptr) << "forged: no row index";
    EXPECT_EQ(mxGetJc(forged.get()), nullptr) << "forged: no column index";
}

// Element counts multiply every dimension. A count no size_t holds is
// refused when data would be made for it, and answered as the largest
// size_t by the host functions, which never throw into a module.
TEST(HostArrays, CountsThatOverflowAreRefusedOrSaturated) {
    const size_t max = std::numeric_limits<size_t>::max();
    EXPECT_EQ(mxGetNumberOfElements(simhost::makeSparse(max / 2, 2, {}).get()), max - 1)
        << "the largest even count fits exactly";
    EXPECT_EQ(mxGetNumberOfElements(simhost::makeSparse(max / 2 + 1, 2, {}).get()), max) << "one row more saturates";
    mxArray highDims;
    highDims.rows = 1;
    highDims.columns = 2;
    highDims.higherDims = {max / 2};
    EXPECT_EQ(mxGetN(&highDims), max - 1) << "N: every dimension after the first";
    EXPECT_EQ(mxGetNumberOfElements(&highDims), max - 1);
    highDims.higherDims = {max / 2 + 1};
    EXPECT_EQ(mxGetN(&highDims), max) << "a third dimension that overflows saturates";
    EXPECT_EQ(mxGetNumberOfElements(&highDims), max);

    EXPECT_THROW(simhost::makeArray(mxDOUBLE_CLASS, {max / 2 + 1, 2}), std::length_error)
        << "dimensions whose product overflows";
    EXPECT_THROW(simhost::makeArray(mxUINT8_CLASS, {2, 2, max / 4 + 1}), std::length_error)
        << "a higher dimension that makes the product overflow";
    EXPECT_THROW(simhost::makeArray(mxDOUBLE_CLASS, {max / sizeof(double) + 1}), std::length_error)
        << "elements whose bytes overflow";
}

// Sparse storage refuses entries out of place: each within the array, each
// after the one before in storage order (by column, then row), none twice.
TEST(HostArrays, SparseEntriesMustBeInStorageOrder) {
    const struct {
        const char* intent;
        std::vector<simhost::SparseEntry> entries;
    } refused[] = {
        {"a row beyond the array", {{2, 0, 1.0}}},
        {"a column beyond the array", {{0, 2, 1.0}}},
        {"a later column first, though its row is lower", {{0, 1, 1.0}, {1, 0, 1.0}}},
        {"rows out of order within a column", {{1, 0, 1.0}, {0, 0, 1.0}}},
        {"the same element twice", {{1, 1, 1.0}, {1, 1, 2.0}}},
    };
    for (const auto& r : refused) {
        EXPECT_THROW(simhost::makeSparse(2, 2, r.entries), std::invalid_argument) << r.intent;
    }
    EXPECT_THROW(simhost::makeSparse(1, 1, {}, mxLOGICAL_CLASS, true), std::invalid_argument) << "complex logical";

    const simhost::ArrayPtr array = simhost::makeSparse(3, 4, {{0, 0, 1.0}, {2, 0, 2.0, -1.0}, {1, 2, 3.0, 4.0}},
                                                        mxDOUBLE_CLASS, true);
    EXPECT_TRUE(mxIsComplex(array.get()));
    EXPECT_EQ(std::vector<mwIndex>(mxGetJc(array.get()), mxGetJc(array.get()) + 5),
              (std::vector<mwIndex>{0, 2, 2, 3, 3}))
        << "column offsets: two in column 0, none in 1, one in 2, none in 3";
    EXPECT_EQ(array->ir.capacity(), 3u) << "one row per stored value, exactly";
    std::vector<double> imag(3);
    ASSERT_EQ(array->imagBytes.size(), 3 * sizeof(double)) << "one imaginary part per stored value";
    std::memcpy(imag.data(), array->imagBytes.data(), array->imagBytes.size());
    EXPECT_EQ(imag, (std::vector<double>{0.0, -1.0, 4.0})) << "each stored value's imaginary part";
    EXPECT_TRUE(simhost::makeSparse(2, 1, {{0, 0, 1.0, 5.0}})->imagBytes.empty()) << "a real one keeps none";

    const simhost::ArrayPtr logical = simhost::makeSparse(2, 1, {{0, 0, 0.0}, {1, 0, -3.0}}, mxLOGICAL_CLASS);
    EXPECT_EQ(logical->realBytes, (std::vector<unsigned char>{0, 1})) << "a stored 0 is false, anything else true";
}

// A real host's library crashes on a null array handle; ours stops the
// process with the function's name, so a module that hands one on fails its
// test instead of reading an answer no host gives.
TEST(HostArraysDeathTest, ANullHandleStopsTheProcessNamingTheFunction) {
    struct Function {
        const char* name;
        void (*call)();
    };
    const Function functions[] = {
        {"mxGetPr", [] { static_cast<void>(mxGetPr(nullptr)); }},
        {"mxGetData", [] { static_cast<void>(mxGetData(nullptr)); }},
        {"mxGetScalar", [] { static_cast<void>(mxGetScalar(nullptr)); }},
        {"mxGetNumberOfElements", [] { static_cast<void>(mxGetNumberOfElements(nullptr)); }},
        {"mxGetM", [] { static_cast<void>(mxGetM(nullptr)); }},
        {"mxGetN", [] { static_cast<void>(mxGetN(nullptr)); }},
        {"mxIsComplex", [] { static_cast<void>(mxIsComplex(nullptr)); }},
        {"mxIsNumeric", [] { static_cast<void>(mxIsNumeric(nullptr)); }},
        {"mxIsSparse", [] { static_cast<void>(mxIsSparse(nullptr)); }},
        {"mxGetIr", [] { static_cast<void>(mxGetIr(nullptr)); }},
        {"mxGetJc", [] { static_cast<void>(mxGetJc(nullptr)); }},
        {"mxGetClassID", [] { static_cast<void>(mxGetClassID(nullptr)); }},
    };
    for (const Function& f : functions) {
        EXPECT_ABORTS(f.call(), std::string("^") + f.name + ": null array handle") << f.name;
    }
}

#if defined(HOST_TEST_ADDRESS_SANITIZER)
// The call arena's red zones and released blocks are poisoned.
void entryAllocatingFive(int, mxArray*[], int, const mxArray*[]) {
    gCallocs.push_back(static_cast<unsigned char*>(mxCalloc(5, 1)));
}

TEST(CallMemoryDeathTest, AReadOnePastAnMxCallocBlockIsCaught) {
    gCallocs.clear();
    simhost::callMexFunction(entryAllocatingFive, 0, nullptr, 0, nullptr);
    // Volatile, because the value read is thrown away and the compiler could otherwise drop the
    // read that has to be caught.
    const volatile unsigned char* block = gCallocs[0];
    // The read happens in the child process, so this process carries on with the block unharmed.
    EXPECT_DEATH(
        {
            const volatile unsigned char past = block[5];
            static_cast<void>(past);
        },
        "use-after-poison")
        << "byte 5 of a five-byte block lies in the red zone behind it";
    // Starts a new entry call, after which even byte 0, which belonged to the block until now,
    // must count as poisoned.
    simhost::callMexFunction(entryReturningNormally, 0, nullptr, 0, nullptr);
    EXPECT_DEATH(
        {
            const volatile unsigned char old = block[0];
            static_cast<void>(old);
        },
        "use-after-poison")
        << "the block was released when the next call started";
}

TEST(HostArraysDeathTest, AReadOnePastAnArraysDataIsCaught) {
    const simhost::ArrayPtr array = simhost::makeDoubleRow({1.0, 2.0});
    const volatile double* data = mxGetPr(array.get());
    // The two doubles take 16 bytes and element 2 would begin at byte 16. The expected report
    // depends on the allocation ending there, which DataIsAllocatedAtItsExactSize checks in every
    // build.
    EXPECT_DEATH(
        {
            const volatile double past = data[2];
            static_cast<void>(past);
        },
        "heap-buffer-overflow")
        << "element 2 of a two-element array lies in the sanitizer's red zone";
}
#endif

// ---------------------------------------------------------------------------
// Data-type registry

TEST(DataTypeRegistry, BuiltInTypesHaveTheHostsIdsAndSizes) {
    const simhost::DataTypeRegistry registry;
    // The ids run from 0 to 8 without a gap, which is why the first type a module registers gets
    // 9.
    const struct {
        const char* name;
        int32_t id;
        int32_t size;
    } builtIns[] = {{"double", 0, 8}, {"single", 1, 4}, {"int8", 2, 1},   {"uint8", 3, 1},  {"int16", 4, 2},
                    {"uint16", 5, 2}, {"int32", 6, 4},  {"uint32", 7, 4}, {"boolean", 8, 1}};
    for (const auto& b : builtIns) {
        EXPECT_EQ(registry.idOf(b.name), b.id) << b.name;
        // Asserted because the entry is dereferenced in the next two checks.
        ASSERT_NE(registry.find(b.id), nullptr) << b.name;
        EXPECT_EQ(registry.find(b.id)->size, b.size) << b.name;
        EXPECT_TRUE(registry.find(b.id)->builtIn) << b.name;
    }
    EXPECT_EQ(registry.idOf("CAN_MESSAGE_STANDARD"), INVALID_DTYPE_ID) << "unknown names answer INVALID_DTYPE_ID";
}

TEST(DataTypeRegistry, CallsThroughARecordAreAnsweredAndRecorded) {
    simhost::DataTypeRegistry registry;
    // A name for which registration must fail although it is neither a duplicate nor built in.
    registry.behaviour.refuseNames = {"REFUSED"};
    SFcnRecord record{};
    // Puts the registry's functions into the record together with the argument they need. The
    // calls below go through the record, as a module makes them.
    registry.attach(record);
    ASSERT_EQ(record.dataTypeArg, &registry);
    // Passed first in every call: it is how a plain function pointer finds its registry.
    void* arg = record.dataTypeArg;

    EXPECT_EQ(record.registerDataTypeFcn(arg, "CAN_MESSAGE_STANDARD"), 9) << "the first registered type gets id 9";
    EXPECT_EQ(record.registerDataTypeFcn(arg, "CAN_MESSAGE_EXTENDED"), 10) << "the next one id 10";
    EXPECT_EQ(record.registerDataTypeFcn(arg, "CAN_MESSAGE_STANDARD"), INVALID_DTYPE_ID) << "duplicates are refused";
    EXPECT_EQ(record.registerDataTypeFcn(arg, "int32"), INVALID_DTYPE_ID) << "so are built-in names";
    EXPECT_EQ(record.registerDataTypeFcn(arg, "REFUSED"), INVALID_DTYPE_ID) << "a name the behaviour refuses";
    // Asks the registry directly instead of through the record, so this question does not appear
    // among the recorded calls.
    EXPECT_EQ(registry.idOf("REFUSED"), INVALID_DTYPE_ID) << "a refused name is not registered";
    EXPECT_EQ(record.getDataTypeIdFcn(arg, "CAN_MESSAGE_EXTENDED"), 10);
    EXPECT_EQ(record.getDataTypeIdFcn(arg, "NOT_THERE"), INVALID_DTYPE_ID);
    EXPECT_EQ(record.setDataTypeSizeFcn(arg, 9, 20), 1);

    using K = simhost::DataTypeRegistry::CallKind;
    // The eight calls above in the order they were made, with the answer each got. A size call
    // names its type by id, so its name stays empty.
    const struct {
        K kind;
        const char* name;
        int32_t id;
    } expected[] = {
        {K::Register, "CAN_MESSAGE_STANDARD", 9},
        {K::Register, "CAN_MESSAGE_EXTENDED", 10},
        {K::Register, "CAN_MESSAGE_STANDARD", INVALID_DTYPE_ID},
        {K::Register, "int32", INVALID_DTYPE_ID},
        {K::Register, "REFUSED", INVALID_DTYPE_ID},
        {K::Lookup, "CAN_MESSAGE_EXTENDED", 10},
        {K::Lookup, "NOT_THERE", INVALID_DTYPE_ID},
        {K::SetSize, "", 9},
    };
    // Asserted because both lists are indexed side by side next.
    ASSERT_EQ(registry.calls().size(), std::size(expected)) << "every call through the record is recorded";
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(registry.calls()[i].kind, expected[i].kind) << "call " << i;
        EXPECT_EQ(registry.calls()[i].name, expected[i].name) << "call " << i;
        EXPECT_EQ(registry.calls()[i].id, expected[i].id) << "call " << i << ": the answer";
    }
    // Index 7 is the setDataTypeSizeFcn call, the last of the eight.
    EXPECT_EQ(registry.calls()[7].size, 20);
    EXPECT_EQ(registry.find(9)->size, 20);

    // Set after attach and still obeyed, so the behaviour is looked up at each registration and
    // not copied into the record.
    registry.behaviour.refuseAllRegistrations = true;
    EXPECT_EQ(record.registerDataTypeFcn(arg, "NEW_TYPE"), INVALID_DTYPE_ID) << "a registry refusing everything";
}

// A zero value is copied as far as the type's size, or 20 bytes before any
// size is set; the bytes below end at a guard page, so one more would fault.
TEST(DataTypeRegistry, ZeroValueIsCopiedAsFarAsTheTypesSize) {
    GuardedBytes bytes;
    ASSERT_TRUE(bytes.ok());
    unsigned char pattern[20];
    // The values 1 to 20 are all different and none is 0, so a missed, shifted or zeroed byte
    // shows in the comparison.
    for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = static_cast<unsigned char>(i + 1);

    simhost::DataTypeRegistry registry;
    SFcnRecord record{};
    registry.attach(record);
    const int32_t sized = record.registerDataTypeFcn(record.dataTypeArg, "SIZED");
    const int32_t unsized = record.registerDataTypeFcn(record.dataTypeArg, "UNSIZED");
    // Only the first type gets a size; the second is left without one to reach the 20-byte case.
    record.setDataTypeSizeFcn(record.dataTypeArg, sized, 6);

    EXPECT_EQ(record.setDataTypeZeroFcn(record.dataTypeArg, sized, bytes.place(pattern, 6)), 1);
    EXPECT_EQ(registry.find(sized)->zero, std::vector<unsigned char>(pattern, pattern + 6)) << "the type's 6 bytes";
    // This overwrites the six bytes placed before, whose copy in the registry has been checked
    // already.
    EXPECT_EQ(record.setDataTypeZeroFcn(record.dataTypeArg, unsized, bytes.place(pattern, 20)), 1);
    EXPECT_EQ(registry.find(unsized)->zero, std::vector<unsigned char>(pattern, pattern + 20))
        << "20 bytes while the type has no size";
    EXPECT_EQ(registry.calls().back().zero.size(), 20u) << "the call records the bytes handed in";
    // No type has id 99: two were registered, after the nine built-in ones.
    EXPECT_EQ(record.setDataTypeZeroFcn(record.dataTypeArg, 99, pattern), 0) << "an unknown id is refused";
    EXPECT_TRUE(registry.calls().back().zero.empty()) << "and nothing is read for it";
}

// Each function withheld alone, and all of them: a withheld one is null in
// the record, the others are there; a block that detaches its registry
// leaves no function and no argument behind.
TEST(DataTypeRegistry, WithheldFunctionsAreNullInTheRecord) {
    using Behaviour = simhost::DataTypeRegistry::Behaviour;
    const struct {
        const char* intent;
        bool Behaviour::*absent;
    } cases[] = {
        {"no look-up", &Behaviour::hasLookup},
        {"no registration", &Behaviour::hasRegister},
        {"no size", &Behaviour::hasSetSize},
        {"no zero value", &Behaviour::hasSetZero},
        {"all there", nullptr},
    };
    for (const auto& c : cases) {
        simhost::DataTypeRegistry registry;
        if (c.absent != nullptr) registry.behaviour.*c.absent = false;
        SFcnRecord record{};
        registry.attach(record);
        EXPECT_EQ(record.dataTypeArg, &registry) << c.intent;
        EXPECT_EQ(record.getDataTypeIdFcn != nullptr, registry.behaviour.hasLookup) << c.intent;
        EXPECT_EQ(record.registerDataTypeFcn != nullptr, registry.behaviour.hasRegister) << c.intent;
        EXPECT_EQ(record.setDataTypeSizeFcn != nullptr, registry.behaviour.hasSetSize) << c.intent;
        EXPECT_EQ(record.setDataTypeZeroFcn != nullptr, registry.behaviour.hasSetZero) << c.intent;
    }

    simhost::DataTypeRegistry registry;
    simhost::HostBlock block("m", &registry);
    block.attachRegistry(nullptr);
    const SFcnRecord& r = block.record;
    EXPECT_EQ(r.dataTypeArg, nullptr) << "detached: no argument";
    EXPECT_EQ(r.getDataTypeIdFcn, nullptr);
    EXPECT_EQ(r.registerDataTypeFcn, nullptr);
    EXPECT_EQ(r.setDataTypeSizeFcn, nullptr);
    EXPECT_EQ(r.setDataTypeZeroFcn, nullptr);
}

// The registry's answers at the edges of what it holds: the built-in types'
// zero values, ids just outside the registered ones, sizes of none and less,
// null names and null values.
TEST(DataTypeRegistry, AnswersAtTheEdgesOfWhatItHolds) {
    simhost::DataTypeRegistry registry;
    for (int32_t id = 0; id <= 8; ++id) {
        const auto* type = registry.find(id);
        ASSERT_NE(type, nullptr) << id;
        EXPECT_EQ(type->zero, std::vector<unsigned char>(static_cast<size_t>(type->size), 0))
            << type->name << ": a built-in type's zero value is its size in zero bytes";
    }
    EXPECT_EQ(registry.add("SIZED", 6), 9) << "host-side registration takes the next id";
    EXPECT_EQ(registry.find(9)->size, 6) << "and keeps the size given";
    EXPECT_EQ(registry.add("", 1), INVALID_DTYPE_ID) << "an empty name";
    EXPECT_EQ(registry.add("SIZED", 1), INVALID_DTYPE_ID) << "a name registered already";
    EXPECT_EQ(registry.add("NEGATIVE", -1), INVALID_DTYPE_ID) << "a negative size";
    EXPECT_EQ(registry.find(-1), nullptr) << "below the first id";
    EXPECT_EQ(registry.find(10), nullptr) << "one past the last registered id";
    EXPECT_EQ(registry.find("SIZED"), registry.find(9));

    SFcnRecord record{};
    registry.attach(record);
    void* arg = record.dataTypeArg;
    EXPECT_EQ(record.getDataTypeIdFcn(arg, nullptr), INVALID_DTYPE_ID) << "a null name is no type";
    EXPECT_EQ(record.registerDataTypeFcn(arg, nullptr), INVALID_DTYPE_ID) << "and cannot be registered";
    ASSERT_EQ(registry.calls().size(), 2u) << "both calls recorded";
    EXPECT_EQ(registry.calls()[0].name, "") << "a null name recorded as empty";
    EXPECT_EQ(registry.calls()[0].kind, simhost::DataTypeRegistry::CallKind::Lookup);
    EXPECT_EQ(registry.calls()[1].kind, simhost::DataTypeRegistry::CallKind::Register);

    const struct {
        const char* intent;
        int32_t id;
        int32_t size;
        int answer;
    } sizes[] = {
        {"below the first id", -1, 4, 0},
        {"one past the last id", 10, 4, 0},
        {"a built-in type's size is fixed", 6, 8, 0},
        {"a negative size", 9, -1, 0},
        {"no size is a size", 9, 0, 1},
        {"the last registered id", 9, 20, 1},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(record.setDataTypeSizeFcn(arg, c.id, c.size), c.answer) << c.intent;
        EXPECT_EQ(registry.calls().back().kind, simhost::DataTypeRegistry::CallKind::SetSize) << c.intent;
        EXPECT_EQ(registry.calls().back().size, c.size) << c.intent << ": the size asked for is recorded";
    }
    EXPECT_EQ(registry.find(6)->size, 4) << "int32 still four bytes";
    EXPECT_EQ(registry.find(9)->size, 20);
    EXPECT_EQ(registry.calls()[0].size, 0) << "a look-up records no size";

    GuardedBytes bytes;
    ASSERT_TRUE(bytes.ok());
    const unsigned char one[] = {0x5a};
    const int32_t single = registry.add("ONE_BYTE", 1);
    EXPECT_EQ(record.setDataTypeZeroFcn(arg, single, bytes.place(one, 1)), 1);
    EXPECT_EQ(registry.find(single)->zero, std::vector<unsigned char>{0x5a}) << "a one-byte type: one byte read";
    const int32_t zero32 = 0;
    EXPECT_EQ(record.setDataTypeZeroFcn(arg, 6, &zero32), 0) << "a built-in type's zero value is fixed";
    EXPECT_EQ(registry.find(6)->zero, std::vector<unsigned char>(4, 0));
    EXPECT_EQ(record.setDataTypeZeroFcn(arg, single + 1, one), 0) << "one past the last id";
    EXPECT_EQ(record.setDataTypeZeroFcn(arg, single, nullptr), 0) << "a null value";
    EXPECT_TRUE(registry.calls().back().zero.empty()) << "nothing read for it";
    EXPECT_EQ(registry.calls().back().kind, simhost::DataTypeRegistry::CallKind::SetZero);
    EXPECT_EQ(registry.calls().back().size, 0) << "a zero value's call records no size";
}

// ---------------------------------------------------------------------------
// Host block

TEST(HostBlock, RecordIsFilledAsAHostFillsIt) {
    // The registry and the code-generation record are declared before the block, so they are
    // destroyed after it. The block's record keeps plain pointers to both.
    simhost::DataTypeRegistry registry;
    CodeGenRecord codegen;
    simhost::HostBlock block("halvern_block_zeta", &registry, &codegen);
    // A reference, not a copy, so the checks further down see what setParams and the attach calls
    // change.
    const SFcnRecord& r = block.record;
    EXPECT_STREQ(r.modelName, "halvern_block_zeta");
    EXPECT_NE(r.path, nullptr);
    // The record points at itself, so this pointer holds only as long as the block stays where it
    // was built.
    EXPECT_EQ(r.rootRecord, &r);
    EXPECT_EQ(r.dlgParamAttribs, block.paramAttribs.get());
    EXPECT_EQ(r.methods2, block.methods2.get());
    EXPECT_EQ(r.modelInfo, &block.modelInfo);
    EXPECT_EQ(block.modelInfo.simMode, 0);
    EXPECT_EQ(r.sampleTimes, block.sampleTimes.get());
    EXPECT_EQ(r.offsetTimes, block.offsetTimes.get());
    EXPECT_EQ(r.dataTypeArg, &registry);
    EXPECT_EQ(block.modelInfo.writeRTWFcnArg, &codegen);
    EXPECT_EQ(block.errorStatus(), "");

    std::vector<simhost::ArrayPtr> params;
    params.push_back(simhost::makeDouble(1));
    params.push_back(simhost::makeDouble(2));
    // Taken before the vector is moved away. Moving hands over the owning pointers but leaves the
    // arrays at their addresses, so the comparison below still holds.
    const mxArray* second = params[1].get();
    block.setParams(std::move(params));
    EXPECT_EQ(r.dlgParamCount, 2);
    EXPECT_EQ(r.dlgParams[1], second) << "the host's own arrays, in order";

    // Attaching null takes the functions out again, so a block can be turned into one whose host
    // offers neither registry nor code generation.
    block.attachRegistry(nullptr);
    block.attachCodeGen(nullptr);
    EXPECT_EQ(r.getDataTypeIdFcn, nullptr);
    EXPECT_EQ(block.modelInfo.writeRTWStrFcn, nullptr);
}

TEST(HostBlock, PortCountFunctionsCreateZeroFilledPortsOrRefuse) {
    simhost::HostBlock block("m", nullptr);
    SFcnRecord& r = block.record;
    EXPECT_EQ(r.getDataTypeIdFcn, nullptr) << "no registry, no registry functions";

    // The module's side of the call: the function and its first argument both come from the
    // record. It is asserted because port 1 is read next.
    ASSERT_EQ(r.setNumInputPortsFcn(r.setNumInputPortsArg, 2), 1);
    EXPECT_EQ(r.sizes.numInputPorts, 2);
    // The record points into the block's own vector, so a later count call can make a pointer to
    // an old port stale.
    ASSERT_EQ(r.inputPorts, block.inputPorts.data());
    EXPECT_EQ(r.inputPorts[1].connected, 1) << "ports are connected by default";
    EXPECT_EQ(r.inputPorts[1].dataTypeId, 0) << "zero-filled";

    EXPECT_EQ(r.setNumInputPortsFcn(r.setNumInputPortsArg, -1), 0) << "a negative count is refused";
    EXPECT_EQ(r.sizes.numInputPorts, 2) << "and changes nothing";
    block.refusePortCounts = true;
    EXPECT_EQ(r.setNumOutputPortsFcn(r.setNumOutputPortsArg, 1), 0) << "a host refusing port counts";
    // The refused call was the first one for outputs, so no array has been created.
    EXPECT_EQ(r.outputPorts, nullptr);
    block.refusePortCounts = false;

    // Read when ports are created, so it takes effect with the next count call.
    block.inputConnected = false;
    ASSERT_EQ(r.setNumInputPortsFcn(r.setNumInputPortsArg, 1), 1);
    EXPECT_EQ(r.inputPorts[0].connected, 0) << "an unconnected input";
    // Zero is a valid count and is answered with 1, unlike the -1 above.
    ASSERT_EQ(r.setNumInputPortsFcn(r.setNumInputPortsArg, 0), 1);
    EXPECT_EQ(r.inputPorts, nullptr) << "no ports, no array";
    EXPECT_EQ(r.sizes.numInputPorts, 0);

    // The record holds just the pointer, so the text has to outlive the call that set it; a string
    // literal does.
    r.errorStatus = "failed";
    EXPECT_EQ(block.errorStatus(), "failed");
    block.clearErrorStatus();
    EXPECT_EQ(block.errorStatus(), "");
}

TEST(HostBlock, OutputPortsAndWritersAsTheHostSetsThem) {
    CodeGenRecord first;
    CodeGenRecord second;
    simhost::HostBlock block("m", nullptr, &first);
    SFcnRecord& r = block.record;
    ASSERT_EQ(r.setNumOutputPortsFcn(r.setNumOutputPortsArg, 2), 1);
    EXPECT_EQ(r.sizes.numOutputPorts, 2);
    EXPECT_EQ(r.outputPorts, block.outputPorts.data()) << "the record points at the host's ports";
    EXPECT_EQ(block.outputPorts.size(), 2u);
    ASSERT_EQ(r.setNumOutputPortsFcn(r.setNumOutputPortsArg, 1), 1) << "one port";
    EXPECT_EQ(r.outputPorts, block.outputPorts.data()) << "one port is a port too";
    EXPECT_EQ(r.setNumOutputPortsFcn(r.setNumOutputPortsArg, -1), 0) << "a negative count is refused";
    EXPECT_EQ(r.sizes.numOutputPorts, 1) << "and changes nothing";
    ASSERT_EQ(r.setNumOutputPortsFcn(r.setNumOutputPortsArg, 0), 1);
    EXPECT_EQ(r.outputPorts, nullptr) << "no ports, no array";

    EXPECT_EQ(block.modelInfo.writeRTWFcnArg, &first);
    block.attachCodeGen(&second);
    EXPECT_EQ(block.modelInfo.writeRTWFcnArg, &second) << "a record attached later takes the writers";
    // The writers as the record lends them (an address taken here, across a
    // DLL's boundary, would be the import's, not the function's).
    SFcnModelInfo lent{};
    second.attach(lent);
    EXPECT_EQ(block.modelInfo.writeRTWStrFcn, lent.writeRTWStrFcn);
    EXPECT_EQ(block.modelInfo.writeRTWNameValuePairFcn, lent.writeRTWNameValuePairFcn);
    EXPECT_NE(block.modelInfo.writeRTWStrFcn, nullptr);
    EXPECT_NE(block.modelInfo.writeRTWNameValuePairFcn, nullptr);
    block.attachCodeGen(nullptr);
    EXPECT_EQ(block.modelInfo.writeRTWStrFcn, nullptr) << "detached: no writers and no argument";
    EXPECT_EQ(block.modelInfo.writeRTWNameValuePairFcn, nullptr);
    EXPECT_EQ(block.modelInfo.writeRTWFcnArg, nullptr);
}

// The host's three calls as the module receives them, seen by a stand-in
// entry point.
struct SeenCall {
    int nlhs = 0;
    int nrhs = 0;
    std::vector<const mxArray*> prhs;
    std::vector<double> prhsScalars;  // each argument's value, -1 when it is not one element
    double recordAddress = -1;        // the first of two elements in prhs[1]
    mxArray* plhs1 = nullptr;         // read only when nlhs < 0
};
SeenCall gSeen;
bool gEntryLeavesAnOutput = false;

void seeingEntry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    gSeen = SeenCall{nlhs, nrhs, std::vector<const mxArray*>(prhs, prhs + nrhs), {}, -1, nullptr};
    for (int i = 0; i < nrhs; ++i) {
        const bool scalar = prhs[i] != nullptr && mxGetNumberOfElements(prhs[i]) == 1;
        gSeen.prhsScalars.push_back(scalar ? mxGetScalar(prhs[i]) : -1.0);
    }
    if (nrhs > 1 && mxGetNumberOfElements(prhs[1]) == 2) gSeen.recordAddress = mxGetPr(prhs[1])[0];
    if (nlhs < 0) gSeen.plhs1 = plhs[1];  // a slot the host must have
    if (gEntryLeavesAnOutput) {
        plhs[0] = simhost::makeDouble(1).release();
        if (nlhs >= 2) plhs[1] = simhost::makeDouble(2).release();
    }
}

TEST(HostCalls, EachCallHandsTheModuleWhatAHostHands) {
    simhost::HostBlock block("m", nullptr);
    std::vector<simhost::ArrayPtr> params;
    params.push_back(simhost::makeDouble(11));
    params.push_back(simhost::makeDouble(12));
    block.setParams(std::move(params));

    gEntryLeavesAnOutput = false;
    simhost::registerBlock(seeingEntry, block);
    EXPECT_EQ(gSeen.nlhs, 1) << "registration: one output, the sizes";
    ASSERT_EQ(gSeen.nrhs, 6) << "t, the record, u, the flag and the two parameters";
    EXPECT_EQ(gSeen.prhsScalars[3], 0.0) << "flag 0";
    EXPECT_EQ(gSeen.recordAddress, static_cast<double>(reinterpret_cast<uintptr_t>(&block.record)))
        << "the record's address in the second argument";
    EXPECT_EQ(gSeen.prhs[4], block.param(0)) << "the block's own parameters, in order";
    EXPECT_EQ(gSeen.prhs[5], block.param(1));

    gSeen = SeenCall{};
    simhost::dispatchFlag(seeingEntry, block, 3);
    EXPECT_EQ(gSeen.nlhs, -1) << "a dispatched call";
    EXPECT_EQ(gSeen.plhs1, reinterpret_cast<mxArray*>(&block.record)) << "plhs[1] is the record";
    ASSERT_EQ(gSeen.nrhs, 4);
    EXPECT_EQ(gSeen.prhsScalars[3], 3.0) << "the flag";
    // A module that leaves an array there anyway: the host destroys it (the
    // sanitized build's leak check fails a host that keeps it).
    gEntryLeavesAnOutput = true;
    simhost::dispatchFlag(seeingEntry, block, 3);
    gEntryLeavesAnOutput = false;

    const simhost::ArrayPtr empty = simhost::makeEmptyDouble();
    const simhost::ArrayPtr flag = simhost::makeDouble(0);
    const std::vector<const mxArray*> rhs = {empty.get(), empty.get(), empty.get(), flag.get()};
    gSeen = SeenCall{};
    gSeen.plhs1 = reinterpret_cast<mxArray*>(&gSeen);  // overwritten by what the host passes
    simhost::commandLineCall(seeingEntry, -1, rhs);
    EXPECT_EQ(gSeen.nlhs, -1);
    EXPECT_EQ(gSeen.plhs1, nullptr) << "a negative nlhs gets a second output slot, null";
    gEntryLeavesAnOutput = true;
    const simhost::RegistrationResult result = simhost::commandLineCall(seeingEntry, 2, rhs);
    gEntryLeavesAnOutput = false;
    EXPECT_EQ(gSeen.nlhs, 2);
    ASSERT_NE(result.sizes, nullptr) << "what the module returned in plhs[0] is kept, the rest destroyed (the "
                                        "sanitized build's leak check fails a host that keeps them)";
    EXPECT_EQ(mxGetScalar(result.sizes.get()), 1.0);
}

// ---------------------------------------------------------------------------
// Loading

TEST(LoadedModule, ReportsTheLoadersMessage) {
    std::string error;
    EXPECT_EQ(simhost::LoadedModule::open("/nonexistent/dir/missing.mex", error), nullptr);
    EXPECT_NE(error.find("missing.mex"), std::string::npos) << "the loader's text names the file: " << error;

    // The C library is a loadable file without an entry point.
    const std::string cLibrary = testplatform::cLibraryPath();
    ASSERT_FALSE(cLibrary.empty()) << "the C library's file";
    error.clear();
    EXPECT_EQ(simhost::LoadedModule::open(cLibrary, error), nullptr);
    EXPECT_NE(error.find("mexFunction"), std::string::npos) << "a file without mexFunction: " << error;
}

#ifndef _WIN32
// Whether the loader holds the file now, without loading it.
bool isLoaded(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}
#endif

// A module opened is a module held: the error is cleared, the entry point
// found, and the file let go when the module is; a file without an entry
// point is let go at once.
TEST(LoadedModule, HoldsTheFileAsLongAsTheModuleLives) {
    std::string error = "left from before";
    {
        const auto module = simhost::LoadedModule::open(MODULE_FILE, error);
        ASSERT_NE(module, nullptr) << error;
        EXPECT_EQ(error, "") << "a module that opens has no error";
        EXPECT_NE(module->entry(), nullptr);
        EXPECT_EQ(module->baseName(), std::filesystem::path(MODULE_FILE).stem().string());
#ifndef _WIN32
        EXPECT_TRUE(isLoaded(MODULE_FILE));
#endif
    }
    error.clear();
    EXPECT_EQ(simhost::LoadedModule::open(NO_ENTRY_LIBRARY, error), nullptr);
    EXPECT_NE(error.find("mexFunction"), std::string::npos) << error;
#ifndef _WIN32
    void* library = dlopen(NO_ENTRY_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    dlerror();
    EXPECT_EQ(dlsym(library, "mexFunction"), nullptr);
    const char* loaderText = dlerror();
    ASSERT_NE(loaderText, nullptr);
    EXPECT_EQ(error, loaderText) << "the loader's own message";
    dlclose(library);
    EXPECT_FALSE(isLoaded(MODULE_FILE)) << "unloaded with the module";
    EXPECT_FALSE(isLoaded(NO_ENTRY_LIBRARY)) << "a library without an entry point is not kept";
#endif
}

#ifndef _WIN32
// A relative name needs the current folder; where there is none (it was
// removed), the host says so, naming the file, and never lets the loader
// look the name up in its own search path: not even the C library's file
// name, which that search would find.
TEST(LoadedModule, ARelativeNameWithoutACurrentFolderIsRefused) {
    const std::string name = std::filesystem::path(testplatform::cLibraryPath()).filename().string();
    ASSERT_FALSE(name.empty());
    const std::filesystem::path here = std::filesystem::current_path();
    char folder[] = "/tmp/loaded_module_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    ASSERT_EQ(rmdir(folder), 0);
    std::string error;
    const auto module = simhost::LoadedModule::open(name, error);
    std::filesystem::current_path(here);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(error.rfind(name + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find("mexFunction"), std::string::npos) << "nothing was loaded: " << error;
}
#endif

}  // namespace
