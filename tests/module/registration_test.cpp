// The registration call through the module's real boundary: its argument
// messages and FLAG rules under both error exits, the two forms of the call,
// the sizes vector of command-line calls and the record a command-line call
// makes for itself.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host_interface/sfunction_record.h"
#include "module_under_test.h"
#include "registration_support.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"
#include "tests/support/wrapping_dims.h"

namespace {

using regtest::RhsList;
using simhost::ArrayPtr;

// A NaN fails every ordered comparison, so a check that refuses only values below or above a range
// would let it through, while one that accepts only values inside the range stops it. Used as a
// FLAG and as a forged address.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Argument messages 1, 2 and 4, and the order of the checks

struct MessageCase {
    const char* intent;
    int nlhs;
    // A factory rather than a finished list: the suite runs once per error exit, and each run gets
    // freshly built arrays instead of ones an earlier call has already seen.
    std::function<RhsList()> rhs;
    std::string expected;
};

// The arrays hold no elements, so a count message cannot depend on what the arguments contain. A
// count of 3 is one short of the four that t, x, u and FLAG need.
RhsList emptyArgs(size_t count) {
    RhsList rhs;
    for (size_t i = 0; i < count; ++i) rhs.add(simhost::makeEmptyDouble());
    return rhs;
}

// Rows that break two rules at once fix the order of the checks. Three right-hand arguments with
// nlhs 2 must report the right-hand count, and nlhs 2 with FLAG 0.5 must report the left-hand
// count, so the order is right-hand count, left-hand count, FLAG.
const MessageCase kMessageCases[] = {
    {"no right-hand arguments at all", 1, [] { return emptyArgs(0); }, regtest::kMsgTooFewRhs},
    {"three right-hand arguments", 1, [] { return emptyArgs(3); }, regtest::kMsgTooFewRhs},
    {"three right-hand and two left-hand: the right-hand count is checked first", 2, [] { return emptyArgs(3); },
     regtest::kMsgTooFewRhs},
    {"two left-hand arguments", 2, [] { return regtest::commandLineArgs(); }, regtest::kMsgTooManyLhs},
    {"two left-hand arguments and a bad FLAG: the left-hand count is checked first", 2,
     [] { return regtest::commandLineArgs(simhost::makeDouble(0.5)); }, regtest::kMsgTooManyLhs},
};

// Adds nothing to the fixture but a suite name of its own, which TEST_P and the instantiation
// below need. The inherited SetUp selects the error exit before the test body runs.
class RegistrationMessages : public regtest::BothErrorExits {};

TEST_P(RegistrationMessages, EachFailedCheckEndsTheCallWithItsExactMessageAndWritesNothing) {
    for (const MessageCase& c : kMessageCases) {
        SCOPED_TRACE(c.intent);
        // Keep this list in a named variable: it owns the arrays, and handles() passes on only
        // plain handles that have to stay valid throughout the call.
        const RhsList rhs = c.rhs();
        const simhost::RegistrationResult result = simhost::commandLineCall(moduleUnderTest(), c.nlhs, rhs.handles());
        EXPECT_TRUE(result.outcome.endedWithMessage) << "the call must end through mexErrMsgTxt";
        EXPECT_EQ(result.outcome.message, c.expected) << "the first failed check decides the message";
        EXPECT_EQ(result.sizes, nullptr) << "a refused call returns no sizes vector";
        // Checked in addition to the message, because a module that allocated first and refused
        // afterwards would still report the right text.
        EXPECT_TRUE(simhost::callocLog().empty()) << "every check comes before the first allocation";
    }
}

// A host registration argument is examined only after FLAG: a bad flag wins
// even over a record whose name would not match.
TEST_P(RegistrationMessages, FlagIsCheckedBeforeTheHostRecordIsTouched) {
    // The registry is declared before the block because the block is given its address; locals are
    // destroyed in reverse order, so the registry outlives the block.
    simhost::DataTypeRegistry registry;
    simhost::HostBlock block("not_this_block", &registry);
    // Any value other than the real version would do. Starting from 7 makes a stamp visible, since
    // a stamped record would read 5200229.
    block.record.sizes.recordVersion = 7;
    RhsList rhs;
    // The registration argument goes second, in the place of x, and FLAG fourth. With exactly four
    // arguments and nlhs 1 both count checks pass, so two faults remain for the module to choose
    // between: flag 3 and the wrong block name.
    rhs.add(simhost::makeEmptyDouble()).add(simhost::makeRegistrationArgument(&block.record));
    rhs.add(simhost::makeEmptyDouble()).add(simhost::makeDouble(3));

    const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());

