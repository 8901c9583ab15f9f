/*
 * Describes module call arguments once, as Argument values, and renders each in two forms: the
 * text of an Octave expression and an array of the simulated host. The two renderings must denote
 * the same value, so a storage kind or class added to one has to be added to the other. The
 * constructors refuse shapes and values that the renderings could not carry alike, and the
 * generators build on them, from a fixed catalogue up to whole random calls. Randomness comes only
 * from the Random passed in, so adding, dropping or reordering a draw changes what a given seed
 * produces afterwards.
 */
#include "arguments.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host_interface/sfunction_record.h"

namespace differential {

namespace {

// Largest element count of a sparse array, 2^63 - 1, before tags() calls it uncountable.
constexpr uint64_t OCTAVE_INDEX_LIMIT = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// An element size of 0 is taken as the sign that a class holds no numbers.
bool hasNumbers(mxClassID classId) {
    return simhost::elementSize(classId) != 0;
}

// The name Octave gives the class, which is also its conversion function.
const char* className(mxClassID classId) {
    // These names end up inside expressions as functions and as class arguments, and in tags() as
    // labels, so a changed spelling alters all three uses.
    switch (classId) {
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxFUNCTION_CLASS: return "function_handle";
    default: return "unknown";
    }
}

// Exact in Octave's reading of a literal: 17 significant digits.
std::string number(double value) {
    // The special values come first because printf spells them its own way, while Octave reads NaN
    // and Inf. Both zeros compare equal to 0.0, so only signbit keeps -0 apart from 0.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    // The longest result has a sign, 17 digits, a point and an exponent such as e-308, 24
    // characters in all, so 40 bytes leave room for the terminator.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string numberList(const std::vector<double>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : ", ") + number(values[i]);
    return text + "]";
}

// Makes one size vector, so the same text serves any number of dimensions: {2, 0, 5} gives "[2 0
// 5]".
std::string dimsText(const std::vector<size_t>& dims) {
    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i) text += (i == 0 ? "" : " ") + std::to_string(dims[i]);
    return text + "]";
}

// values converted to the class, as a row.
std::string typedRow(mxClassID classId, const std::vector<double>& values) {
    // A bare literal is already double. For the other classes Octave converts the list itself, so
    // int8 values {1, 0, 1} become "int8([1, 0, 1])" and 9.3e18 as int64 saturates. hostArray must
    // arrive at the same result through storeElement.
    if (classId == mxDOUBLE_CLASS) return numberList(values);
    return std::string(className(classId)) + "(" + numberList(values) + ")";
}

// Keeps the exact shape of an array without elements: int16 with {0, 3} gives "zeros([0 3],
// 'int16')".
std::string emptyOf(mxClassID classId, const std::vector<size_t>& dims) {
    const std::string shape = dimsText(dims);
    switch (classId) {
    case mxDOUBLE_CLASS: return "zeros(" + shape + ")";
    case mxLOGICAL_CLASS: return "false(" + shape + ")";
    case mxCHAR_CLASS: return "char(zeros(" + shape + "))";
    default: return "zeros(" + shape + ", '" + className(classId) + "')";
    }
}

// Leaves the conversion to makeNumericScalar by building a one-element array and copying its bytes
// out. The destination needs room for one element of the class; memcpy puts no demand on its
// alignment.
void storeElement(unsigned char* bytes, mxClassID classId, double value) {
    const simhost::ArrayPtr element = simhost::makeNumericScalar(classId, value);
    std::memcpy(bytes, element->realBytes.data(), element->realBytes.size());
}

// choices must not be empty, since size() - 1 would wrap around. The bounds of the distribution
// are inclusive, hence the - 1. The result refers into choices and lives no longer than it does.
template <typename T>
const T& pick(Random& random, const std::vector<T>& choices) {
    return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
}

// The draw lies in [0, 1) and the comparison is strict, so a probability of 0 is never met. One
// number is drawn whatever the answer.
bool chance(Random& random, double probability) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(random) < probability;
}

}  // namespace

// --- Constructors ----------------------------------------------------------

