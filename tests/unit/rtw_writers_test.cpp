// The code-generation record writers, called directly on a host block record
// whose two writer functions belong to the project's host. The host's trace
// shows exactly which calls the writers made and with which arguments; its
// failFrom makes it answer a chosen value from a chosen call on.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_interface/rtw_writers.h"
#include "sim_host/codegen_record.h"
#include "sim_host/host_block.h"
#include "tests/support/codegen_trace.h"
#include "tests/support/protocol.h"
#include "tests/support/record_check.h"

namespace {

using codegen_trace::describeTrace;
using codegen_trace::listing;

// These aliases are the expected refusal texts in the tables below. The checks compare them
// character by character, so the writers may hold their own copy of a text, but a changed word or
// space makes the case fail.
const char* const MSG_PAIR_KIND = protocol::kMsgPairKind;
const char* const MSG_PAIR_NAME = protocol::kMsgPairName;
const char* const MSG_PAIR_DIMS = protocol::kMsgPairDims;
const char* const MSG_PAIR_NULL = protocol::kMsgPairNull;
const char* const MSG_SETTINGS_KIND = protocol::kMsgSettingsKind;
const char* const MSG_VECT_NAME = protocol::kMsgVectName;
const char* const MSG_VECT_NO_NAMES = protocol::kMsgVectNoNames;
// Texts of the mismatch cases below, kept alive for the table's pointers.
const std::string MSG_PWORK_1_0 = protocol::workVectMismatch("PWork", 1, 0);
// Total width 5 against a registered length of 2. The string is never changed after it is built,
// so the pointer that c_str() hands to the case table stays good for the whole run.
const std::string MSG_IWORK_5_2 = protocol::workVectMismatch("IWork", 5, 2);

// What the host left in the error status before the call. The writers must
// keep this very pointer when they do not refuse: they never clear it.
constexpr const char* UNTOUCHED = "error status as the host left it";

// The described traces show the packing: int32 prints as 0x6, complex int32 as 0x10006 and complex
// double as 0x10000. The complex flag is therefore 0x10000 and a real double is plain 0, the same
// value that kinds without a dtInfo forward. The int32 cases are the ones that tell a forwarded
// dtInfo from a default.
constexpr int32_t DT_DOUBLE = dtInfo(DTYPE_DOUBLE, false);
constexpr int32_t DT_INT32 = dtInfo(DTYPE_INT32, false);
constexpr int32_t DT_COMPLEX_DOUBLE = dtInfo(DTYPE_DOUBLE, true);
constexpr int32_t DT_COMPLEX_INT32 = dtInfo(DTYPE_INT32, true);

// Data the values point at; enough elements for every shape used below.
const char TEXT[] = "CAN1";
// Three strings, matching the count of 3 that the kind 2 cases hand over.
const char* const TEXTS[] = {"a", "b", "c"};
// Matrices are read from this column by column: as 2x3 the six values print as [1.5, 3, 5; -2, 4,
// 6]. The values differ from one another, so a row-by-row reading would give other text.
const double DOUBLES[] = {1.5, -2, 3, 4, 5, 6};
// Same rule with integers: as 3x2 this prints as [1, 4; -2, 5; 3, 6]. A scalar kind reads the
// first element, so a single int shows as 1.
const int32_t INTS[] = {1, -2, 3, 4, 5, 6};
// The imaginary part starts at the fourth element, which leaves three elements for each part. A
// case using this pair must not ask for more than 3 items.
const RTWComplexParts INT_PARTS{INTS, INTS + 3};       // real 1 -2 3, imaginary 4 5 6
// A complex 2x3 matrix needs six elements in each part. The array has six in all, so both parts
// start at its beginning.
const RTWComplexParts DOUBLE_PARTS{DOUBLES, DOUBLES};  // same data both parts
// Used with real and with complex dtInfo. The same pointers must be forwarded for DT_INT32 and
// refused for DT_COMPLEX_INT32, so the dtInfo decides whether the missing imaginary part matters.
const RTWComplexParts REAL_ONLY_INTS{INTS, nullptr};   // no imaginary part
// The imaginary part is present here, so a refusal can come from the missing real part alone.
const RTWComplexParts NO_REAL_PART{nullptr, INTS};

// A host block record with the host's writers attached, its error status set
// to UNTOUCHED. Fresh for each case: the writers' only lasting effect on a
// record is its error status, and the host's trace starts empty. What the
// writers write is read back, each pair at once and the record at the end.
struct WriterHost {
    // Declared before block because block is given its address: members are built in this order
    // and destroyed in reverse, so the block does not outlive the record it points to.
    simhost::CodeGenRecord codegen;
    simhost::HostBlock block{"halvern_block_zeta", nullptr, &codegen};