    EXPECT_EQ(result.outcome.message, regtest::kMsgInvalidFlag) << "flag 3 is refused before the name is compared";
    EXPECT_EQ(block.record.sizes.recordVersion, 7) << "a refused call does not stamp the record";
    EXPECT_EQ(block.record.methods.mdlInitializeSizes, nullptr) << "a refused call installs nothing";
}

// Without an instantiation the TEST_P bodies of this suite would not run. The macro supplies the
// exits the platform supports and names the resulting tests after them.
INSTANTIATE_FOR_BOTH_ERROR_EXITS(RegistrationMessages);

// ---------------------------------------------------------------------------
// FLAG

enum class FlagVerdict { Accepted, NotAnInteger, InvalidFlag };

// Pads an array's data with 0xFF bytes up to eight bytes. Its one element is
// still read correctly by its own class, but a read of eight bytes as a
// double sees NaN: a module that read past the element would refuse the flag.
ArrayPtr withGuardBytes(ArrayPtr array) {
    // Only the storage grows; class and dimensions stay those of one element. An int8 zero becomes
    // 00 followed by seven FF bytes, a single zero becomes four 00 bytes and four FF bytes. The
    // array must hold at most eight bytes beforehand, as resize would cut a longer one.
    array->realBytes.resize(sizeof(double), 0xFF);
    return array;
}

// Both parts are zero, so the value itself would be an acceptable flag and only the complex
// attribute can cause the refusal.
ArrayPtr complexZero() {
    return simhost::makeComplexDouble(0.0, 0.0);
}

struct FlagCase {
    const char* intent;
    // Builds a new array for each call, because commandLineArgs takes the array over and the table
    // is walked once per error exit.
    std::function<ArrayPtr()> flag;
    // The two refusals are distinct: NotAnInteger means the argument yields no int32 value at all,
    // InvalidFlag means it yields one that is not 0.
    FlagVerdict verdict;
};

// The range rows come in pairs around the int32 limits. 2147483647 is an integer and so an invalid
// flag, while 2147483648 is not an integer in the module's sense; -2147483648 and -2147483649
// split the same way at the lower end.
const FlagCase kFlagCases[] = {
    {"0: the registration flag", [] { return simhost::makeDouble(0.0); }, FlagVerdict::Accepted},
    {"-0.0 equals 0", [] { return simhost::makeDouble(-0.0); }, FlagVerdict::Accepted},
    {"int8(0) read as one byte", [] { return withGuardBytes(simhost::makeNumericScalar(mxINT8_CLASS, 0)); },
     FlagVerdict::Accepted},
    {"single(0) read as four bytes", [] { return withGuardBytes(simhost::makeNumericScalar(mxSINGLE_CLASS, 0)); },
     FlagVerdict::Accepted},
    {"1-by-2 array",
     [] {
         // Both elements are 0, so a module that read the first one without counting would accept
         // this flag.
         return simhost::makeDoubleRow({0.0, 0.0});
     },
     FlagVerdict::NotAnInteger},
    {"0-by-0 array", [] { return simhost::makeEmptyDouble(); }, FlagVerdict::NotAnInteger},
    {"complex 0", complexZero, FlagVerdict::NotAnInteger},
    {"one-character text", [] { return simhost::makeString("0"); }, FlagVerdict::NotAnInteger},
    {"logical false is not numeric", [] { return simhost::makeLogical(false); }, FlagVerdict::NotAnInteger},
    {"0.5", [] { return simhost::makeDouble(0.5); }, FlagVerdict::NotAnInteger},
    {"single(0.5)", [] { return simhost::makeNumericScalar(mxSINGLE_CLASS, 0.5); }, FlagVerdict::NotAnInteger},
    {"2147483648, one past the int32 range", [] { return simhost::makeDouble(2147483648.0); },
     FlagVerdict::NotAnInteger},
    {"-2147483649, one below the int32 range", [] { return simhost::makeDouble(-2147483649.0); },
     FlagVerdict::NotAnInteger},
    {"NaN", [] { return simhost::makeDouble(kNaN); }, FlagVerdict::NotAnInteger},
    {"+Inf", [] { return simhost::makeDouble(kInf); }, FlagVerdict::NotAnInteger},
    {"-Inf", [] { return simhost::makeDouble(-kInf); }, FlagVerdict::NotAnInteger},
    {"one double whose data pointer is null holds no number",
     [] {
         // The array keeps its 1-by-1 size, double class and value 0. Only the data pointer it
         // hands out is null, so the pointer has to be tested before the element is read.
         ArrayPtr flag = simhost::makeDouble(0.0);
         flag->forgeNullData = true;
         return flag;
     },
     FlagVerdict::NotAnInteger},
    {"sparse 1-by-1 with nothing stored: the integer 0", [] { return simhost::makeSparse(1, 1, {}); },
     FlagVerdict::Accepted},
    {"sparse 1-by-1 holding 0.5, read by its stored index",
     [] {
         // The triple is row, column, value. A module that treated a sparse element as absent
         // without looking at the stored entries would read 0 here and accept the flag.
         return simhost::makeSparse(1, 1, {{0, 0, 0.5}});
     },
     FlagVerdict::NotAnInteger},
    {"sparse dimensions whose product wraps to 1 are not one element",
     [] { return simhost::makeSparse(wrapping_dims::ROWS, wrapping_dims::COLUMNS, {}); }, FlagVerdict::NotAnInteger},
    {"the same with a stored 3",
     [] {
         // If the wrapped element count of 1 were believed, the stored 3 would be read and the
         // message would be the invalid-flag one. Expecting the not-an-integer message shows that
         // the dimensions are judged first.
         return simhost::makeSparse(wrapping_dims::ROWS, wrapping_dims::COLUMNS, {{0, 0, 3.0}});
     },
     FlagVerdict::NotAnInteger},
    {"3", [] { return simhost::makeDouble(3.0); }, FlagVerdict::InvalidFlag},
    {"sparse 3",
     [] {
         // Counterpart of the sparse 0.5 row: the stored value is a whole number, so the refusal
         // moves from message 3 to message 4.
         return simhost::makeSparse(1, 1, {{0, 0, 3.0}});
     },
     FlagVerdict::InvalidFlag},
    {"-2147483648, the lowest int32", [] { return simhost::makeDouble(-2147483648.0); }, FlagVerdict::InvalidFlag},
    {"2147483647, the highest int32", [] { return simhost::makeDouble(2147483647.0); }, FlagVerdict::InvalidFlag},
    {"int8(3) read by its class", [] { return simhost::makeNumericScalar(mxINT8_CLASS, 3); }, FlagVerdict::InvalidFlag},
};

