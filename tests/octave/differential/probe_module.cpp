// The host probe: a module file built like the block module, from the same
// declarations of the host's functions, that calls those functions on its
// arguments and answers what they said. Loaded into GNU Octave and into our
// host with the same arguments, it shows where the two hosts answer the
// module differently. A test program only; it is no block.
//
//   report = host_probe(args...)                  the call's column, then one per argument
//   [answers, ~] = host_probe(question, args...)  one question's answer for each further argument
//
// mxGetScalar and mxGetNumberOfElements are asked only so, one question per
// call, as Octave ends the call with its own error for an array that holds
// no number or that has more elements than it can count.

#include <cstdint>
#include <cstring>

#include "host_interface/host_library.h"
#include "probe_report.h"

// Our host defines it and so does Octave; the block module does not call it.
extern "C" size_t mxGetNumberOfElements(const mxArray* array);

namespace {

using namespace probe_report;

// Bytes per element read, one for logicals; 0 for classes that hold no
// numbers. A character takes two bytes in our host and one in Octave: one
// is read, which both hosts hold.
size_t elementBytes(mxClassID classId) {
    switch (classId) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS: return 2;
    case mxCHAR_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return 1;
    default: return 0;
    }
}

void putWide(double* column, size_t highRow, uint64_t value) {
    column[highRow] = static_cast<double>(value >> 32);
    column[highRow + 1] = static_cast<double>(value & 0xFFFFFFFFu);
}

double flag(bool value) {
    return value ? 1.0 : 0.0;
}

void reportCall(double* column, int nlhs, mxArray* plhs[], int nrhs, const mxArray* out, bool outZeroFilled) {
    column[NLHS] = nlhs;
    column[NRHS] = nrhs;
    column[FIRST_SLOT_NULL] = flag(plhs[0] == nullptr);

    column[OUT_CLASS_ID] = mxGetClassID(out);
    column[OUT_ROWS] = static_cast<double>(mxGetM(out));
    column[OUT_COLUMNS] = static_cast<double>(mxGetN(out));
    column[OUT_COMPLEX] = flag(mxIsComplex(out));
    column[OUT_SPARSE] = flag(mxIsSparse(out));
    column[OUT_DATA_NULL] = flag(mxGetPr(out) == nullptr);
    column[OUT_ZERO_FILLED] = flag(outZeroFilled);

    const auto* memory = static_cast<const unsigned char*>(mxCalloc(3, 8));
    column[CALLOC_NULL] = flag(memory == nullptr);
    bool callocZero = memory != nullptr;
    for (size_t i = 0; callocZero && i < 24; ++i) callocZero = memory[i] == 0;
    column[CALLOC_ZERO_FILLED] = flag(callocZero);
    const auto address = reinterpret_cast<uintptr_t>(memory);
    column[CALLOC_ALIGNED_8] = flag(address % 8 == 0);
    column[CALLOC_ALIGNED_16] = flag(address % 16 == 0);
    column[CALLOC_EMPTY_NULL] = flag(mxCalloc(0, 8) == nullptr);
}