    // The status is set on the block's own record, while errorStatus() reads it through
    // rootRecord. The checks need rootRecord to lead back to this same record.
    WriterHost() {
        block.record.errorStatus = UNTOUCHED;
        record_check::watch(block);
    }
    // Runs at the end of each case, while both members still exist. The flag is true once the
    // status pointer has changed, which is how a writer's own refusal shows. A host that answers
    // something other than 1 leaves the status alone, so the flag stays false there. EXPECT is
    // needed because gtest's ASSERT macros return from the function, which a destructor does not
    // allow.
    ~WriterHost() { EXPECT_TRUE(record_check::readsBack(codegen, errorStatus() != UNTOUCHED)); }
    // A copy's block would still point at the first host's codegen, and the read-back would run
    // once more for the copy.
    WriterHost(const WriterHost&) = delete;
    WriterHost& operator=(const WriterHost&) = delete;
    SFcnRecord* record() { return &block.record; }
    // Read through rootRecord on each call, not remembered, so the answer is the status as it
    // stands now. The shared-buffer test below depends on this.
    const char* errorStatus() const { return block.record.rootRecord->errorStatus; }
    std::vector<std::string> calls() const { return describeTrace(codegen); }
};

// Checks the error status: `expected` null means the host's pointer is still
// there, otherwise the text must be exactly `expected`.
void expectErrorStatus(const WriterHost& host, const char* expected, const std::string& intent) {
    // Both sides are const char*, so EXPECT_EQ compares addresses. A writer that put an equal text
    // from elsewhere into the status would still fail here.
    if (expected == nullptr) {
        EXPECT_EQ(host.errorStatus(), UNTOUCHED) << intent << ": the error status must be left alone";
    } else {
        // ASSERT leaves this helper but not the calling test, so the caller goes on with its
        // remaining checks. A status that still points at UNTOUCHED passes this line and fails the
        // text comparison that follows.
        ASSERT_NE(host.errorStatus(), nullptr) << intent << ": the refusal must set the error status";
        EXPECT_STREQ(host.errorStatus(), expected) << intent << ": wrong message";
    }
}

// --- ssWriteRTWNameValuePair ---------------------------------------------------

struct PairCase {
    // Printed through SCOPED_TRACE with any failure, so it is what tells one row of the table from
    // another.
    const char* intent;
    // Signed and unchecked, so rows can hold values outside the 0 to 10 range, such as 11 and -1.
    int32_t kind;
    const char* name;
    const void* value;
    // The same position means different things by kind. In {3, 4, 7} kind 2 takes 3 as its count,
    // whereas in {DT_DOUBLE, 2, 3} kind 5 takes the type first, then 2 rows and 3 columns. Values
    // after those a kind takes must have no effect.
    RTWTrailingArgs trailing;  // in the order the kind takes them
    int hostAnswer;            // what the host's pair writer answers; 1 = it writes the pair
    // This field chooses which half of the test loop checks the row. A case where the host itself
    // answers 0 keeps null here, since the pair did reach the host and no message is expected.
    const char* refusal;       // the writer's own message, or null when the pair reaches the host
    // This and the two dimensions below are what the host must receive, not what was passed in.
    // Refused rows fill them with 0, and the test does not look at them.
    int32_t dtInfo;            // forwarded, when it reaches the host
    int32_t rows;
    int32_t cols;
};

// The groups follow the order in which the writer tests its input: kind, name, negative
// dimensions, a matrix with one dimension 0, then the value. Rows with two faults pin that order:
// an empty name with nItems -1 and a null value must give the name message. A 0x0 matrix is
// accepted while 0x4 is refused, and a vector of 0 items is forwarded as 0 rows by 1 column. When
// adding a row, keep it faulty in one respect unless the order is the point.
const PairCase PAIR_CASES[] = {
    // Each kind's trailing arguments and defaults. Trailing values differ from
    // one another, so an argument read from the wrong place shows.
    {"kind 0 takes nothing: 1x1, dtInfo 0, whatever follows",
     SSWRITE_VALUE_STR,
     "Entry",
     TEXT,
     {DT_INT32, 4, 7},
     1,
     nullptr,
     0,
     1,
     1},
    {"kind 1 takes nothing: 1x1, dtInfo 0, whatever follows",
     SSWRITE_VALUE_QSTR,
     "Entry",
     TEXT,
     {DT_INT32, 4, 7},
     1,
     nullptr,
     0,
     1,
     1},
    {"kind 2 takes a count first, not dtInfo", SSWRITE_VALUE_VECT_STR, "Entry", TEXTS, {3, 4, 7}, 1, nullptr, 0, 3, 1},
    {"kind 3 takes dtInfo and forwards it as given",
     SSWRITE_VALUE_NUM,
     "Entry",
     DOUBLES,
     {DT_INT32, 4, 7},
     1,
     nullptr,
     DT_INT32,
     1,
     1},
    {"kind 4 takes dtInfo, nItems",
     SSWRITE_VALUE_VECT,
     "Entry",
     DOUBLES,
     {DT_DOUBLE, 3, 7},
     1,
     nullptr,
     DT_DOUBLE,
     3,
     1},
    {"kind 5 takes dtInfo, nRows, nCols",
     SSWRITE_VALUE_2DMAT,
     "Entry",
     DOUBLES,
     {DT_DOUBLE, 2, 3},
     1,
     nullptr,
     DT_DOUBLE,
     2,
     3},
    {"kind 6 takes dtInfo only", SSWRITE_VALUE_DTYPE_NUM, "Entry", INTS, {DT_INT32, 4, 7}, 1, nullptr, DT_INT32, 1, 1},
    {"kind 7 takes dtInfo, nItems",
     SSWRITE_VALUE_DTYPE_VECT,
     "Entry",
     INTS,
     {DT_INT32, 3, 7},
     1,
     nullptr,
     DT_INT32,
     3,
     1},
    {"kind 8 takes dtInfo, nRows, nCols",
     SSWRITE_VALUE_DTYPE_2DMAT,
     "Entry",
     INTS,
     {DT_INT32, 3, 2},
     1,
     nullptr,
     DT_INT32,
     3,
     2},
    {"kind 9 takes dtInfo, nItems; complex parts",
     SSWRITE_VALUE_DTYPE_ML_VECT,
     "Entry",
     &INT_PARTS,
     {DT_COMPLEX_INT32, 3, 7},
     1,
     nullptr,
     DT_COMPLEX_INT32,
     3,
     1},
    {"kind 10 takes dtInfo, nRows, nCols; complex parts",
     SSWRITE_VALUE_DTYPE_ML_2DMAT,
     "Entry",
     &DOUBLE_PARTS,
     {DT_COMPLEX_DOUBLE, 2, 3},
     1,
     nullptr,
     DT_COMPLEX_DOUBLE,
     2,
     3},

    // Test 1: the kind, before anything else.
    {"kind 11 is beyond the last kind", 11, "Entry", INTS, {DT_INT32, 1, 1}, 1, MSG_PAIR_KIND, 0, 0, 0},
    {"kind -1 is refused, not taken as a large unsigned kind",
     -1,
     "Entry",
     INTS,
     {DT_INT32, 1, 1},
     1,
     MSG_PAIR_KIND,
     0,
     0,
     0},
    {"kind 11 with an empty name: the kind is tested first", 11, "", INTS, {DT_INT32, 1, 1}, 1, MSG_PAIR_KIND, 0, 0, 0},

    // Test 2: the name.
    {"kind 1 with an empty name", SSWRITE_VALUE_QSTR, "", TEXT, {}, 1, MSG_PAIR_NAME, 0, 0, 0},
    {"kind 0 with a null name", SSWRITE_VALUE_STR, nullptr, TEXT, {}, 1, MSG_PAIR_NAME, 0, 0, 0},
    {"empty name beats negative nItems and a null value",
     SSWRITE_VALUE_VECT,
     "",
     nullptr,
     {DT_DOUBLE, -1},
     1,
     MSG_PAIR_NAME,
     0,
     0,
     0},

    // Test 3: negative rows, then negative columns.
    {"kind 2 with nItems -1", SSWRITE_VALUE_VECT_STR, "Entry", TEXTS, {-1}, 1, MSG_PAIR_DIMS, 0, 0, 0},
    {"kind 5 with -1 rows", SSWRITE_VALUE_2DMAT, "Entry", DOUBLES, {DT_DOUBLE, -1, 2}, 1, MSG_PAIR_DIMS, 0, 0, 0},
    {"kind 8 with -1 columns", SSWRITE_VALUE_DTYPE_2DMAT, "Entry", INTS, {DT_INT32, 2, -1}, 1, MSG_PAIR_DIMS, 0, 0, 0},
    {"negative rows beat the empty-matrix forward",
     SSWRITE_VALUE_2DMAT,
     "Entry",
     nullptr,
     {DT_DOUBLE, -1, 0},
     1,
     MSG_PAIR_DIMS,
     0,
     0,
     0},
    {"negative nItems beat the null-value test",
     SSWRITE_VALUE_DTYPE_VECT,
     "Entry",
     nullptr,
     {DT_INT32, -1},
     1,
     MSG_PAIR_DIMS,
     0,
     0,
     0},

    // Test 4: a matrix with exactly one dimension 0.
    {"kind 8, 0 rows and 4 columns",
     SSWRITE_VALUE_DTYPE_2DMAT,
     "Entry",
     INTS,
     {DT_INT32, 0, 4},
     1,
     MSG_PAIR_DIMS,
     0,
     0,
     0},
    {"kind 8, 3 rows and 0 columns",
     SSWRITE_VALUE_DTYPE_2DMAT,
     "Entry",
     INTS,
     {DT_INT32, 3, 0},
     1,
     MSG_PAIR_DIMS,
     0,
     0,
     0},
    {"kind 10, 0x2 with no pair: dimensions are tested before the value",
     SSWRITE_VALUE_DTYPE_ML_2DMAT,
     "Entry",
     nullptr,
     {DT_DOUBLE, 0, 2},
     1,
     MSG_PAIR_DIMS,
     0,
     0,
     0},

    // Nothing to read: forwarded without a value test, even a null one.
    {"kind 5 empty matrix with a null value",
     SSWRITE_VALUE_2DMAT,
     "Entry",
     nullptr,
     {DT_DOUBLE, 0, 0},
     1,
     nullptr,
     DT_DOUBLE,
     0,
     0},
    {"kind 10 empty matrix with no pair at all",
     SSWRITE_VALUE_DTYPE_ML_2DMAT,
     "Entry",
     nullptr,
     {DT_COMPLEX_DOUBLE, 0, 0},
     1,
     nullptr,
     DT_COMPLEX_DOUBLE,
     0,
     0},
    {"kind 2 with no items and a null value", SSWRITE_VALUE_VECT_STR, "Entry", nullptr, {0}, 1, nullptr, 0, 0, 1},
    {"kind 4 with no items and a null value",
     SSWRITE_VALUE_VECT,
     "Entry",
     nullptr,
     {DT_DOUBLE, 0},
     1,
     nullptr,
     DT_DOUBLE,
     0,
     1},
    {"kind 7 with no items and a null value",
     SSWRITE_VALUE_DTYPE_VECT,
     "Entry",
     nullptr,
     {DT_INT32, 0},
     1,
     nullptr,
     DT_INT32,
     0,
     1},
    {"kind 9 with no items and no pair at all",
     SSWRITE_VALUE_DTYPE_ML_VECT,
     "Entry",
     nullptr,
     {DT_INT32, 0},
     1,
     nullptr,
     DT_INT32,
     0,
     1},

    // Test 5: the value.
    {"kind 0 with a null value", SSWRITE_VALUE_STR, "Entry", nullptr, {}, 1, MSG_PAIR_NULL, 0, 0, 0},
    {"kind 6 with a null value", SSWRITE_VALUE_DTYPE_NUM, "Entry", nullptr, {DT_INT32}, 1, MSG_PAIR_NULL, 0, 0, 0},
    {"kind 5, 2x3 with a null value",
     SSWRITE_VALUE_2DMAT,
     "Entry",
     nullptr,
     {DT_DOUBLE, 2, 3},
     1,
     MSG_PAIR_NULL,
     0,
     0,
     0},
    {"kind 9 with no pair at all (our choice: a null value)",
     SSWRITE_VALUE_DTYPE_ML_VECT,
     "Entry",
     nullptr,
     {DT_INT32, 3},
     1,
     MSG_PAIR_NULL,
     0,
     0,
     0},
    {"kind 10 with no pair at all (our choice: a null value)",
     SSWRITE_VALUE_DTYPE_ML_2DMAT,
     "Entry",
     nullptr,
     {DT_DOUBLE, 2, 3},
     1,
     MSG_PAIR_NULL,
     0,
     0,
     0},
    {"kind 9, real part null, real data",
     SSWRITE_VALUE_DTYPE_ML_VECT,
     "Entry",
     &NO_REAL_PART,
     {DT_INT32, 3},
     1,
     MSG_PAIR_NULL,
     0,
     0,
     0},
    {"kind 9, imaginary part null, real data: not tested",
     SSWRITE_VALUE_DTYPE_ML_VECT,
     "Entry",
     &REAL_ONLY_INTS,
     {DT_INT32, 3},
     1,
     nullptr,
     DT_INT32,
     3,
     1},
    {"kind 9, imaginary part null, complex data",
     SSWRITE_VALUE_DTYPE_ML_VECT,
     "Entry",
     &REAL_ONLY_INTS,
     {DT_COMPLEX_INT32, 3},
     1,
     MSG_PAIR_NULL,
     0,
     0,
     0},
    {"kind 10, imaginary part null, real data: not tested",
     SSWRITE_VALUE_DTYPE_ML_2DMAT,
     "Entry",
     &REAL_ONLY_INTS,
     {DT_INT32, 3, 1},
     1,
     nullptr,
     DT_INT32,
     3,
     1},
    {"kind 10, imaginary part null, complex data",
     SSWRITE_VALUE_DTYPE_ML_2DMAT,
     "Entry",
     &REAL_ONLY_INTS,
     {DT_COMPLEX_INT32, 3, 1},
     1,
     MSG_PAIR_NULL,
     0,
     0,
     0},

    // The host's answer comes back unchanged and is no refusal of ours.
    {"the host answers 0", SSWRITE_VALUE_DTYPE_NUM, "Entry", INTS, {DT_INT32}, 0, nullptr, DT_INT32, 1, 1},
    {"the host answers 5", SSWRITE_VALUE_DTYPE_NUM, "Entry", INTS, {DT_INT32}, 5, nullptr, DT_INT32, 1, 1},
};

// Each row takes one of two paths: a refusal must answer 0, leave the trace empty and set the
// message, while a forward must return the host's answer, leave the status alone and show exactly
// one call whose fields match the row.
TEST(SsWriteRTWNameValuePair, ForwardsOrRefusesEachCase) {
    for (const PairCase& c : PAIR_CASES) {
        SCOPED_TRACE(c.intent);
        // Built after the scoped trace, so it is destroyed first and a failure in its closing
        // read-back still carries the case's intent.
        WriterHost host;
        // The host's ordinary answer is 1, so it needs arranging just for the rows that want
        // another. Counting starts at 1, so the pair call itself gets the chosen answer.
        if (c.hostAnswer != 1) host.codegen.failFrom(1, c.hostAnswer);

        const int result = ssWriteRTWNameValuePair(host.record(), c.kind, c.name, c.value, c.trailing);

        const auto& trace = host.codegen.trace();
        // A refusal and a host answering 0 give the same result, so the trace and the error status
        // are needed to tell them apart.
        if (c.refusal != nullptr) {
            EXPECT_EQ(result, 0) << "a refusal answers 0";
            EXPECT_TRUE(trace.empty()) << "a refused pair must not reach the host:" << listing(host.calls());
            expectErrorStatus(host, c.refusal, c.intent);
            // The checks below read the first trace entry, which a refused pair does not have. The
            // host's read-back still runs on this path.
            continue;
        }
        EXPECT_EQ(result, c.hostAnswer) << "the host's answer must come back unchanged";
        expectErrorStatus(host, nullptr, c.intent);
        // ASSERT protects the indexing on the next line. It returns from the whole test, so a row
        // failing here also keeps the later rows from running.
        ASSERT_EQ(trace.size(), 1u) << "exactly one host call:" << listing(host.calls());
        const auto& call = trace[0];
        EXPECT_EQ(call.writer, simhost::CodeGenRecord::Writer::Pair) << "a pair goes to the pair writer";
        EXPECT_EQ(call.kind, c.kind) << "the kind is forwarded unchanged";
        EXPECT_EQ(call.name, c.name) << "the name is forwarded unchanged";
        // Pointers are compared, not contents. For an empty matrix or a vector of no items, the
        // null value must itself arrive as null.
        EXPECT_EQ(call.value, c.value) << "the value pointer is forwarded, not copied";
        // Kinds 0 to 2 must give 0 here even though some of their rows pass DT_INT32 first, and
        // kind 3 must give DT_INT32 back.
        EXPECT_EQ(call.dtInfo, c.dtInfo) << "dtInfo";
        // Scalars arrive as 1x1 and vectors as nItems by 1, so a vector's count is checked here as
        // rows.
        EXPECT_EQ(call.nRows, c.rows) << "rows";
        EXPECT_EQ(call.nCols, c.cols) << "columns";
    }
}

// --- ssWriteRTWParamSettings ---------------------------------------------------

struct SettingsCase {
    const char* intent;
    std::vector<RTWParamSetting> settings;
    // Handed over as it stands. The row with -1 still carries one good setting, which shows that
    // the count, not the data, decides that nothing is written. For other rows it must not exceed
    // the number of settings, or the writer would read past the vector.
    int32_t nSettings;  // the count handed over, which may differ from settings.size()
    // Text calls and pair calls share one count. With a single setting, call 1 is the opening
    // text, call 2 the pair and call 3 the closing text.
    int failFromCall;   // host answers failAnswer from this writer call on; 0 = never
    int failAnswer;
    int result;
    // A call the host turned down is still listed, ending in an arrow and the answer in place of
    // the value, as in "text } -> 0". A pair refused by the writer itself is absent, because it
    // did not reach the host.
    std::vector<std::string> calls;  // the host's trace, described
    // Set for a bad kind or a pair the writer refuses. An answer from the host that stops the
    // writing leaves it null, whatever the number.
    const char* errorStatus;         // null: left alone
};

// A known good setting, placed before or after a bad one to show how far the writing got. It
// describes as "Int k6 dt0x6 1x1 = 1".
const RTWParamSetting INT_SETTING{.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "Int", .value = INTS, .dtInfo = DT_INT32};

// The settings are written as one block: an opening text, a pair per setting and a closing text.
// The first call that does not answer 1 ends the work and its answer is the result. Calls already
// made stay in the record, so a block stopped part-way has no closing text.
TEST(SsWriteRTWParamSettings, WritesOrStopsEachCase) {
    // Kind 3 takes its value from the number field, while the ML kinds take realData and imagData.
    // In the complex matrix row the parts start at DOUBLES and DOUBLES + 2, so the two items
    // combine as 1.5+3i and -2+4i. Kinds 3 to 5 are given no dtInfo and must show 0x0.
    const std::vector<SettingsCase> cases = {
        {"no settings: nothing written, no message", {}, 0, 0, 1, 0, {}, nullptr},
        {"a negative count is no settings either", {INT_SETTING}, -1, 0, 1, 0, {}, nullptr},
        {"a kind-3 setting holding 2.5 reaches the host as a double 2.5, dtInfo 0, 1x1",
         {{.kind = SSWRITE_VALUE_NUM, .name = "Gain", .number = 2.5}},
         1,
         0,
         1,
         1,
         {"text SFcnParamSettings {", "Gain k3 dt0x0 1x1 = 2.5", "text }"},
         nullptr},
        {"every kind's setting fields reach the pair writer in that kind's order",
         {
             {.kind = SSWRITE_VALUE_STR, .name = "Str", .value = TEXT},
             {.kind = SSWRITE_VALUE_QSTR, .name = "QStr", .value = TEXT},
             {.kind = SSWRITE_VALUE_VECT_STR, .name = "Texts", .value = TEXTS, .nItems = 3},
             {.kind = SSWRITE_VALUE_NUM, .name = "Number", .number = -0.25},
             {.kind = SSWRITE_VALUE_VECT, .name = "Vector", .value = DOUBLES, .nItems = 3},
             {.kind = SSWRITE_VALUE_2DMAT, .name = "Matrix", .value = DOUBLES, .nRows = 2, .nCols = 3},
             {.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "Int", .value = INTS, .dtInfo = DT_INT32},
             {.kind = SSWRITE_VALUE_DTYPE_VECT, .name = "Ints", .value = INTS, .nItems = 3, .dtInfo = DT_INT32},
             {.kind = SSWRITE_VALUE_DTYPE_2DMAT,
              .name = "IntMatrix",
              .value = INTS,
              .nRows = 3,
              .nCols = 2,
              .dtInfo = DT_INT32},
             {.kind = SSWRITE_VALUE_DTYPE_ML_VECT,
              .name = "ComplexInts",
              .realData = INTS,
              .imagData = INTS + 3,
              .nItems = 2,
              .dtInfo = DT_COMPLEX_INT32},
             {.kind = SSWRITE_VALUE_DTYPE_ML_2DMAT,
              .name = "ComplexMatrix",
              .realData = DOUBLES,
              .imagData = DOUBLES + 2,
              .nRows = 1,
              .nCols = 2,
              .dtInfo = DT_COMPLEX_DOUBLE},
         },
         11,
         0,
         1,
         1,
         {
             "text SFcnParamSettings {",
             "Str k0 dt0x0 1x1 = CAN1",
             "QStr k1 dt0x0 1x1 = \"CAN1\"",
             "Texts k2 dt0x0 3x1 = [\"a\", \"b\", \"c\"]",
             "Number k3 dt0x0 1x1 = -0.25",
             "Vector k4 dt0x0 3x1 = [1.5, -2, 3]",
             "Matrix k5 dt0x0 2x3 = [1.5, 3, 5; -2, 4, 6]",
             "Int k6 dt0x6 1x1 = 1",
             "Ints k7 dt0x6 3x1 = [1, -2, 3]",
             "IntMatrix k8 dt0x6 3x2 = [1, 4; -2, 5; 3, 6]",
             "ComplexInts k9 dt0x10006 2x1 = [1+4i, -2+5i]",
             "ComplexMatrix k10 dt0x10000 1x2 = [1.5+3i, -2+4i]",
             "text }",
         },
         nullptr},
        {"kind 12 mid-way: opening text and first pair stay, no closing text",
         {INT_SETTING, {.kind = 12, .name = "Bad", .value = INTS}},
         2,
         0,
         1,
         0,
         {"text SFcnParamSettings {", "Int k6 dt0x6 1x1 = 1"},
         MSG_SETTINGS_KIND},
        {"a negative kind first: only the opening text",
         {{.kind = -1, .name = "Bad", .value = INTS}, INT_SETTING},
         2,
         0,
         1,
         0,
         {"text SFcnParamSettings {"},
         MSG_SETTINGS_KIND},
        {"the pair writer refuses the second setting: its message, no closing text",
         {INT_SETTING,
          {.kind = SSWRITE_VALUE_DTYPE_NUM, .name = "Missing", .value = nullptr, .dtInfo = DT_INT32},
          INT_SETTING},
         3,
         0,
         1,
         0,
         {"text SFcnParamSettings {", "Int k6 dt0x6 1x1 = 1"},
         MSG_PAIR_NULL},
        {"the host refuses the opening text with 0: nothing more, no message",
         {INT_SETTING},
         1,
         1,
         0,
         0,
         {"text SFcnParamSettings { -> 0"},
         nullptr},
        {"the host answers 3 to the opening text: 3, nothing more",
         {INT_SETTING},
         1,
         1,
         3,
         3,
         {"text SFcnParamSettings { -> 3"},
         nullptr},
        {"the host answers 5 to the first pair: 5, no further call",
         {INT_SETTING, INT_SETTING},
         2,
         2,
         5,
         5,
         {"text SFcnParamSettings {", "Int k6 dt0x6 1x1 -> 5"},
         nullptr},
        {"the host refuses the closing text with 0: its answer, no message",
         {INT_SETTING},
         1,
         3,
         0,
         0,
         {"text SFcnParamSettings {", "Int k6 dt0x6 1x1 = 1", "text } -> 0"},
         nullptr},
    };

    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.intent);
        WriterHost host;
        // Rows without a failure pass 0 as the starting call, which leaves each answer at 1.
        host.codegen.failFrom(c.failFromCall, c.failAnswer);

