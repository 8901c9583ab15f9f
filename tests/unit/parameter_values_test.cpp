// The module's readers of host numbers: the one truncation of a double to
// int32, and the element reader that reads each class by its own element
// type. Arrays come from the project's host, which allocates each array's
// data at its exact size, so a read of one byte too many shows in the
// sanitizer build.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "host_interface/parameter_values.h"
#include "sim_host/mx_array.h"
#include "tests/support/wrapping_dims.h"

namespace {

using simhost::ArrayPtr;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();

TEST(TruncateToInt32, TruncatesTowardZeroAndIsDefinedForEveryDouble) {
    struct Case {
        const char* intent;
        double value;
        int32_t expected;
    };
    const Case cases[] = {
        {"a whole number stays", 3.0, 3},
        {"a fraction truncates toward zero", 3.9, 3},
        {"a negative fraction truncates toward zero", -3.9, -3},
        {"-0.5 gives 0", -0.5, 0},
        {"the highest int32 stays", 2147483647.0, kHighest},
        {"one above the range saturates", 2147483648.0, kHighest},
        {"the lowest int32 stays", -2147483648.0, kLowest},
        {"just inside the lowest end truncates up", -2147483648.5, kLowest},
        {"one below the range saturates", -2147483649.0, kLowest},
        {"+infinity saturates high", kInf, kHighest},
        {"-infinity saturates low", -kInf, kLowest},
        {"NaN gives 0", kNaN, 0},
        {"huge gives the highest", 1e300, kHighest},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncateToInt32(c.value), c.expected) << c.intent;
    }
}

// Two elements of a class, the second holding `bytes`; reading element 1
// must use the class's element size as its stride and read no further.
ArrayPtr secondElementHolding(mxClassID classId, const void* bytes, size_t size) {
    ArrayPtr array = simhost::makeArray(classId, {1, 2});
    EXPECT_EQ(array->realBytes.size(), 2 * size) << "two elements of " << size << " bytes";
    std::memset(array->realBytes.data(), 0xFF, size);  // element 0 differs from element 1
    std::memcpy(array->realBytes.data() + size, bytes, size);
    return array;
}

template <typename T>
ArrayPtr secondElement(mxClassID classId, T value) {
    return secondElementHolding(classId, &value, sizeof value);
}

TEST(ArrayElementAsDouble, ReadsEachClassByItsOwnElementType) {
    struct Case {
        const char* intent;
        ArrayPtr array;
        double expected;
    };
    std::vector<Case> cases;
    cases.push_back({"double", secondElement(mxDOUBLE_CLASS, -2.5), -2.5});
    cases.push_back({"single", secondElement(mxSINGLE_CLASS, 0.5f), 0.5});
    cases.push_back({"int8", secondElement<int8_t>(mxINT8_CLASS, -128), -128.0});
    cases.push_back({"uint8", secondElement<uint8_t>(mxUINT8_CLASS, 255), 255.0});
    cases.push_back({"int16", secondElement<int16_t>(mxINT16_CLASS, -32768), -32768.0});
    cases.push_back({"uint16", secondElement<uint16_t>(mxUINT16_CLASS, 65535), 65535.0});
    cases.push_back({"int32", secondElement<int32_t>(mxINT32_CLASS, kLowest), -2147483648.0});
    cases.push_back({"uint32", secondElement<uint32_t>(mxUINT32_CLASS, 4294967295u), 4294967295.0});
    cases.push_back({"int64", secondElement<int64_t>(mxINT64_CLASS, -(int64_t{1} << 40)), -1099511627776.0});
    cases.push_back({"uint64", secondElement<uint64_t>(mxUINT64_CLASS, uint64_t{1} << 63), 9223372036854775808.0});
    cases.push_back({"logical: one byte per element", secondElement<uint8_t>(mxLOGICAL_CLASS, 1), 1.0});
    cases.push_back({"char: 16-bit characters", secondElement<uint16_t>(mxCHAR_CLASS, 'A'), 65.0});
    for (const Case& c : cases) {
        EXPECT_EQ(arrayElementAsDouble(c.array.get(), 1), c.expected) << c.intent;
    }
}