Argument full(mxClassID classId, std::vector<size_t> dims, std::vector<double> real) {
    Argument argument;
    argument.classId = classId;
    argument.dims = std::move(dims);
    argument.real = std::move(real);
    // The values are in column-major order, as reshape fills them, and {2, 3} needs exactly six.
    // The count is taken from argument.dims because dims has been moved from.
    if (argument.real.size() != elementCount(argument)) throw std::invalid_argument("full: values do not fit the dims");
    return argument;
}

// The length is compared with argument.real, since real has been moved from by then. The complex
// flag stays set even when the imaginary parts are all 0, which is why the expression needs
// complex().
Argument fullComplex(mxClassID classId, std::vector<size_t> dims, std::vector<double> real, std::vector<double> imag) {
    Argument argument = full(classId, std::move(dims), std::move(real));
    if (imag.size() != argument.real.size()) throw std::invalid_argument("fullComplex: parts differ in length");
    argument.isComplex = true;
    argument.imag = std::move(imag);
    return argument;
}

// The value is kept as a double whatever the class; it is converted only when the argument is
// rendered.
Argument scalar(double value, mxClassID classId) {
    return full(classId, {1, 1}, {value});
}

Argument empty(mxClassID classId, std::vector<size_t> dims, bool isComplex) {
    Argument argument;
    argument.classId = classId;
    argument.dims = std::move(dims);
    argument.isComplex = isComplex;
    // An empty list of dims counts as one element and is refused here too.
    if (elementCount(argument) != 0) throw std::invalid_argument("empty: the dims hold elements");
    return argument;
}

Argument text(const std::string& characters) {
    std::vector<double> codes;
    // Without the cast, a byte above 127 would become a negative code where char is signed.
    for (const char c : characters) codes.push_back(static_cast<unsigned char>(c));
    return full(mxCHAR_CLASS, {1, codes.size()}, codes);
}

Argument sparse(size_t rows, size_t columns, const std::vector<SparseEntry>& entries, mxClassID classId,
                bool isComplex) {
    Argument argument;
    argument.storage = Storage::Sparse;
    argument.classId = classId;
    argument.dims = {rows, columns};
    argument.isComplex = isComplex;
    // Entry k has its place in stored[k], its real part in real[k] and, for a complex array only,
    // its imaginary part in imag[k]. The renderings rely on these lists staying in step.
    bool someImaginary = false;
    for (const SparseEntry& entry : entries) {
        // Octave drops a stored 0, and narrows a complex array whose
        // imaginary parts are all 0 to a real one.
        if (entry.value == 0.0 && entry.imag == 0.0) throw std::invalid_argument("sparse: a stored 0");
        someImaginary = someImaginary || entry.imag != 0.0;
        argument.stored.emplace_back(entry.row, entry.column);
        argument.real.push_back(entry.value);
        if (isComplex) argument.imag.push_back(entry.imag);
    }
    // This also refuses a complex array with no entries at all, so a caller must ask for a real
    // one in that case.
    if (isComplex && !someImaginary) throw std::invalid_argument("sparse: complex without an imaginary part");
    return argument;
}

Argument cell(std::vector<size_t> dims) {
    Argument argument;
    argument.storage = Storage::Cell;
    argument.classId = mxCELL_CLASS;
    argument.dims = std::move(dims);
    return argument;
}

Argument structArray(std::vector<size_t> dims) {
    // Borrows only the shape from cell(); storage and class are both overwritten, because the
    // renderings branch on storage and hostArray passes the class on.
    Argument argument = cell(std::move(dims));
    argument.storage = Storage::Struct;
    argument.classId = mxSTRUCT_CLASS;
    return argument;
}

// Sets no dims, so hostArray supplies {1, 1} itself and tags() does not count the elements.
Argument functionHandle() {
    Argument argument;
    argument.storage = Storage::FunctionHandle;
    argument.classId = mxFUNCTION_CLASS;
    return argument;
}

size_t elementCount(const Argument& argument) {
    size_t count = 1;
    for (const size_t dim : argument.dims) {
        // Saturates instead of wrapping: 8534232742868171 x 4323 would wrap to 1 and pass for a
        // scalar, but gives the largest size_t here. A 0 already met keeps the count at 0, so {0,
        // 2^40, 2^22} counts as empty however large the later dims are.
        if (dim != 0 && count > std::numeric_limits<size_t>::max() / dim) return std::numeric_limits<size_t>::max();
        count *= dim;
    }
    return count;
}

// --- The two renderings ------------------------------------------------------