        // For the row without settings data() may be null, so the writer has to look at the count
        // before it touches the array.
        const int result = ssWriteRTWParamSettings(host.record(), c.nSettings, c.settings.data());

        EXPECT_EQ(result, c.result) << "result";
        // Comparing whole lists checks number, order and content of the calls together, so an
        // extra call after a stop fails as surely as a missing one.
        EXPECT_EQ(host.calls(), c.calls) << "host calls:" << listing(host.calls());
        expectErrorStatus(host, c.errorStatus, c.intent);
    }
}

// --- ssWriteRTWWorkVect --------------------------------------------------------

struct WorkVectCase {
    const char* intent;
    const char* vectName;
    // Also the number the NumPWorkDefines pair and its like must carry. Values of 0 and below are
    // refused before the host is called.
    int32_t nNames;
    // Holds at least nNames entries in each row with a positive count, since the writer gets just
    // a pointer and cannot see the vector's end.
    std::vector<WorkVectEntry> entries;
    int32_t numRWork, numIWork, numPWork;  // registered lengths; distinct, so a wrong look-up shows
    // For a single entry the calls count as 1 the number of defines, 2 the opening text, 3 Name, 4
    // Width, 5 StartIndex and 6 the closing text.
    int failFromCall;                      // host answers failAnswer from this call on; 0 = never
    int failAnswer;
    // A 0 has three sources: a refusal before or during writing, a width mismatch found after
    // everything is written, or the host's own 0. The last of these comes without a message.
    int result;
    std::vector<std::string> calls;
    const char* errorStatus;  // null: left alone
};