TEST(ArrayElementAsDouble, AnArrayWithoutNumbersReadsAsNaN) {
    struct Case {
        const char* intent;
        ArrayPtr array;
    };
    std::vector<Case> cases;
    cases.push_back({"a cell array has no element data", simhost::makeArray(mxCELL_CLASS, {1, 1})});
    cases.push_back({"a struct array has no element data", simhost::makeArray(mxSTRUCT_CLASS, {1, 1})});
    ArrayPtr forged = simhost::makeDouble(1.0);
    forged->forgeNullData = true;
    cases.push_back({"a double whose data pointer is null", std::move(forged)});
    // A class the module does not know, with data behind it: still no number.
    ArrayPtr unknown = simhost::makeDouble(1.0);
    unknown->classId = mxFUNCTION_CLASS;
    cases.push_back({"a function handle, even with bytes behind it", std::move(unknown)});
    for (const Case& c : cases) {
        EXPECT_TRUE(std::isnan(arrayElementAsDouble(c.array.get(), 0))) << c.intent;
    }
}

// Rows times columns, never wrapped: a count that does not fit saturates, so
// a huge sparse array never passes for one of one or two elements.
TEST(ElementCount, MultipliesTheDimensionsWithoutWrapping) {
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    struct Case {
        const char* intent;
        ArrayPtr array;
        size_t expected;
    };
    std::vector<Case> cases;
    cases.push_back({"0-by-0", simhost::makeEmptyDouble(), 0});
    cases.push_back({"3-by-0", simhost::makeEmptyDouble(3, 0), 0});
    cases.push_back({"2-by-3", simhost::makeArray(mxDOUBLE_CLASS, {2, 3}), 6});
    cases.push_back({"2-by-3-by-4: the columns are every dimension after the first",
                     simhost::makeArray(mxINT8_CLASS, {2, 3, 4}), 24});
    cases.push_back({"sparse 5-by-7", simhost::makeSparse(5, 7, {}), 35});
    cases.push_back({"sparse whose product wraps to 1",
                     simhost::makeSparse(wrapping_dims::ROWS, wrapping_dims::COLUMNS, {}), kMax});
    cases.push_back({"sparse whose product wraps to 2",
                     simhost::makeSparse(wrapping_dims::ROWS, 2 * wrapping_dims::COLUMNS, {}), kMax});
    cases.push_back({"sparse 0 rows of huge width", simhost::makeSparse(0, 1000, {}), 0});
    // Rows as many as fit beside two columns: 2^64 - 2 (2^32 - 2), one short
    // of the saturated count.
    cases.push_back({"sparse, the most rows that two columns allow", simhost::makeSparse(kMax / 2, 2, {}), kMax - 1});
    for (const Case& c : cases) {
        EXPECT_EQ(elementCount(c.array.get()), c.expected) << c.intent;
    }
}

// Sparse data hold only the stored values: an element is found by its row
// and column, and an element that is not stored is 0, whatever lies in the
// data. A read past the stored values shows in the sanitizer build.
TEST(ArrayElementAsDouble, ReadsSparseStorageByItsStoredIndices) {
    // 3-by-2, column-major: [0 -1; 0 0; 5 0] stored as (2,0)=5 and (0,1)=-1.
    const ArrayPtr doubles = simhost::makeSparse(3, 2, {{2, 0, 5.0}, {0, 1, -1.0}});
    const double expected[] = {0, 0, 5, -1, 0, 0};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(arrayElementAsDouble(doubles.get(), i), expected[i]) << "sparse double element " << i;
    }
    const ArrayPtr logicals = simhost::makeSparse(2, 1, {{1, 0, 1.0}}, mxLOGICAL_CLASS);
    EXPECT_EQ(arrayElementAsDouble(logicals.get(), 0), 0.0) << "a logical not stored is false";
    EXPECT_EQ(arrayElementAsDouble(logicals.get(), 1), 1.0) << "a stored logical is true";
    const ArrayPtr nothing = simhost::makeSparse(1, 2, {});
    EXPECT_EQ(arrayElementAsDouble(nothing.get(), 1), 0.0) << "nothing stored, no data: still 0";
    ArrayPtr noIndex = simhost::makeSparse(1, 1, {{0, 0, 5.0}});
    noIndex->forgeNullIndex = true;
    EXPECT_EQ(arrayElementAsDouble(noIndex.get(), 0), 0.0) << "a sparse array without its index holds nothing to find";
}