std::string octaveExpression(const Argument& argument) {
    const std::string shape = dimsText(argument.dims);
    switch (argument.storage) {
    case Storage::FunctionHandle: return "@sin";
    case Storage::Cell: return "cell(" + shape + ")";
    // struct() spreads a cell value over a struct array of the same shape, so {2, 3} gives a 2x3
    // array with one field.
    case Storage::Struct: return "struct('a', cell(" + shape + "))";
    case Storage::Sparse: {
        // sparse_at.m, beside the runners, for rows and columns that
        // Octave's sparse() refuses.
        const std::string size = std::to_string(argument.dims[0]) + ", " + std::to_string(argument.dims[1]);
        const bool isLogical = argument.classId == mxLOGICAL_CLASS;
        std::string made;
        // With nothing stored there are no index lists to write; spalloc makes a sparse array of
        // the given size that holds no value.
        if (argument.stored.empty()) {
            made = "spalloc(" + size + ", 0)";
        } else {
            // Stored places count from 0 and Octave's from 1: (2^40 - 1, 2) becomes row
            // 1099511627776, column 3. Going through double and 17 digits is exact for indices up
            // to 2^53.
            std::vector<double> rows;
            std::vector<double> columns;
            for (const auto& [row, column] : argument.stored) {
                rows.push_back(static_cast<double>(row + 1));
                columns.push_back(static_cast<double>(column + 1));
            }
            std::string values = numberList(argument.real);
            // complex() takes the two parts as they are, whereas adding a multiple of i could
            // disturb an infinite part or the sign of a zero.
            if (argument.isComplex) values = "complex(" + values + ", " + numberList(argument.imag) + ")";
            made = "sparse_at(" + numberList(rows) + ", " + numberList(columns) + ", " + values + ", " + size + ")";
        }
        // Both forms above make a sparse double, so a logical array is converted at the end;
        // logical() keeps it sparse.
        return isLogical ? "logical(" + made + ")" : made;
    }
    case Storage::Full: break;
    }
    // Without elements there is no row to reshape. complex() of two empties keeps the complex
    // flag, which a plain zeros() would lose.
    if (elementCount(argument) == 0) {
        const std::string zeros = emptyOf(argument.classId, argument.dims);
        return argument.isComplex ? "complex(" + zeros + ", " + zeros + ")" : zeros;
    }
    // complex() last: reshape narrows a complex array with no imaginary part.
    const std::string real = "reshape(" + typedRow(argument.classId, argument.real) + ", " + shape + ")";
    if (!argument.isComplex) return real;
    // Single {0.5, -1} with imaginary {0, 1} and dims {1, 2} gives "complex(reshape(single([0.5,
    // -1]), [1 2]), reshape(single([0, 1]), [1 2]))".
    return "complex(" + real + ", reshape(" + typedRow(argument.classId, argument.imag) + ", " + shape + "))";
}

simhost::ArrayPtr hostArray(const Argument& argument) {
    switch (argument.storage) {
    case Storage::FunctionHandle: return simhost::makeArray(mxFUNCTION_CLASS, {1, 1});
    // Only the shape and the class are given, matching the unfilled cells of the expression; the
    // class alone tells the two kinds apart.
    case Storage::Cell:
    case Storage::Struct: return simhost::makeArray(argument.classId, argument.dims);
    case Storage::Sparse: {
        // Places stay counted from 0 here, unlike in the expression. The imaginary part is read
        // only for a complex array, because imag is empty otherwise.
        std::vector<simhost::SparseEntry> entries;
        for (size_t k = 0; k < argument.stored.size(); ++k) {
            entries.push_back({argument.stored[k].first, argument.stored[k].second, argument.real[k],
                               argument.isComplex ? argument.imag[k] : 0.0});
        }
        return simhost::makeSparse(argument.dims[0], argument.dims[1], entries, argument.classId, argument.isComplex);
    }
    case Storage::Full: break;
    }
    simhost::ArrayPtr array = simhost::makeArray(argument.classId, argument.dims, argument.isComplex);
    const size_t size = simhost::elementSize(argument.classId);
    // Element i starts at byte i * size, so the third int32 goes to byte 8. For an empty array the
    // loop does not run and only shape, class and complexity remain.
    for (size_t i = 0; i < argument.real.size(); ++i) {
        storeElement(array->realBytes.data() + i * size, argument.classId, argument.real[i]);
        if (argument.isComplex) storeElement(array->imagBytes.data() + i * size, argument.classId, argument.imag[i]);
    }
    return array;
}