class RegistrationFlag : public regtest::BothErrorExits {};

// The call passes no dialog parameters. That is enough for an accepted flag, because the set-up
// writes numSFcnParams before it stops at the wrong parameter count.
TEST_P(RegistrationFlag, OnlyAWholeZeroOfOneRealNumericElementIsARegistration) {
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.intent);
        const RhsList rhs = regtest::commandLineArgs(c.flag());
        const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());
        switch (c.verdict) {
        case FlagVerdict::Accepted:
            EXPECT_FALSE(result.outcome.endedWithMessage) << "unexpected message: " << result.outcome.message;
            // An ASSERT, because the next line reads through the pointer. A failure leaves the
            // whole test, so the remaining rows are not run for this exit.
            ASSERT_NE(result.sizes, nullptr) << "an accepted flag returns the sizes vector";
            EXPECT_EQ(simhost::sizesWord(result.sizes.get(), 7), 5.0) << "the set-up ran: numSFcnParams 5";
            break;
        case FlagVerdict::NotAnInteger:
            EXPECT_EQ(result.outcome.message, regtest::kMsgFlagNotInteger) << "message 3";
            EXPECT_EQ(result.sizes, nullptr) << "a refused flag returns nothing";
            break;
        case FlagVerdict::InvalidFlag:
            EXPECT_EQ(result.outcome.message, regtest::kMsgInvalidFlag) << "message 4";
            EXPECT_EQ(result.sizes, nullptr) << "a refused flag returns nothing";
            break;
        }
    }
}

INSTANTIATE_FOR_BOTH_ERROR_EXITS(RegistrationFlag);

// ---------------------------------------------------------------------------
// The two forms of the call

enum class Form { Host, CommandLine };

// 2^57 in a 64-bit process, 2^32 in a 32-bit one: no user address reaches it.
constexpr double kUserAddressLimit = sizeof(void*) == 8 ? 0x1p57 : 0x1p32;

// A double holds whole numbers exactly only up to 2^53; above that an address survives the
// conversion only if its low bits are zero. The row that adds 1 to an address likewise needs the
// address to lie below that bound.
double addressOf(const void* record) {
    return static_cast<double>(reinterpret_cast<uintptr_t>(record));
}

// Lets a table row pass a braced list. The length of the list becomes the row count, so two values
// give the host's 2-by-1 shape and three values a 3-by-1 column.
ArrayPtr doubleColumn(std::vector<double> values) {
    return simhost::makeDoubleColumn(values);
}

