// The layout of the probe's report: one column of doubles for the call and
// one for each argument, every entry a whole number below 2^32, so that any
// host prints and reads it back exactly. A 64-bit quantity (a count, an
// index, the bits of a double) takes two rows, its high and its low half.
#pragma once

#include <cstddef>

namespace probe_report {

// Bytes of an argument's data and entries of its sparse index reported.
constexpr size_t DATA_BYTES = 16;
constexpr size_t INDEX_ENTRIES = 4;

// Rows of an argument's column.
enum ArgumentRow : size_t {
    CLASS_ID,
    ROWS_HI,
    ROWS_LO,  // mxGetM
    COLUMNS_HI,
    COLUMNS_LO,  // mxGetN
    IS_NUMERIC,
    IS_COMPLEX,
    IS_SPARSE,
    DATA_ASKED,       // mxGetData and mxGetPr were asked (not of a function handle)
    DATA_NULL,        // mxGetData answers null
    PR_NULL,          // mxGetPr answers null
    PR_IS_DATA,       // mxGetPr answers what mxGetData does
    DATA_BYTE_COUNT,  // bytes reported of the data, at most DATA_BYTES
    DATA_FIRST,       // then DATA_BYTES rows, unused ones 0
    IR_NULL = DATA_FIRST + DATA_BYTES,
    JC_NULL,
    STORED_HI,
    STORED_LO,  // sparse: jc[columns], the number of stored elements
    JC_COUNT,   // jc entries reported, at most INDEX_ENTRIES
    JC_FIRST,   // then INDEX_ENTRIES pairs of rows (hi, lo)
    IR_COUNT = JC_FIRST + 2 * INDEX_ENTRIES,
    IR_FIRST,
    ARGUMENT_ROWS = IR_FIRST + 2 * INDEX_ENTRIES,
};

// Rows of the call's column (the first), as far as they go.
enum CallRow : size_t {
    NLHS,
    NRHS,
    FIRST_SLOT_NULL,  // plhs[0] was null on entry
    // The report array itself, fresh from mxCreateDoubleMatrix(rows, nrhs + 1, mxREAL).
    OUT_CLASS_ID,
    OUT_ROWS,
    OUT_COLUMNS,
    OUT_COMPLEX,
    OUT_SPARSE,
    OUT_DATA_NULL,
    OUT_ZERO_FILLED,
    // mxCalloc(3, 8) and mxCalloc(0, 8).
    CALLOC_NULL,
    CALLOC_ZERO_FILLED,
    CALLOC_ALIGNED_8,
    CALLOC_ALIGNED_16,
    CALLOC_EMPTY_NULL,
    CALL_ROWS,
};

static_assert(static_cast<size_t>(CALL_ROWS) <= static_cast<size_t>(ARGUMENT_ROWS),
              "the call's column fits the report");

// Questions that Octave may answer by ending the call with its own error,
// asked one at a time: with two outputs the first argument, a double,
// chooses one, and the first output holds its answer for each further
// argument as two halves (a 2-by-(nrhs - 1) array); the second is empty.
enum Question {
    QUESTION_SCALAR = 1,    // the bits of mxGetScalar
    QUESTION_ELEMENTS = 2,  // mxGetNumberOfElements
};
constexpr size_t ANSWER_ROWS = 2;

}  // namespace probe_report