std::set<std::string> tags(const Argument& argument) {
    std::set<std::string> result{className(argument.classId)};
    const bool isSparse = argument.storage == Storage::Sparse;
    // Anything that is not sparse counts as "full", cells, structs and function handles included.
    result.insert(isSparse ? "sparse" : "full");
    if (argument.isComplex) result.insert("complex");
    // A function handle is kept out because its dims were never set.
    const bool isEmpty = argument.storage != Storage::FunctionHandle && elementCount(argument) == 0;
    if (isEmpty) result.insert("empty");
    if (isEmpty || !hasNumbers(argument.classId)) result.insert("no-number");
    if (isSparse && argument.stored.empty()) result.insert("nothing-stored");
    if (isSparse) {
        const uint64_t rows = argument.dims[0];
        const uint64_t columns = argument.dims[1];
        // Divides rather than multiplies, since the product itself could wrap. 2^62 rows by 3
        // columns are uncountable, 2^40 by 3 are not, and the test for 0 columns guards the
        // division.
        if (columns != 0 && rows > OCTAVE_INDEX_LIMIT / columns) result.insert("uncountable");
    }
    return result;
}

// --- Generators --------------------------------------------------------------

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Values that sit on an edge of some class's range or of the module's
// reading: halves, the int32 ends, beyond every integer class, specials.
const std::vector<double> EDGE_VALUES = {
    0.0,          -0.0,          1.0,           -1.0,         0.5,
    -0.5,         2.5,           -2.5,          3.0,          3.9,
    -3.5,         127.0,         128.0,         255.0,        256.0,
    -128.0,       -129.0,        65535.0,       65536.0,      2147483647.0,
    2147483648.0, -2147483648.0, -2147483649.0, 4294967296.0, 9007199254740992.0,
    9.3e18,       1.9e19,        1e300,         -1e300,       5e-324,
    0.01,         5200229.0,     NaN,           INF,          -INF,
};
// What a single holds: no double beyond its range (whose conversion C++
// leaves undefined).
const std::vector<double> SINGLE_VALUES = {0.0,        -0.0,         1.0,    -1.0,    0.5,   0.1, 3.0, 3.5,
                                           16777217.0, 2147483648.0, 3.4e38, -3.4e38, 1e-45, NaN, INF, -INF};
// Octave's logical() refuses NaN, so none is listed; each value other than 0.0 becomes true.
const std::vector<double> LOGICAL_VALUES = {0.0, 1.0, 2.0, -1.0, 0.5};
// Codes that fit one byte. 3.0 is the character with code 3, while 51.0 is the digit '3', so a
// reader that mixes up code and digit shows.
const std::vector<double> CHAR_VALUES = {0.0, 3.0, 48.0, 51.0, 65.0, 97.0, 127.0, 128.0, 200.0, 255.0};

const std::vector<mxClassID> NUMBER_CLASSES = {
    mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,  mxUINT8_CLASS,  mxINT16_CLASS,   mxUINT16_CLASS,
    mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,
};

// None of these is empty and none exceeds eight elements; empty shapes are drawn separately from
// EMPTY_DIMS.
const std::vector<std::vector<size_t>> FULL_DIMS = {{1, 1}, {1, 2}, {2, 1},    {1, 3},   {2, 2},
                                                    {3, 1}, {2, 3}, {1, 1, 2}, {2, 2, 2}};
// Empty, some of them far too wide to hold anything: a count of columns
// that is large but has no element behind it.
const std::vector<std::vector<size_t>> EMPTY_DIMS = {
    {0, 0},    {1, 0},   {0, 1}, {0, 3}, {2, 0}, {0, 1ULL << 40}, {1ULL << 33, 0}, {0, 1ULL << 40, 1ULL << 22},
    {2, 0, 5}, {0, 0, 0}};