// Also passed by address in the shared-buffer test as an array of one entry, which is why the
// count there must be 1.
const WorkVectEntry CIRCULAR_BUFFER{"pCanTxCircBuffer", 1};

// The six calls for the one PWork entry of width 1, named as given.
std::vector<std::string> circularBufferCalls(const std::string& quotedName = "\"pCanTxCircBuffer\"") {
    // The list runs in call order, left to right and then down. Name is a kind 1 pair, whose value
    // is described with quotes around it, so the argument must bring its own quotes: an empty name
    // is passed as two quote characters.
    return {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {",          "Name k1 dt0x0 1x1 = " + quotedName,
            "Width k6 dt0x6 1x1 = 1",           "StartIndex k6 dt0x6 1x1 = 0", "text }"};
}

// The total of the widths is compared with the registered length after the last closing text. A
// mismatch therefore leaves a completely written record together with result 0, while a host
// answer other than 1 ends the work before the comparison is reached.
TEST(SsWriteRTWWorkVect, WritesOrRefusesEachCase) {
    // StartIndex is the sum of the widths before an entry. Widths 2 and 3 give 0 and 2 with a
    // total of 5; widths -1 and 2 give 0 and -1 with a total of 1, which matches numPWork 1. In
    // the IWork row numIWork is 2, equal to the entry count, and the other two lengths are 5,
    // equal to the total. Comparing the wrong number or looking up the wrong length would thus
    // succeed where the mismatch is expected.
    const std::vector<WorkVectCase> cases = {
        {"a name differing from PWork in case", "pwork", 1, {CIRCULAR_BUFFER}, 0, 0, 1, 0, 1, 0, {}, MSG_VECT_NAME},
        {"a name with one added trailing character",
         "PWorkX",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         1,
         0,
         1,
         0,
         {},
         MSG_VECT_NAME},
        {"a name one character short", "PWor", 1, {CIRCULAR_BUFFER}, 0, 0, 1, 0, 1, 0, {}, MSG_VECT_NAME},
        {"RWork with nNames 0", "RWork", 0, {}, 0, 0, 0, 0, 1, 0, {}, MSG_VECT_NO_NAMES},
        {"PWork with nNames -1", "PWork", -1, {CIRCULAR_BUFFER}, 0, 0, 1, 0, 1, 0, {}, MSG_VECT_NO_NAMES},
        {"the block's circular buffer, numPWork 1: six calls, 1",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         7,
         8,
         1,
         0,
         1,
         1,
         circularBufferCalls(),
         nullptr},
        {"the same with numPWork 0: all written, then the mismatch",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         7,
         8,
         0,
         0,
         1,
         0,
         circularBufferCalls(),
         MSG_PWORK_1_0.c_str()},
        {"RWork widths 2 and 3 against numRWork 5: start indices 0 and 2",
         "RWork",
         2,
         {{"a", 2}, {"b", 3}},
         5,
         2,
         3,
         0,
         1,
         1,
         {"NumRWorkDefines k6 dt0x6 1x1 = 2", "text RWorkDefine {", "Name k1 dt0x0 1x1 = \"a\"",
          "Width k6 dt0x6 1x1 = 2", "StartIndex k6 dt0x6 1x1 = 0", "text }", "text RWorkDefine {",
          "Name k1 dt0x0 1x1 = \"b\"", "Width k6 dt0x6 1x1 = 3", "StartIndex k6 dt0x6 1x1 = 2", "text }"},
         nullptr},
        {"IWork compares the total width with numIWork, not the entry count",
         "IWork",
         2,
         {{"a", 2}, {"b", 3}},
         5,
         2,
         5,
         0,
         1,
         0,
         {"NumIWorkDefines k6 dt0x6 1x1 = 2", "text IWorkDefine {", "Name k1 dt0x0 1x1 = \"a\"",
          "Width k6 dt0x6 1x1 = 2", "StartIndex k6 dt0x6 1x1 = 0", "text }", "text IWorkDefine {",
          "Name k1 dt0x0 1x1 = \"b\"", "Width k6 dt0x6 1x1 = 3", "StartIndex k6 dt0x6 1x1 = 2", "text }"},
         MSG_IWORK_5_2.c_str()},
        {"widths are not tested: -1 is written and counts",
         "PWork",
         2,
         {{"a", -1}, {"b", 2}},
         0,
         0,
         1,
         0,
         1,
         1,
         {"NumPWorkDefines k6 dt0x6 1x1 = 2", "text PWorkDefine {", "Name k1 dt0x0 1x1 = \"a\"",
          "Width k6 dt0x6 1x1 = -1", "StartIndex k6 dt0x6 1x1 = 0", "text }", "text PWorkDefine {",
          "Name k1 dt0x0 1x1 = \"b\"", "Width k6 dt0x6 1x1 = 2", "StartIndex k6 dt0x6 1x1 = -1", "text }"},
         nullptr},
        {"a null entry name: refused as a null value, the entry gets no closing text",
         "PWork",
         1,
         {{nullptr, 1}},
         0,
         0,
         1,
         0,
         1,
         0,
         {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {"},
         MSG_PAIR_NULL},
        {"an empty entry name is a value, not a pair name: forwarded",
         "PWork",
         1,
         {{"", 1}},
         0,
         0,
         1,
         0,
         1,
         1,
         circularBufferCalls("\"\""),
         nullptr},
        {"the host answers 5 to the count pair: 5, nothing more",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         1,
         1,
         5,
         5,
         {"NumPWorkDefines k6 dt0x6 1x1 -> 5"},
         nullptr},
        {"the host answers 2 to the first entry's opening text: 2, nothing more",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         1,
         2,
         2,
         2,
         {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine { -> 2"},
         nullptr},
        {"the host refuses the Width pair: the entry stops there",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         1,
         4,
         0,
         0,
         {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {", "Name k1 dt0x0 1x1 = \"pCanTxCircBuffer\"",
          "Width k6 dt0x6 1x1 -> 0"},
         nullptr},
        {"the host answers 7 to the Name pair: 7, the entry stops there",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         1,
         3,
         7,
         7,
         {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {", "Name k1 dt0x0 1x1 -> 7"},
         nullptr},
        {"the host answers 9 to the Width pair: 9, the entry stops there",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         1,
         4,
         9,
         9,
         {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {", "Name k1 dt0x0 1x1 = \"pCanTxCircBuffer\"",
          "Width k6 dt0x6 1x1 -> 9"},
         nullptr},
        {"the host answers -1 to the StartIndex pair: -1, no closing text",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         1,
         5,
         -1,
         -1,
         {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {", "Name k1 dt0x0 1x1 = \"pCanTxCircBuffer\"",
          "Width k6 dt0x6 1x1 = 1", "StartIndex k6 dt0x6 1x1 -> -1"},
         nullptr},
        {"the host answers 4 to the first entry's closing text: 4, totals not compared",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         0,
         6,
         4,
         4,
         {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {", "Name k1 dt0x0 1x1 = \"pCanTxCircBuffer\"",
          "Width k6 dt0x6 1x1 = 1", "StartIndex k6 dt0x6 1x1 = 0", "text } -> 4"},
         nullptr},
        {"the host refuses the first entry's closing text with 0: totals not compared",
         "PWork",
         1,
         {CIRCULAR_BUFFER},
         0,
         0,
         0,
         6,
         0,
         0,
         {"NumPWorkDefines k6 dt0x6 1x1 = 1", "text PWorkDefine {", "Name k1 dt0x0 1x1 = \"pCanTxCircBuffer\"",
          "Width k6 dt0x6 1x1 = 1", "StartIndex k6 dt0x6 1x1 = 0", "text } -> 0"},
         nullptr},
    };

    for (const WorkVectCase& c : cases) {
        SCOPED_TRACE(c.intent);
        WriterHost host;
        // The three lengths must be in place before the call, because the writer picks one of them
        // by the vector's name and gets no length as an argument.
        host.block.record.sizes.numRWork = c.numRWork;
        host.block.record.sizes.numIWork = c.numIWork;
        host.block.record.sizes.numPWork = c.numPWork;
        host.codegen.failFrom(c.failFromCall, c.failAnswer);

        // The RWork row with no entries may pass a null pointer here. Its count of 0 has to be
        // refused before the array is read.
        const int result = ssWriteRTWWorkVect(host.record(), c.vectName, c.nNames, c.entries.data());

        EXPECT_EQ(result, c.result) << "result";
        EXPECT_EQ(host.calls(), c.calls) << "host calls:" << listing(host.calls());
        // The comparison is by text, which suits the mismatch rows: the writer's message lies in
        // its static buffer, while the expected one is a separate string.
        expectErrorStatus(host, c.errorStatus, c.intent);
    }
}

// Every mismatch is formatted into one static buffer, so an earlier error
// status shows the latest text. A host that reads the status at once, as it
// must, sees its own message.
TEST(SsWriteRTWWorkVect, MismatchMessagesShareOneBuffer) {
    // Both hosts live until the end of the test, so the first record's status can be read again
    // after the second call has been made.
    WriterHost first;
    // One entry of width 1 against a length of 0 forces the mismatch.
    first.block.record.sizes.numPWork = 0;
    ASSERT_EQ(ssWriteRTWWorkVect(first.record(), "PWork", 1, &CIRCULAR_BUFFER), 0) << "first mismatch";
    // Keeps the address, not the text. The later comparison needs to know where the first message
    // was placed.
    const char* firstStatus = first.errorStatus();
    ASSERT_NE(firstStatus, nullptr) << "the first mismatch sets the error status";
    // This has to come before the second call, which writes over the same characters.
    EXPECT_STREQ(firstStatus, MSG_PWORK_1_0.c_str()) << "the first message as the host reads it after the call";

    WriterHost second;
    // Another wrong length, so the second message differs from the first. With 0 again the text
    // would be the same and the overwriting could not be seen.
    second.block.record.sizes.numPWork = 4;
    ASSERT_EQ(ssWriteRTWWorkVect(second.record(), "PWork", 1, &CIRCULAR_BUFFER), 0) << "second mismatch";

    // Two separate records hold the same address, so the buffer belongs to the writer and not to a
    // record.
    EXPECT_EQ(second.errorStatus(), firstStatus) << "both error statuses point at the one static buffer";
    // Nothing was called on the first record in between, yet its text now names 4 in place of 0.
    // Code that needs a message beyond the next mismatch must copy the text.
    EXPECT_STREQ(first.errorStatus(), protocol::workVectMismatch("PWork", 1, 4).c_str())
        << "the earlier status now shows the latest text";
}

}  // namespace