TEST(ArrayElementsAsInt32, ConvertsFullAndSparseStorageElementByElement) {
    struct Case {
        const char* intent;
        ArrayPtr array;
        std::vector<int32_t> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"full doubles, truncated and saturated",
                     simhost::makeDoubleRow({1.9, -1.9, 1e10, kNaN}),
                     {1, -1, kHighest, 0}});
    cases.push_back({"sparse doubles: stored values in place, the rest 0",
                     simhost::makeSparse(2, 3, {{1, 0, 7.5}, {0, 2, -3.0}, {1, 2, 1e12}}),
                     {0, 7, 0, 0, -3, kHighest}});
    cases.push_back({"sparse logical", simhost::makeSparse(1, 3, {{0, 1, 1.0}}, mxLOGICAL_CLASS), {0, 1, 0}});
    cases.push_back({"sparse with nothing stored", simhost::makeSparse(2, 2, {}), {0, 0, 0, 0}});
    ArrayPtr noData = simhost::makeSparse(1, 2, {{0, 1, 9.0}});
    noData->forgeNullData = true;
    cases.push_back({"sparse storing a value whose data answer null: nothing to read", std::move(noData), {0, 0}});
    ArrayPtr noIndex = simhost::makeSparse(1, 2, {{0, 1, 9.0}});
    noIndex->forgeNullIndex = true;
    cases.push_back({"sparse without its index: nothing placed", std::move(noIndex), {0, 0}});
    ArrayPtr noNumbers = simhost::makeDoubleRow({5.0, 6.0});
    noNumbers->classId = mxFUNCTION_CLASS;  // bytes behind it, but no numbers
    cases.push_back({"a class without numbers, even with bytes behind it: zeros", std::move(noNumbers), {0, 0}});
    for (const Case& c : cases) {
        std::vector<int32_t> out(c.expected.size(), 0);  // zero-filled, as mxCalloc hands it out
        arrayElementsAsInt32(c.array.get(), out.size(), out.data());
        EXPECT_EQ(out, c.expected) << c.intent;
    }
}

template <typename T>
ArrayPtr rowOf(mxClassID classId, const std::vector<T>& values) {
    ArrayPtr array = simhost::makeArray(classId, {1, values.size()});
    EXPECT_EQ(array->realBytes.size(), values.size() * sizeof(T)) << "the class's element size";
    std::memcpy(array->realBytes.data(), values.data(), array->realBytes.size());
    return array;
}