// Rows and columns of sparse arrays: small ones, one with 2^40 rows, one
// whose rows x columns wraps around 2^64 to exactly 1, and one beyond
// Octave's index type.
const std::vector<std::pair<size_t, size_t>> SPARSE_DIMS = {
    {1, 1}, {2, 1}, {1, 4}, {3, 3}, {1ULL << 40, 3}, {8534232742868171ULL, 4323}, {1ULL << 62, 3}, {0, 5}, {5, 0}};

// Integer classes share the default list with double, so they also receive values outside their
// range, such as 128 for int8, and each rendering has to convert them.
double valueFor(Random& random, mxClassID classId) {
    switch (classId) {
    case mxSINGLE_CLASS: return pick(random, SINGLE_VALUES);
    case mxLOGICAL_CLASS: return pick(random, LOGICAL_VALUES);
    case mxCHAR_CLASS: return pick(random, CHAR_VALUES);
    default: return pick(random, EDGE_VALUES);
    }
}

// -0.0 equals 0.0 and is rejected as well, because sparse() throws on a stored 0. NaN passes. The
// loop ends only because EDGE_VALUES holds other values.
double nonzeroValue(Random& random) {
    double value = 0.0;
    while (value == 0.0) value = pick(random, EDGE_VALUES);
    return value;
}

Argument randomFull(Random& random) {
    const mxClassID classId = pick(random, NUMBER_CLASSES);
    const bool canBeComplex = classId == mxDOUBLE_CLASS || classId == mxSINGLE_CLASS;
    // The test of the class comes first, so no number is drawn for a class that cannot be complex.
    const bool isComplex = canBeComplex && chance(random, 0.2);
    if (chance(random, 0.2)) return empty(classId, pick(random, EMPTY_DIMS), isComplex);
    const std::vector<size_t>& dims = pick(random, FULL_DIMS);
    Argument argument;
    argument.classId = classId;
    argument.dims = dims;
    // One value is drawn per element, so the length fits the dims without the check in full().
    for (size_t i = 0; i < elementCount(argument); ++i) argument.real.push_back(valueFor(random, classId));
    if (isComplex) {
        argument.isComplex = true;
        for (size_t i = 0; i < argument.real.size(); ++i) argument.imag.push_back(valueFor(random, classId));
    }
    return argument;
}

Argument randomSparse(Random& random) {
    const auto [rows, columns] = pick(random, SPARSE_DIMS);
    // Octave has sparse arrays of double and logical only.
    const mxClassID classId = chance(random, 0.25) ? mxLOGICAL_CLASS : mxDOUBLE_CLASS;
    const bool isComplex = classId == mxDOUBLE_CLASS && chance(random, 0.2);
    std::vector<SparseEntry> entries;
    // At most a few stored values, each column's rows ascending.
    const size_t wanted = rows == 0 || columns == 0 ? 0 : std::uniform_int_distribution<size_t>(0, 3)(random);
    for (size_t column = 0; column < columns && entries.size() < wanted; ++column) {
        for (size_t row = 0; row < rows && entries.size() < wanted; ++row) {
            if (!chance(random, 0.5)) continue;
            SparseEntry entry{row, column, classId == mxLOGICAL_CLASS ? 1.0 : nonzeroValue(random)};
            entries.push_back(entry);
            // The loop's ++row then lands on rows - 1. With 2^40 rows, a value stored at row 0 is
            // followed by a try at row 2^40 - 1, not by a walk through the rows between.
            if (rows > 4 && row < rows - 2) row = rows - 2;  // then the last row of a tall column
        }
        // The same jump for columns: of 4323 columns at most 0, 1 and 4322 are visited. Arrays of
        // up to four columns are walked in full.
        if (columns > 4 && column == 1) column = columns - 2;  // then the last column
    }
    if (isComplex) {
        // sparse() refuses a complex array without entries, so this one becomes real.
        if (entries.empty()) return sparse(rows, columns, entries, classId);
        for (SparseEntry& entry : entries) entry.imag = chance(random, 0.5) ? nonzeroValue(random) : 0.0;
        // The draws above may leave each imaginary part 0, which sparse() would refuse; this
        // guarantees one that is not.
        entries.back().imag = 1.0;
    }
    return sparse(rows, columns, entries, classId, isComplex);
}

}  // namespace

