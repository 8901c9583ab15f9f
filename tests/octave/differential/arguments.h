// Arguments that both hosts can be handed: one description of an array,
// written out as an Octave expression for Octave and built as an array of
// our host, so that the same value reaches the probe or the block module in
// each. The generators make the argument lists of the differential tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim_host/mx_array.h"

namespace differential {

enum class Storage { Full, Sparse, Cell, Struct, FunctionHandle };

struct Argument {
    Storage storage = Storage::Full;
    mxClassID classId = mxDOUBLE_CLASS;  // full: numeric, logical or char; sparse: double or logical
    std::vector<size_t> dims{1, 1};      // sparse: rows and columns
    bool isComplex = false;              // double or single only
    // Full: every element, column-major, as a double that the class
    // converts (integers round to nearest and saturate, logical is
    // nonzero, char a code 0 to 255). Sparse: the stored values, none 0.
    std::vector<double> real;
    std::vector<double> imag;  // complex: the same count as real
    // Sparse: row and column of each stored value, in storage order.
    std::vector<std::pair<size_t, size_t>> stored;
};

// Constructors; values column-major.
Argument full(mxClassID classId, std::vector<size_t> dims, std::vector<double> real);
Argument fullComplex(mxClassID classId, std::vector<size_t> dims, std::vector<double> real, std::vector<double> imag);
Argument scalar(double value, mxClassID classId = mxDOUBLE_CLASS);
Argument empty(mxClassID classId, std::vector<size_t> dims, bool isComplex = false);
Argument text(const std::string& characters);  // 1-by-n char
// Entries are (row, column, value), in storage order, as our host takes them.
using SparseEntry = simhost::SparseEntry;
Argument sparse(size_t rows, size_t columns, const std::vector<SparseEntry>& entries,
                mxClassID classId = mxDOUBLE_CLASS, bool isComplex = false);
Argument cell(std::vector<size_t> dims);
Argument structArray(std::vector<size_t> dims);
Argument functionHandle();

size_t elementCount(const Argument& argument);  // saturated product of the dims

// An Octave expression whose value is exactly the argument.
std::string octaveExpression(const Argument& argument);
// The same array in our host.
simhost::ArrayPtr hostArray(const Argument& argument);

// Words that the table of known differences selects arguments by: the class
// ("double" .. "uint64", "logical", "char", "cell", "struct",
// "function_handle"), "full" or "sparse", "complex", "empty" (no elements),
// "no-number" (nothing mxGetScalar could answer: empty, or a class without
// numbers), "nothing-stored" (sparse, no stored value), "uncountable"
// (rows x columns beyond Octave's index type, 2^63 - 1).
std::set<std::string> tags(const Argument& argument);

// --- Generators ------------------------------------------------------------

using Random = std::mt19937_64;

// Every class, the empty array of each, sparse with and without stored
// values, complex, large and overflowing dimensions, NaN, infinities, -0.
std::vector<Argument> probeCatalogue();
// One argument drawn from the same kinds of values.
Argument randomArgument(Random& random);

// A command-line call of the block module: nout outputs, these arguments.
struct ModuleCall {
    int nout = 1;
    std::vector<Argument> rhs;
};
// Weighted towards what the module reads: the second argument (the host's
// mark, never one it would follow), FLAG, and TxMode among five parameters.
ModuleCall randomModuleCall(Random& random);

}  // namespace differential