// Each class with its extremes, in rows of six elements so that the
// conversion's four-at-a-time loop and its tail both run.
TEST(ArrayElementsAsInt32, ConvertsEachClassByItsOwnElementType) {
    constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* intent;
        ArrayPtr array;
        std::vector<int32_t> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"double",
                     rowOf<double>(mxDOUBLE_CLASS, {2.9, -2.9, 2147483647.5, -2147483648.5, kInf, kNaN}),
                     {2, -2, kHighest, kLowest, kHighest, 0}});
    cases.push_back({"single",
                     rowOf<float>(mxSINGLE_CLASS, {2.5f, -0.5f, 3e9f, -3e9f, -INFINITY, kFloatNaN}),
                     {2, 0, kHighest, kLowest, kLowest, 0}});
    cases.push_back({"int8", rowOf<int8_t>(mxINT8_CLASS, {-128, 127, -1, 0, 1, 5}), {-128, 127, -1, 0, 1, 5}});
    cases.push_back({"uint8", rowOf<uint8_t>(mxUINT8_CLASS, {255, 0, 128, 1, 2, 3}), {255, 0, 128, 1, 2, 3}});
    cases.push_back(
        {"int16", rowOf<int16_t>(mxINT16_CLASS, {-32768, 32767, -1, 0, 1, 2}), {-32768, 32767, -1, 0, 1, 2}});
    cases.push_back({"uint16", rowOf<uint16_t>(mxUINT16_CLASS, {65535, 0, 1, 2, 3, 4}), {65535, 0, 1, 2, 3, 4}});
    cases.push_back(
        {"int32", rowOf<int32_t>(mxINT32_CLASS, {kLowest, kHighest, -1, 0, 1, 2}), {kLowest, kHighest, -1, 0, 1, 2}});
    cases.push_back({"uint32 above the int32 range saturates",
                     rowOf<uint32_t>(mxUINT32_CLASS, {4294967295u, 2147483648u, 2147483647u, 0, 1, 2}),
                     {kHighest, kHighest, kHighest, 0, 1, 2}});
    cases.push_back({"int64 saturates at both ends",
                     rowOf<int64_t>(mxINT64_CLASS, {INT64_MIN, INT64_MAX, -2147483649LL, 2147483648LL, -7, 7}),
                     {kLowest, kHighest, kLowest, kHighest, -7, 7}});
    cases.push_back({"uint64",
                     rowOf<uint64_t>(mxUINT64_CLASS, {UINT64_MAX, 2147483648ULL, 2147483647ULL, 0, 1, 2}),
                     {kHighest, kHighest, kHighest, 0, 1, 2}});
    cases.push_back(
        {"logical bytes as they are stored", rowOf<uint8_t>(mxLOGICAL_CLASS, {1, 0, 1, 1, 0, 2}), {1, 0, 1, 1, 0, 2}});
    cases.push_back({"char codes", rowOf<uint16_t>(mxCHAR_CLASS, {65, 0xFFFF, 0, 1, 2, 3}), {65, 65535, 0, 1, 2, 3}});
    for (const Case& c : cases) {
        std::vector<int32_t> out(c.expected.size(), -99);
        arrayElementsAsInt32(c.array.get(), out.size(), out.data());
        EXPECT_EQ(out, c.expected) << c.intent;
    }
}

// A class without numbers that still hands out data (a host may) has
// elements that read as NaN, that is 0: the conversion writes nothing, and
// the caller's words, zero-filled as mxCalloc hands them out, are the answer.
// Here they start as -99 to show that nothing is written, in full storage
// and in sparse storage alike.
TEST(ArrayElementsAsInt32, AClassWithoutNumbersWritesNothing) {
    ArrayPtr cells = simhost::makeArray(mxCELL_CLASS, {1, 5});
    cells->realBytes.assign(5 * sizeof(double), 0xFF);
    std::vector<int32_t> out(5, -99);
    arrayElementsAsInt32(cells.get(), out.size(), out.data());
    EXPECT_EQ(out, std::vector<int32_t>(5, -99)) << "full storage: nothing written";

    ArrayPtr sparseCells = simhost::makeArray(mxCELL_CLASS, {2, 2});
    sparseCells->isSparse = true;
    sparseCells->ir = {1};
    sparseCells->jc = {0, 1, 1};  // one element stored, at row 1 of column 0
    sparseCells->realBytes.assign(sizeof(double), 0xFF);
    std::vector<int32_t> sparseOut(4, -99);
    arrayElementsAsInt32(sparseCells.get(), sparseOut.size(), sparseOut.data());
    EXPECT_EQ(sparseOut, std::vector<int32_t>(4, -99)) << "sparse storage: nothing written";
}

}  // namespace