// Draws nothing at random, so the list and its order are the same in each run.
std::vector<Argument> probeCatalogue() {
    std::vector<Argument> catalogue;
    for (const mxClassID classId : NUMBER_CLASSES) {
        // For char, 51 is the code of the digit '3'.
        const double one = classId == mxCHAR_CLASS ? 51.0 : 1.0;
        catalogue.push_back(scalar(one, classId));
        catalogue.push_back(empty(classId, {0, 0}));
        catalogue.push_back(empty(classId, {1, 0}));
        catalogue.push_back(full(classId, {1, 3}, {one, 0.0, one}));
    }
    // Each value is taken as given and once in each of six integer classes, so the 35 values yield
    // 245 scalars, many of them out of range for their class.
    for (const double value : EDGE_VALUES) {
        catalogue.push_back(scalar(value));
        for (const mxClassID classId :
             {mxINT8_CLASS, mxUINT8_CLASS, mxINT32_CLASS, mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS}) {
            catalogue.push_back(scalar(value, classId));
        }
    }
    for (const double value : SINGLE_VALUES) catalogue.push_back(scalar(value, mxSINGLE_CLASS));
    for (const double value : LOGICAL_VALUES) catalogue.push_back(scalar(value, mxLOGICAL_CLASS));
    for (const double value : CHAR_VALUES) catalogue.push_back(scalar(value, mxCHAR_CLASS));
    catalogue.push_back(text("ab"));
    // Column-major: the first column holds 51 and 52, the second 200 and 0.
    catalogue.push_back(full(mxCHAR_CLASS, {2, 2}, {51, 52, 200, 0}));
    catalogue.push_back(full(mxDOUBLE_CLASS, {2, 3, 4}, std::vector<double>(24, -0.0)));

    catalogue.push_back(fullComplex(mxDOUBLE_CLASS, {1, 1}, {1}, {0}));
    catalogue.push_back(fullComplex(mxDOUBLE_CLASS, {1, 1}, {3}, {-0.0}));
    catalogue.push_back(fullComplex(mxDOUBLE_CLASS, {2, 1}, {NaN, 1}, {INF, 2}));
    catalogue.push_back(fullComplex(mxSINGLE_CLASS, {1, 2}, {0.5, -1}, {0, 1}));
    catalogue.push_back(empty(mxDOUBLE_CLASS, {0, 3}, true));
    catalogue.push_back(empty(mxSINGLE_CLASS, {1, 0}, true));

    for (const std::vector<size_t>& dims : EMPTY_DIMS) {
        catalogue.push_back(empty(mxDOUBLE_CLASS, dims));
        catalogue.push_back(empty(mxINT16_CLASS, dims));
        catalogue.push_back(cell(dims));
    }

    // Sparse: with and without stored values, the first one at (0,0) or
    // elsewhere, logical, complex, large and overflowing dimensions.
    catalogue.push_back(sparse(1, 1, {{0, 0, 3}}));
    catalogue.push_back(sparse(1, 1, {}));
    // Entries go column by column, so (1, 0) precedes (0, 1) and the first stored value is not the
    // element at (0, 0).
    catalogue.push_back(sparse(2, 2, {{1, 0, 3}, {0, 1, 2}}));
    catalogue.push_back(sparse(1, 4, {{0, 1, 7}, {0, 3, -2.5}}));
    catalogue.push_back(sparse(3, 1, {{2, 0, NaN}}));
    catalogue.push_back(sparse(2, 3, {}));
    catalogue.push_back(sparse(0, 5, {}));
    catalogue.push_back(sparse(5, 0, {}));
    catalogue.push_back(sparse(2, 1, {{0, 0, 1}, {1, 0, 5200229}}));
    catalogue.push_back(sparse(1, 2, {{0, 0, -INF}, {0, 1, INF}}));
    catalogue.push_back(sparse(2, 2, {{1, 1, 1}}, mxLOGICAL_CLASS));
    catalogue.push_back(sparse(1, 1, {{0, 0, 1}}, mxLOGICAL_CLASS));
    catalogue.push_back(sparse(2, 2, {}, mxLOGICAL_CLASS));
    // A real part of 0 is accepted because the imaginary part is not 0; the next array has one
    // entry of each kind.
    catalogue.push_back(sparse(1, 1, {{0, 0, 0, 1}}, mxDOUBLE_CLASS, true));
    catalogue.push_back(sparse(2, 1, {{0, 0, 3, 0}, {1, 0, 0, -1}}, mxDOUBLE_CLASS, true));
    // Places the value in the very last element, row 2^40 - 1 of the last column.
    catalogue.push_back(sparse(1ULL << 40, 3, {{(1ULL << 40) - 1, 2, 4}}));
    catalogue.push_back(sparse(1ULL << 40, 3, {}));
    catalogue.push_back(sparse(8534232742868171ULL, 4323, {}));
    catalogue.push_back(sparse(8534232742868171ULL, 4323, {{0, 0, 3}}));
    catalogue.push_back(sparse(1ULL << 62, 3, {{5, 1, 2}}));

    for (const std::vector<size_t>& dims : FULL_DIMS) {
        catalogue.push_back(cell(dims));
        catalogue.push_back(structArray(dims));
    }
    catalogue.push_back(structArray({0, 0}));
    catalogue.push_back(functionHandle());
    return catalogue;
}