void reportArgument(double* column, const mxArray* arg) {
    const mxClassID classId = mxGetClassID(arg);
    column[CLASS_ID] = classId;
    putWide(column, ROWS_HI, mxGetM(arg));
    putWide(column, COLUMNS_HI, mxGetN(arg));
    column[IS_NUMERIC] = flag(mxIsNumeric(arg));
    column[IS_COMPLEX] = flag(mxIsComplex(arg));
    const bool sparse = mxIsSparse(arg);
    column[IS_SPARSE] = flag(sparse);
    // Octave stops itself when asked for a function handle's data; the
    // block module asks only after it has checked an array's class.
    const bool askData = classId != mxFUNCTION_CLASS;
    column[DATA_ASKED] = flag(askData);
    const void* data = askData ? mxGetData(arg) : nullptr;
    if (askData) {
        const double* pr = mxGetPr(arg);
        column[DATA_NULL] = flag(data == nullptr);
        column[PR_NULL] = flag(pr == nullptr);
        column[PR_IS_DATA] = flag(static_cast<const void*>(pr) == data);
    }

    // What data there are: every element of full storage, the stored ones
    // of sparse storage; a count that does not fit is not read.
    // Octave refuses mxGetIr and mxGetJc of full storage with an error, and
    // the block module asks them only of sparse storage. Rows times columns,
    // saturated, is as many elements as the data are read for.
    const uint64_t rows = mxGetM(arg);
    const uint64_t columns = mxGetN(arg);
    uint64_t elements = columns != 0 && rows > UINT64_MAX / columns ? UINT64_MAX : rows * columns;
    const mwIndex* ir = sparse ? mxGetIr(arg) : nullptr;
    const mwIndex* jc = sparse ? mxGetJc(arg) : nullptr;
    column[IR_NULL] = flag(ir == nullptr);
    column[JC_NULL] = flag(jc == nullptr);
    if (jc != nullptr) {
        const uint64_t stored = jc[columns];
        elements = stored;
        putWide(column, STORED_HI, stored);
        const size_t jcCount = columns + 1 < INDEX_ENTRIES ? static_cast<size_t>(columns + 1) : INDEX_ENTRIES;
        column[JC_COUNT] = static_cast<double>(jcCount);
        for (size_t i = 0; i < jcCount; ++i) putWide(column, JC_FIRST + 2 * i, jc[i]);
        if (ir != nullptr) {
            const size_t irCount = stored < INDEX_ENTRIES ? static_cast<size_t>(stored) : INDEX_ENTRIES;
            column[IR_COUNT] = static_cast<double>(irCount);
            for (size_t i = 0; i < irCount; ++i) putWide(column, IR_FIRST + 2 * i, ir[i]);
        }
    }
    const size_t size = elementBytes(classId);
    if (data != nullptr && size != 0) {
        const uint64_t available = elements < DATA_BYTES ? elements * size : DATA_BYTES;
        const size_t count = available < DATA_BYTES ? static_cast<size_t>(available) : DATA_BYTES;
        column[DATA_BYTE_COUNT] = static_cast<double>(count);
        for (size_t i = 0; i < count; ++i) column[DATA_FIRST + i] = static_cast<const unsigned char*>(data)[i];
    }
}

// A full real double of one element, else 0 (no question).
double chosenQuestion(const mxArray* arg) {
    if (mxGetClassID(arg) != mxDOUBLE_CLASS || mxIsSparse(arg) || mxIsComplex(arg)) return 0.0;
    if (mxGetM(arg) != 1 || mxGetN(arg) != 1) return 0.0;
    const double* value = mxGetPr(arg);
    return value != nullptr ? *value : 0.0;
}

// The question is the only thing asked of the arguments: what Octave
// answers can depend on what it was asked before (its mxGetData turns an
// argument into a copy of its own kind, whose mxGetScalar refuses complex
// sparse storage that the first answers), and the block module asks its
// TxMode for nothing else.
void answerQuestion(mxArray* plhs[], size_t arguments, const mxArray* prhs[]) {
    const double chosen = arguments > 0 ? chosenQuestion(prhs[0]) : 0.0;
    const int question = chosen == 1.0 ? QUESTION_SCALAR : chosen == 2.0 ? QUESTION_ELEMENTS : 0;
    if (question == 0) mexErrMsgTxt("host_probe: with two outputs the first argument is the question, 1 or 2");
    mxArray* answers = mxCreateDoubleMatrix(ANSWER_ROWS, arguments - 1, mxREAL);
    double* out = mxGetPr(answers);
    for (size_t i = 1; i < arguments; ++i) {
        uint64_t answer = 0;
        if (question == QUESTION_SCALAR) {
            const double value = mxGetScalar(prhs[i]);
            std::memcpy(&answer, &value, sizeof answer);
        } else {
            answer = mxGetNumberOfElements(prhs[i]);
        }
        putWide(out + (i - 1) * ANSWER_ROWS, 0, answer);
    }
    plhs[0] = answers;
    plhs[1] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

}  // namespace

#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs > 2) mexErrMsgTxt("host_probe: at most two outputs");
    const size_t arguments = nrhs > 0 ? static_cast<size_t>(nrhs) : 0;
    if (nlhs == 2) {
        answerQuestion(plhs, arguments, prhs);
        return;
    }
    mxArray* report = mxCreateDoubleMatrix(ARGUMENT_ROWS, arguments + 1, mxREAL);
    double* columns = mxGetPr(report);
    // Read before the first entry is written.
    bool zeroFilled = columns != nullptr;
    for (size_t i = 0; zeroFilled && i < ARGUMENT_ROWS * (arguments + 1); ++i) zeroFilled = columns[i] == 0.0;
    reportCall(columns, nlhs, plhs, nrhs, report, zeroFilled);
    for (size_t i = 0; i < arguments; ++i) reportArgument(columns + (i + 1) * ARGUMENT_ROWS, prhs[i]);
    plhs[0] = report;
}