// The real part is exactly what a host passes, in a 2-by-1 double array, so only the complex
// attribute, set by the last argument of makeArray, keeps the call on the command line.
ArrayPtr complexRegistrationArgument(const void* record) {
    ArrayPtr array = simhost::makeArray(mxDOUBLE_CLASS, {2, 1}, true);
    const double real[2] = {addressOf(record), regtest::kRecordVersion};
    std::memcpy(array->realBytes.data(), real, sizeof real);
    return array;
}

// The second element equals the record version as an int32, so the values alone would not give the
// array away. Its storage is 2 x 4 = 8 bytes, and element 1 read as a double would begin at byte
// 8, just past the end.
ArrayPtr int32RegistrationArgument() {
    ArrayPtr array = simhost::makeArray(mxINT32_CLASS, {2, 1});
    const int32_t data[2] = {1, 5200229};
    std::memcpy(array->realBytes.data(), data, sizeof data);
    return array;
}

// Starts from the argument the host form accepts and changes only the data pointer it hands out.
// Shape and class checks all pass, so the null test must come before the first read.
ArrayPtr nullDataRegistrationArgument(const void* record) {
    ArrayPtr array = simhost::makeRegistrationArgument(record);
    array->forgeNullData = true;
    return array;
}

// Sparse storage holds only the stored elements, so its data are no
// address-and-version pair even when it has two rows. Here both are stored,
// so the data read exactly like the host's own mark: only the sparse test
// keeps the call on the command line.
ArrayPtr sparseRegistrationArgument(const void* record) {
    const double address = static_cast<double>(reinterpret_cast<uintptr_t>(record));
    // Both entries lie in column 0 in row order, so the stored values come out as address first
    // and version second, the order the host's own argument uses.
    return simhost::makeSparse(2, 1, {{0, 0, address}, {1, 0, static_cast<double>(SFCN_RECORD_VERSION)}});
}

// Some hosts hand out a data pointer even for an empty array. Two rows and
// no columns: eight bytes of storage, no element; reading the version as
// element 1 would read past them.
ArrayPtr emptyWithDataPointer() {
    // The dimensions stay 2-by-0 while the storage gains one double of zeros. Neither the row
    // count nor a null test can refuse this argument; the element count has to.
    ArrayPtr array = simhost::makeEmptyDouble(2, 0);
    array->realBytes.assign(sizeof(double), 0);
    return array;
}

struct FormCase {
    const char* intent;
    // Receives the record of the block under test, so a row can start from its true address and
    // spoil a single property. Rows that ignore the pointer supply an address of their own.
    std::function<ArrayPtr(const SFcnRecord*)> secondArg;
    Form form;
};