Argument randomArgument(Random& random) {
    const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    // The limits are cumulative: 60% full, 25% sparse, 7% cells, 5% structs and 3% function
    // handles.
    if (draw < 0.6) return randomFull(random);
    if (draw < 0.85) return randomSparse(random);
    if (draw < 0.92) return cell(chance(random, 0.5) ? pick(random, FULL_DIMS) : pick(random, EMPTY_DIMS));
    if (draw < 0.97) return structArray(pick(random, FULL_DIMS));
    return functionHandle();
}

namespace {

// The host's mark is a full real double column of two rows holding a
// record address and SFCN_RECORD_VERSION; the module follows an address
// that is whole, aligned and in the user address space. A test argument
// must never be one it would follow: that address is no record. Judged on
// the number as given, as the module judges it.
bool markTheModuleFollows(const Argument& argument) {
    if (argument.storage != Storage::Full || argument.classId != mxDOUBLE_CLASS || argument.isComplex) return false;
    // Only the row count is tested, so a 2x2 array whose first column looks like a mark counts
    // too. real[1] is the second row of the first column.
    if (argument.dims.empty() || argument.dims[0] != 2 || argument.real.size() < 2) return false;
    if (argument.real[1] != static_cast<double>(SFCN_RECORD_VERSION)) return false;
    const double address = argument.real[0];
    // 1048576 passes and 1048576.5 does not. NaN and the infinities fail the range tests before
    // fmod is reached.
    return address >= 4096.0 && address < 0x1p57 && std::fmod(address, 8.0) == 0.0;  // 64-bit builds only
}

// Marks the module must refuse: an address in the first page, beyond the
// user address space, negative, not a number, not whole, or a wrong version.
Argument refusedMark(Random& random) {
    const double version = static_cast<double>(SFCN_RECORD_VERSION);
    // Each pair is wrong in one respect only: 4088 is a multiple of 8 but lies below 4096, and
    // 1048576 is an acceptable address with a wrong version beside it.
    const std::vector<std::vector<double>> marks = {
        {4088, version},   {0, version},         {-65536, version},      {NaN, version}, {INF, version},
        {0x1p57, version}, {1048576.5, version}, {1048576, version + 1}, {1048576, NaN},
    };
    const std::vector<double>& mark = pick(random, marks);
    // The same mark as the first column of a wider array.
    if (chance(random, 0.2)) return full(mxDOUBLE_CLASS, {2, 2}, {mark[0], mark[1], 0, 0});
    return full(mxDOUBLE_CLASS, {2, 1}, mark);
}

Argument randomFlag(Random& random) {
    const std::vector<Argument> flags = {
        scalar(0),
        scalar(-0.0),
        scalar(0, mxINT8_CLASS),
        scalar(0, mxSINGLE_CLASS),
        sparse(1, 1, {}),
        scalar(1),
        scalar(3),
        scalar(0.5),
        scalar(NaN),
        scalar(INF),
        scalar(0, mxUINT64_CLASS),
        scalar(7, mxINT32_CLASS),
        scalar(0, mxLOGICAL_CLASS),
        text("0"),
        sparse(1, 1, {{0, 0, 3}}),
        sparse(1, 1, {{0, 0, 0.5}}),
        sparse(8534232742868171ULL, 4323, {}),
        fullComplex(mxDOUBLE_CLASS, {1, 1}, {0}, {0}),
        full(mxINT8_CLASS, {1, 2}, {0, 0}),
    };
    // Half of the flags are a plain 0; of the rest, four in five come from the list, which makes
    // 40% listed and 10% arbitrary arguments.
    if (chance(random, 0.5)) return scalar(0);
    return chance(random, 0.8) ? pick(random, flags) : randomArgument(random);
}

// TxMode is read through the host's mxGetScalar.
Argument randomTxMode(Random& random) {
    const std::vector<Argument> modes = {
        scalar(1),
        scalar(2),
        scalar(3),
        scalar(0),
        scalar(3.9),
        scalar(-3.5),
        scalar(NaN),
        scalar(INF),
        scalar(-INF),
        scalar(2147483648.0),
        scalar(-0.0),
        scalar(3, mxINT8_CLASS),
        scalar(3, mxUINT64_CLASS),
        scalar(3.5, mxSINGLE_CLASS),
        scalar(1, mxLOGICAL_CLASS),
        text("3"),
        scalar(3, mxCHAR_CLASS),
        text("ab"),
        full(mxINT32_CLASS, {1, 2}, {3, 0}),
        sparse(1, 1, {{0, 0, 3}}),
        sparse(1, 2, {{0, 1, 3}}),
        sparse(2, 1, {{1, 0, 1}}),
        sparse(1, 1, {}),
        sparse(1, 1, {{0, 0, 1}}, mxLOGICAL_CLASS),
        sparse(1, 1, {{0, 0, 3, 1}}, mxDOUBLE_CLASS, true),
        fullComplex(mxDOUBLE_CLASS, {1, 1}, {3}, {1}),
        sparse(8534232742868171ULL, 4323, {{0, 0, 3}}),
        empty(mxDOUBLE_CLASS, {0, 0}),
        empty(mxINT8_CLASS, {1, 0}),
        empty(mxCHAR_CLASS, {0, 0}),
        cell({1, 1}),
        cell({0, 0}),
        structArray({1, 1}),
        functionHandle(),
    };
    return chance(random, 0.8) ? pick(random, modes) : randomArgument(random);
}

// index counts the block's parameters from 0, which is the position in the call less 4. Positions
// past the fifth parameter get the default as well.
Argument usualParameter(size_t index) {
    switch (index) {
    case 0: return scalar(1);                               // Module
    case 1: return scalar(0.01);                            // SampleTime
    case 2: return scalar(3);                               // TxMode
    case 3: return full(mxINT32_CLASS, {1, 3}, {0, 1, 2});  // Buffers
    default: return scalar(10);                             // FifoQueueLength
    }
}

}  // namespace

ModuleCall randomModuleCall(Random& random) {
    ModuleCall call;
    const double outs = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    // No outputs in 20% of calls, one in 70%, two and three in 5% each.
    call.nout = outs < 0.2 ? 0 : outs < 0.9 ? 1 : outs < 0.95 ? 2 : 3;
    const double counts = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    // Nine is the four leading arguments plus five parameters, and four is a call without
    // parameters. The remaining 30% take any count from 0 to 12.
    const size_t nrhs = counts < 0.6 ? 9 : counts < 0.7 ? 4 : std::uniform_int_distribution<size_t>(0, 12)(random);
    for (size_t i = 0; i < nrhs; ++i) {
        Argument argument;
        if (i == 1) {
            const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(random);
            argument = draw < 0.6   ? empty(mxDOUBLE_CLASS, {0, 0})
                       : draw < 0.8 ? refusedMark(random)
                                    : randomArgument(random);
        } else if (i == 3) {
            argument = randomFlag(random);
        } else if (i == 6) {
            // Position 6 is parameter 2, TxMode.
            argument = randomTxMode(random);
        } else if (i >= 4) {
            argument = chance(random, 0.7) ? usualParameter(i - 4) : randomArgument(random);
        } else {
            argument = chance(random, 0.8) ? empty(mxDOUBLE_CLASS, {0, 0}) : randomArgument(random);
        }
        // Applied to whatever the branches above produced, since the module would dereference the
        // address. 4088 lies below the lowest address it follows, so shape and version stay and
        // only the address becomes one it refuses.
        if (markTheModuleFollows(argument)) argument.real[0] = 4088.0;
        call.rhs.push_back(std::move(argument));
    }
    return call;
}

}  // namespace differential