// Rows with the true address test shape, class and version; rows with the right shape and version
// test the address. A wrong host verdict on a forged address would make the module use that
// address as a record, which may crash the test instead of failing an expectation.
const FormCase kFormCases[] = {
    {"the host's own 2-by-1 argument", [](const SFcnRecord* r) { return simhost::makeRegistrationArgument(r); },
     Form::Host},
    {"2 rows and 3 columns: only the rows are examined",
     [](const SFcnRecord* r) {
         // Arrays are stored by column, so the address and the version fill the first column as
         // elements 0 and 1 and the 9s fill the other two columns.
         return simhost::makeDoubleMatrix(2, 3, {addressOf(r), regtest::kRecordVersion, 9, 9, 9, 9});
     },
     Form::Host},
    {"version 5200229.5 is not the version",
     [](const SFcnRecord* r) {
         // Converted to an integer this would be cut to 5200229 and match, so the version has to
         // be compared as a double.
         return doubleColumn({addressOf(r), 5200229.5});
     },
     Form::CommandLine},
    {"3 rows",
     [](const SFcnRecord* r) {
         return doubleColumn({addressOf(r), regtest::kRecordVersion, 0});
     },
     Form::CommandLine},
    {"1-by-2 row",
     [](const SFcnRecord* r) {
         // In memory this is the same pair as the host's argument; only the dimensions, 1-by-2
         // instead of 2-by-1, tell them apart.
         return simhost::makeDoubleRow({addressOf(r), regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"0-by-0 empty", [](const SFcnRecord*) { return simhost::makeEmptyDouble(); }, Form::CommandLine},
    {"2-by-0 empty: two rows but no elements", [](const SFcnRecord*) { return simhost::makeEmptyDouble(2, 0); },
     Form::CommandLine},
    {"2-row int32 array is not read as doubles", [](const SFcnRecord*) { return int32RegistrationArgument(); },
     Form::CommandLine},
    {"2-row complex array", complexRegistrationArgument, Form::CommandLine},
    {"2 rows whose data pointer is null", nullDataRegistrationArgument, Form::CommandLine},
    {"2-row sparse array, even one whose data look like the host's mark", sparseRegistrationArgument,
     Form::CommandLine},
    {"forged address 0",
     [](const SFcnRecord*) {
         return doubleColumn({0, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"forged address 0.5",
     [](const SFcnRecord*) {
         // Not equal to 0 as a double, yet it becomes 0 when converted to an integer. A zero test
         // made before the conversion would let a null record through.
         return doubleColumn({0.5, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"forged address NaN",
     [](const SFcnRecord*) {
         // Converting a NaN to an integer type is undefined in C++, so it has to be ruled out
         // while the value is still a double. The same holds for 1e300, which no address type can
         // represent.
         return doubleColumn({kNaN, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"forged address 1e300, beyond every address",
     [](const SFcnRecord*) {
         return doubleColumn({1e300, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"2-by-0 empty whose host still hands out a data pointer: the version is not read",
     [](const SFcnRecord*) { return emptyWithDataPointer(); }, Form::CommandLine},
    // Addresses no record can have: in the first page, misaligned, or at
    // the top of the user address space and beyond.
    {"forged address 1, misaligned and in the first page",
     [](const SFcnRecord*) {
         return doubleColumn({1, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"forged address 4088, aligned but in the first page",
     [](const SFcnRecord*) {
         // 4088 is 4096 - 8, the last multiple of 8 in a 4096-byte page, so an alignment test for
         // 8 bytes passes and the low bound has to refuse it.
         return doubleColumn({4088, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"the record's own address plus one: misaligned",
     [](const SFcnRecord* r) {
         return doubleColumn({addressOf(r) + 1, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"the record's own address plus half its alignment",
     [](const SFcnRecord* r) {
         // With an alignment of 8 the offset is 4, which a test of the lowest bit alone, or one
         // for 4-byte alignment, would miss.
         return doubleColumn({addressOf(r) + alignof(SFcnRecord) / 2, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"forged address at the end of the user address space",
     [](const SFcnRecord*) {
         // The limit itself is refused, so the upper bound is exclusive. As a power of two it is
         // aligned and exact in a double, which leaves the range test as the only reason.
         return doubleColumn({kUserAddressLimit, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"forged address 2^63",
     [](const SFcnRecord*) {
         // One past the largest signed 64-bit integer, 9223372036854775807, so a conversion
         // through that type would overflow.
         return doubleColumn({9223372036854775808.0, regtest::kRecordVersion});
     },
     Form::CommandLine},
    {"forged negative address",
     [](const SFcnRecord* r) {
         // Has the magnitude of a real, aligned address, so only the sign is wrong. Converting a
         // negative double of this size to an unsigned type is undefined, so the sign must be
         // tested first.
         return doubleColumn({-addressOf(r), regtest::kRecordVersion});
     },
     Form::CommandLine},
};

// A plain TEST is enough here: no row expects a message, so the way mexErrMsgTxt leaves does not
// matter.
TEST(RegistrationForm, OnlyARealDoubleTwoRowArgumentWithTheVersionMarksAHostCall) {
    for (const FormCase& c : kFormCases) {
        SCOPED_TRACE(c.intent);
        simhost::DataTypeRegistry registry;
        // The block carries the module's own base name, so the name comparison of the host form
        // succeeds and the argument's form alone decides the result.
        simhost::HostBlock block(moduleUnderTest().baseName(), &registry);
        block.setParams(regtest::blockParams(3));
        block.record.sizes.recordVersion = 7;
        // Taken after the test's own changes to the record and just before the call, so a later
        // difference can come only from the call.
        const std::vector<unsigned char> before = regtest::bytesOf(block.record);

        RhsList rhs;
        // The list is t, the argument under test, u, FLAG 0 and five parameters: nine arguments, a
        // complete call in either form.
        rhs.add(simhost::makeEmptyDouble()).add(c.secondArg(&block.record)).add(simhost::makeEmptyDouble());
        rhs.add(simhost::makeDouble(0)).add(regtest::blockParams(3));
        const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());

        ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;
        ASSERT_NE(result.sizes, nullptr) << "both forms return the sizes vector";
        if (c.form == Form::Host) {
            EXPECT_EQ(block.record.sizes.recordVersion, 5200229) << "the host record is stamped";
            EXPECT_NE(block.record.methods.mdlInitializeSizes, nullptr) << "methods are installed in the host record";
            EXPECT_TRUE(simhost::callocLog().empty()) << "a host call makes no record of its own";
        } else {
            // Comparing raw bytes catches a write to any field, including ones this test does not
            // name.
            EXPECT_EQ(regtest::bytesOf(block.record), before) << "a command-line call leaves the host record alone";
            ASSERT_FALSE(simhost::callocLog().empty()) << "a command-line call makes its own record";
            EXPECT_EQ(simhost::callocLog()[0].elementSize, sizeof(SFcnRecord))
                << "the first allocation is the command-line record";
            EXPECT_EQ(simhost::sizesWord(result.sizes.get(), 31), 2.0)
                << "the command-line port-count functions set sizeFlags bit 1";
        }
    }
}

// ---------------------------------------------------------------------------
// Sizes vector of command-line calls

struct SizesCase {
    const char* intent;
    int nlhs;
    std::function<std::vector<ArrayPtr>()> params;
    // The full 38 words, not just the interesting ones, so a stray write to an element that should
    // stay zero also fails the row.
    std::vector<double> expected;
};

// Meant for counts of 0 to 5. A larger count would make resize append default-made pointers
// instead of arrays, which is why the six-parameter case has its own helper.
std::vector<ArrayPtr> firstParams(size_t count) {
    std::vector<ArrayPtr> params = regtest::blockParams();
    params.resize(count);
    return params;
}

std::vector<ArrayPtr> sixParams() {
    std::vector<ArrayPtr> params = regtest::blockParams();
    params.push_back(simhost::makeDouble(0));
    return params;
}

// With a wrong parameter count the set-up stops after numSFcnParams.
const std::vector<double> kSizesStoppedAtCount = regtest::sizesWith({{7, 5}, {19, 5200229}, {23, 0x2000}});
// Five parameters: one input port, no outputs, one sample time, options
// 0x20 | 0x2000, sizeFlags bit 1 from the command-line port-count functions.
const std::vector<double> kSizesTxMode1 = regtest::sizesWith(
    {{3, 1}, {6, 1}, {7, 5}, {19, 5200229}, {23, 0x2020}, {31, 2}});
// Differs from the TxMode 1 vector only in element 10, the single PWork entry.
const std::vector<double> kSizesTxMode3 = regtest::sizesWith(
    {{3, 1}, {6, 1}, {7, 5}, {10, 1}, {19, 5200229}, {23, 0x2020}, {31, 2}});

// The argument count in a row's text is four plus its parameters. Zero, two, four and six
// parameters all give the same short vector: options stay at 0x2000, and the ports, sample time
// and bit 0x20 appear only once the count is five.
const SizesCase kSizesCases[] = {
    {"four arguments: no parameters", 1, [] { return firstParams(0); }, kSizesStoppedAtCount},
    {"six arguments: two parameters", 1, [] { return firstParams(2); }, kSizesStoppedAtCount},
    {"eight arguments: one parameter short", 1, [] { return firstParams(4); }, kSizesStoppedAtCount},
    {"ten arguments: one parameter too many", 1, sixParams, kSizesStoppedAtCount},
    {"nine arguments, TxMode 1", 1, [] { return regtest::blockParams(1); }, kSizesTxMode1},
    {"nine arguments, TxMode 3: one PWork", 1, [] { return regtest::blockParams(3); }, kSizesTxMode3},
    {"left-hand count 0 still gets the vector", 0, [] { return regtest::blockParams(3); }, kSizesTxMode3},
};

TEST(CommandLineSizes, SizesVectorHoldsExactlyTheDeclaredWords) {
    for (const SizesCase& c : kSizesCases) {
        SCOPED_TRACE(c.intent);
        const RhsList rhs = regtest::commandLineArgs(c.params());
        const auto result = simhost::commandLineCall(moduleUnderTest(), c.nlhs, rhs.handles());
        // With five parameters the set-up leaves its connection message in the record's error
        // status, but the call still returns normally with a vector.
        ASSERT_FALSE(result.outcome.endedWithMessage)
            << "the set-up's error status is never reported: " << result.outcome.message;
        const std::vector<double> words = regtest::sizesVector(result.sizes.get());
        // sizesVector returns fewer words when the array is missing or short, so the length must
        // be settled before the loop indexes both vectors.
        ASSERT_EQ(words.size(), 38u);
        for (size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i], c.expected[i]) << "sizes vector element " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// The command-line record, seen through the host's allocation log

const SFcnRecord* commandLineRecord() {
    const auto& log = simhost::callocLog();
    // All three conditions are needed before the cast: the log must have an entry, and that entry
    // must be one block of exactly the record's size. Otherwise the caller gets null and stops at
    // its own ASSERT.
    if (log.empty() || log[0].count != 1 || log[0].elementSize != sizeof(SFcnRecord)) return nullptr;
    return static_cast<const SFcnRecord*>(log[0].memory);
}

// Compares the whole table with a zero-filled one, so a slot added to the struct later is covered
// without a change here.
bool allSlotsNull(const SFcnMethods& methods) {
    SFcnMethods none{};
    return std::memcmp(&methods, &none, sizeof none) == 0;
}

// Reads the record after the call has returned. The argument list must stay alive until the end,
// because the record's parameter array is compared with the handles it owns.
TEST(CommandLineRecord, FiveParametersGiveARecordWithItsPortAndTheConnectionMessage) {
    const RhsList rhs = regtest::commandLineArgs(regtest::blockParams(3));
    const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());
    ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;

    const auto& log = simhost::callocLog();
    // The rest of the test uses log[0] to log[3] by position, so a different number of allocations
    // has to stop it here.
    ASSERT_EQ(log.size(), 4u) << "record, model information, parameter handles, one input port";
    const SFcnRecord* S = commandLineRecord();
    ASSERT_NE(S, nullptr) << "the first allocation is one SFcnRecord";

    EXPECT_EQ(S->rootRecord, S) << "a command-line record carries its own error status";
    // An ASSERT, since building a std::string from a null pointer on the next line is undefined.
    ASSERT_NE(S->errorStatus, nullptr) << "a fresh input port is not connected";
    EXPECT_EQ(std::string(S->errorStatus), regtest::kMsgNotConnected) << "the set-up's connection message";
    EXPECT_EQ(std::string(S->modelName), regtest::kSFunctionName) << "modelName is the S-function name";
    EXPECT_EQ(std::string(S->path), regtest::kSFunctionName) << "path is the S-function name";
    EXPECT_EQ(S->dlgParamCount, 5) << "right-hand count minus 4";

    EXPECT_EQ(log[1].memory, S->modelInfo) << "the second allocation is the model information";
    // Compares the product because calloc takes a count and an element size, and only the total is
    // fixed here.
    EXPECT_EQ(log[1].elementSize * log[1].count, sizeof(SFcnModelInfo)) << "one SFcnModelInfo";
    ASSERT_NE(S->modelInfo, nullptr);
    EXPECT_EQ(S->modelInfo->simMode, SIM_MODE_SIZES_CALL_ONLY) << "a sizes query only";

    EXPECT_EQ(log[2].memory, static_cast<const void*>(S->dlgParams)) << "the third allocation holds the handles";
    EXPECT_EQ(log[2].count, 5u) << "one handle per parameter";
    for (int i = 0; i < 5; ++i) {
        // Dialog parameters start after t, x, u and FLAG: parameter 0 is rhs[4] and parameter 4 is
        // rhs[8].
        EXPECT_EQ(S->dlgParams[i], rhs[4 + static_cast<size_t>(i)])
            << "parameter " << i << " is the right-hand handle itself, not a copy";
    }

    EXPECT_EQ(log[3].memory, S->inputPorts) << "the fourth allocation is the input port";
    EXPECT_EQ(log[3].count, 1u) << "one input port record";
    EXPECT_EQ(log[3].elementSize, sizeof(InputPortRecord));
    EXPECT_EQ(S->outputPorts, nullptr) << "zero output ports allocate nothing";
    EXPECT_EQ(S->inputPorts[0].width, DYNAMICALLY_SIZED) << "TxMode 3 sizes the input dynamically";
    EXPECT_EQ(S->inputPorts[0].dataTypeId, DYNAMICALLY_TYPED) << "the input is negotiated later";
    EXPECT_EQ(S->inputPorts[0].attributes, 0x2u) << "bit 1 set on a zero-filled port";

    EXPECT_EQ(S->sizes.sizeFlags, 0x2u) << "bit 1 from the port-count functions, nothing else";
    EXPECT_EQ(S->sizes.options, 0x2020u) << "the record keeps 0x20 | 0x2000";
    EXPECT_EQ(S->dlgParamAttribs, nullptr) << "no attribute words";
    EXPECT_EQ(S->methods2, nullptr) << "no second method table";
    EXPECT_TRUE(allSlotsNull(S->methods)) << "nothing is installed in a command-line record";
    EXPECT_EQ(S->getDataTypeIdFcn, nullptr) << "no registry";
    EXPECT_EQ(S->registerDataTypeFcn, nullptr) << "no registry";
    EXPECT_EQ(S->sampleTimes, nullptr) << "no sample-time arrays";
}

// With nothing beyond FLAG, two of the four allocations of the full call disappear: the parameter
// handles and the input port.
TEST(CommandLineRecord, FourArgumentsGiveARecordWithoutParametersOrPorts) {
    const RhsList rhs = regtest::commandLineArgs();
    const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());
    ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;

    EXPECT_EQ(simhost::callocLog().size(), 2u) << "record and model information only";
    const SFcnRecord* S = commandLineRecord();
    ASSERT_NE(S, nullptr) << "the first allocation is one SFcnRecord";
    EXPECT_EQ(S->dlgParamCount, 0) << "no parameters";
    EXPECT_EQ(S->dlgParams, nullptr) << "no handle array without parameters";
    EXPECT_EQ(S->errorStatus, nullptr) << "the set-up stops at its count test before any port exists";
    EXPECT_EQ(S->inputPorts, nullptr) << "no port declared";
    EXPECT_EQ(S->sizes.recordVersion, 5200229) << "stamped all the same";
}

// The port-count functions stay reachable through the record after the call;
// the host keeps the call's memory until its next entry call.
TEST(CommandLineRecord, PortCountFunctionsRefuseNegativeCountsAndAllocateNothingForZero) {
    const RhsList rhs = regtest::commandLineArgs(regtest::blockParams(2));
    const auto result = simhost::commandLineCall(moduleUnderTest(), 1, rhs.handles());
    ASSERT_FALSE(result.outcome.endedWithMessage) << result.outcome.message;
    // The helper returns a pointer to const for the tests that only read. This one writes to the
    // record and calls its functions, which is allowed because the memory itself was allocated as
    // writable.
    auto* S = const_cast<SFcnRecord*>(commandLineRecord());
    ASSERT_NE(S, nullptr);
    ASSERT_NE(S->setNumInputPortsFcn, nullptr);
    ASSERT_NE(S->setNumOutputPortsFcn, nullptr);
    EXPECT_EQ(S->setNumInputPortsArg, S) << "the argument is the record itself";
    EXPECT_EQ(S->setNumOutputPortsArg, S) << "the argument is the record itself";

    // The pointer and the log size are the baseline for the direct calls below, so they must be
    // taken after the registration call and before the first of those.
    InputPortRecord* const ports = S->inputPorts;
    const size_t allocations = simhost::callocLog().size();
    // Also clears bit 1, which the registration had set. The accepted call further down must
    // therefore set it again: 0x10 | 0x2 = 0x12.
    S->sizes.sizeFlags = 0x10;  // a bit of the host's own, to see it kept

    // The functions answer 0 for refused and 1 for accepted. A refusal has to come before any
    // store, so the count of 1 from the registration must survive.
    EXPECT_EQ(S->setNumInputPortsFcn(S->setNumInputPortsArg, -1), 0) << "a negative count is refused";
    EXPECT_EQ(S->sizes.numInputPorts, 1) << "refused: count unchanged";
    EXPECT_EQ(S->sizes.sizeFlags, 0x10u) << "refused: flags unchanged";
    EXPECT_EQ(S->inputPorts, ports) << "refused: ports unchanged";

    EXPECT_EQ(S->setNumOutputPortsFcn(S->setNumOutputPortsArg, -1), 0) << "a negative count is refused";
    EXPECT_EQ(S->sizes.sizeFlags, 0x10u) << "refused: flags unchanged";

    EXPECT_EQ(S->setNumInputPortsFcn(S->setNumInputPortsArg, 0), 1) << "zero ports are accepted";
    EXPECT_EQ(S->sizes.numInputPorts, 0) << "count stored";
    EXPECT_EQ(S->sizes.sizeFlags, 0x12u) << "bit 1 added, other bits kept";
    // After a count of 0 the array pointer is still set, so numInputPorts, not the pointer, tells
    // how many ports are declared.
    EXPECT_EQ(S->inputPorts, ports) << "a count of 0 leaves the port array as it was";
    EXPECT_EQ(simhost::callocLog().size(), allocations) << "a count of 0 allocates nothing";

    EXPECT_EQ(S->setNumOutputPortsFcn(S->setNumOutputPortsArg, 2), 1) << "two output ports are accepted";
    EXPECT_EQ(S->sizes.numOutputPorts, 2) << "count stored";
    // Stops here if nothing was allocated, since back() below would then show an older entry of
    // the registration call.
    ASSERT_EQ(simhost::callocLog().size(), allocations + 1) << "one new array of port records";
    EXPECT_EQ(simhost::callocLog().back().memory, S->outputPorts) << "the new array replaces the field";
    EXPECT_EQ(simhost::callocLog().back().count, 2u) << "one record per port";
}

}  // namespace
