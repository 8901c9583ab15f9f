// The stand-in host's arrays, call memory, entry calls and module loading.
//
// Everything a module can call is defined with C linkage and default
// visibility, so that a module opened with dlopen binds its undefined host
// functions to these definitions.
#include "mx_array.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>

#include "host_interface/sfunction_record.h"

#if defined(__SANITIZE_ADDRESS__)
#define SIM_HOST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_HOST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(SIM_HOST_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

// Host state of the entry calls. One thread, so plain globals suffice.
struct CallState {
    std::jmp_buf* jump = nullptr;  // setjmp of the innermost callMexFunction; null outside a call
    int depth = 0;                 // entry calls in progress
    simhost::ErrorExit exit = simhost::ErrorExit::LongJump;
    std::string message;  // copy of the latest mexErrMsgTxt text
};

CallState& callState() {
    static CallState state;
    return state;
}

// The memory mxCalloc hands out during one outermost entry call: an arena of
// chunks from which blocks are cut in order. Each block starts aligned as
// malloc aligns and is followed by a red zone of at least RED_ZONE bytes;
// with AddressSanitizer everything but the blocks is poisoned, so a read
// one past a block is reported, and so is a read of a released block until
// the arena hands its memory out again.
// Releasing empties the arena: one chunk is kept for the next call, any
// further one is freed. A chunk is allocated with room to align its
// start, since a 32-bit C runtime may align less than max_align_t.
class CallArena {
public:
    CallArena() = default;
    CallArena(const CallArena&) = delete;
    CallArena& operator=(const CallArena&) = delete;
    ~CallArena() {
        for (const Chunk& chunk : chunks_) freeChunk(chunk);
    }

    // Zero-filled memory for bytes (at least 1), or null when none can be had.
    // A size no chunk can hold is refused before the C runtime is asked.
    void* allocate(size_t bytes) {
        if (bytes > MAX_CHUNK_BYTES - RED_ZONE - 2 * ALIGNMENT) return nullptr;
        const size_t span = roundUp(bytes + RED_ZONE);  // the block and the gap up to the next one
        if (chunks_.empty() || span > chunks_.back().size - used_) {
            if (!addChunk(span)) return nullptr;
        }
        unsigned char* block = chunks_.back().begin + used_;
        used_ += span;
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        std::memset(block, 0, bytes);
        return block;
    }

    // Every block handed out so far becomes unusable. One chunk of the
    // standard size is kept for the next call; the others are freed.
    void release() {
        Chunk kept{};
        for (const Chunk& chunk : chunks_) {
            if (kept.memory == nullptr && chunk.size == CHUNK_SIZE) {
                kept = chunk;
            } else {
                freeChunk(chunk);
            }
        }
        chunks_.clear();
        if (kept.memory != nullptr) {
            ASAN_POISON_MEMORY_REGION(kept.begin, kept.size);
            chunks_.push_back(kept);  // within the capacity the vector has
        }
        used_ = 0;
    }

private:
    static constexpr size_t ALIGNMENT = alignof(std::max_align_t);
    static constexpr size_t RED_ZONE = 16;
    static constexpr size_t CHUNK_SIZE = 64 * 1024;
    // The most one chunk, with the room to align its start, may take: no
    // object may be larger than PTRDIFF_MAX bytes, and AddressSanitizer's
    // allocator serves at most 2^40 bytes in a 64-bit process and stops the
    // process beyond. Refusing more in every build makes the plain and the
    // sanitized host answer a huge mxCalloc alike, with "Out of memory.".
    static constexpr size_t MAX_CHUNK_BYTES = static_cast<size_t>(
        std::min<uint64_t>(uint64_t{1} << 40, static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max())));

    struct Chunk {
        void* memory;          // as malloc returned it
        unsigned char* begin;  // aligned start of the blocks
        size_t size;           // bytes from begin on, a multiple of ALIGNMENT
    };

    static size_t roundUp(size_t bytes) { return (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT; }

    // Poisoned or not: AddressSanitizer's allocator marks memory it takes
    // back, and memory it hands out again, itself.
    static void freeChunk(const Chunk& chunk) { std::free(chunk.memory); }

    // A fresh chunk that holds at least span, blocks cut from it from now on.
    bool addChunk(size_t span) {
        const size_t size = std::max(span, CHUNK_SIZE);
        void* memory = std::malloc(size + ALIGNMENT - 1);
        if (memory == nullptr) return false;
        const auto address = reinterpret_cast<uintptr_t>(memory);
        auto* begin = static_cast<unsigned char*>(memory) + (roundUp(address) - address);
        try {
            chunks_.push_back({memory, begin, size});
        } catch (const std::bad_alloc&) {
            std::free(memory);
            return false;
        }
        ASAN_POISON_MEMORY_REGION(begin, size);
        used_ = 0;
        return true;
    }

    std::vector<Chunk> chunks_;  // blocks are cut from the last
    size_t used_ = 0;            // bytes of it handed out, red zones included
};

struct CallMemory {
    CallArena arena;
    std::vector<simhost::CallocRecord> log;  // since the last releaseCallMemory
    size_t count = 0;                        // since start or resetCallocCount
};

CallMemory& callMemory() {
    static CallMemory memory;
    return memory;
}

// Thrown by mexErrMsgTxt in ErrorExit::Exception mode; the text is already in
// the host state, so the exception carries nothing that needs clean-up.
struct EntryCallEnded {};

const char OUT_OF_MEMORY_MESSAGE[] = "Out of memory.";

// Product of the factors; nothing when it does not fit in size_t.
std::optional<size_t> product(std::initializer_list<size_t> factors, const std::vector<size_t>& more) {
    size_t result = 1;
    const auto multiply = [&result](size_t factor) {
        if (factor != 0 && result > std::numeric_limits<size_t>::max() / factor) return false;
        result *= factor;
        return true;
    };
    for (size_t factor : factors) {
        if (!multiply(factor)) return std::nullopt;
    }
    for (size_t factor : more) {
        if (!multiply(factor)) return std::nullopt;
    }
    return result;
}

// For the host functions, which must not throw into a module: a count that
// overflows is reported as the largest size_t.
size_t saturatedProduct(std::initializer_list<size_t> factors, const std::vector<size_t>& more) {
    return product(factors, more).value_or(std::numeric_limits<size_t>::max());
}

// A zero-filled array whose data take exactly their elements' bytes.
mxArray* newArray(mxClassID classId, size_t rows, size_t columns, std::vector<size_t> higherDims, bool isComplex) {
    const std::optional<size_t> elements = product({rows, columns}, higherDims);
    if (!elements) throw std::length_error("array dimensions overflow");
    const size_t count = *elements;
    const size_t size = simhost::elementSize(classId);
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size) {
        throw std::length_error("array too large");
    }
    simhost::ArrayPtr array(new mxArray);
    array->classId = classId;
    array->rows = rows;
    array->columns = columns;
    array->higherDims = std::move(higherDims);
    array->isComplex = isComplex;
    array->realBytes.assign(count * size, 0);
    if (isComplex) array->imagBytes.assign(count * size, 0);
    return array.release();
}

template <typename T>
T firstElement(const mxArray* array) {
    T value;
    std::memcpy(&value, array->realBytes.data(), sizeof(T));
    return value;
}

// Element 0 of any class with element data, as a double; 0 for a class
// without. A hand-built array with fewer bytes than one element reads as 0.
double firstElementAsDouble(const mxArray* array) {
    if (array->realBytes.size() < simhost::elementSize(array->classId)) return 0.0;
    switch (array->classId) {
    case mxDOUBLE_CLASS: return firstElement<double>(array);
    case mxSINGLE_CLASS: return firstElement<float>(array);
    case mxINT8_CLASS: return firstElement<int8_t>(array);
    case mxUINT8_CLASS: return firstElement<uint8_t>(array);
    case mxINT16_CLASS: return firstElement<int16_t>(array);
    case mxUINT16_CLASS: return firstElement<uint16_t>(array);
    case mxINT32_CLASS: return firstElement<int32_t>(array);
    case mxUINT32_CLASS: return firstElement<uint32_t>(array);
    case mxINT64_CLASS: return static_cast<double>(firstElement<int64_t>(array));
    case mxUINT64_CLASS: return static_cast<double>(firstElement<uint64_t>(array));
    case mxLOGICAL_CLASS: return firstElement<uint8_t>(array) != 0 ? 1.0 : 0.0;
    case mxCHAR_CLASS: return firstElement<uint16_t>(array);
    default: return 0.0;
    }
}

// A host converts a double to an integer class by rounding to nearest and
// saturating; NaN becomes 0.
template <typename T>
T saturate(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(rounded);
}

template <typename T>
void storeFirst(mxArray& array, T value) {
    std::memcpy(array.realBytes.data(), &value, sizeof(T));
}

// A real host's library follows the handle it is given, so a null one
// crashes it. Ours stops the process instead, naming the function, so that
// a module or test that hands one on fails loudly wherever it runs.
const mxArray* handleOf(const mxArray* array, const char* function) {
    if (array == nullptr) {
        std::fprintf(stderr, "%s: null array handle\n", function);
        std::abort();
    }
    return array;
}

void* dataOf(const mxArray* array) {
    if (array->forgeNullData || array->realBytes.empty()) return nullptr;
    return const_cast<unsigned char*>(array->realBytes.data());
}

// The host state of one entry call in progress: the innermost jump target
// and the depth, put back however the call ends, a foreign exception's
// way out included.
class CallFrame {
public:
    explicit CallFrame(CallState& state) : state_(state), outerJump_(state.jump) { ++state_.depth; }
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;
    ~CallFrame() {
        state_.jump = outerJump_;
        --state_.depth;
    }

private:
    CallState& state_;
    std::jmp_buf* const outerJump_;
};

// Runs the entry point with the setjmp in a frame of its own: a long jump from
// mexErrMsgTxt lands here and skips only the module's frames and
// mexErrMsgTxt's, none of which holds an object that needs destruction. No
// local of this frame is changed between setjmp and the jump, so none needs
// to be volatile. Answers true when the call ended with a message.
bool runWithJumpTarget(simhost::MexFunction entry, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    std::jmp_buf target;
    callState().jump = &target;
    if (setjmp(target) != 0) {
        return true;
    }
    entry(nlhs, plhs, nrhs, prhs);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Host library functions

#pragma GCC visibility push(default)

extern "C" {

double* mxGetPr(const mxArray* array) {
    return static_cast<double*>(dataOf(handleOf(array, "mxGetPr")));
}

void* mxGetData(const mxArray* array) {
    return dataOf(handleOf(array, "mxGetData"));
}

// A sparse array answers its first stored value, wherever it is stored, as
// a real host does (Octave too); 0 when nothing is stored.
double mxGetScalar(const mxArray* array) {
    if (dataOf(handleOf(array, "mxGetScalar")) == nullptr) return 0.0;
    return firstElementAsDouble(array);
}

size_t mxGetNumberOfElements(const mxArray* array) {
    handleOf(array, "mxGetNumberOfElements");
    return saturatedProduct({array->rows, array->columns}, array->higherDims);
}

size_t mxGetM(const mxArray* array) {
    return handleOf(array, "mxGetM")->rows;
}

size_t mxGetN(const mxArray* array) {
    handleOf(array, "mxGetN");
    return saturatedProduct({array->columns}, array->higherDims);
}

bool mxIsComplex(const mxArray* array) {
    return handleOf(array, "mxIsComplex")->isComplex;
}

bool mxIsNumeric(const mxArray* array) {
    const mxClassID classId = handleOf(array, "mxIsNumeric")->classId;
    return classId >= mxDOUBLE_CLASS && classId <= mxUINT64_CLASS;
}

bool mxIsSparse(const mxArray* array) {
    return handleOf(array, "mxIsSparse")->isSparse;
}

mwIndex* mxGetIr(const mxArray* array) {
    handleOf(array, "mxGetIr");
    if (!array->isSparse || array->forgeNullIndex || array->ir.empty()) return nullptr;
    return const_cast<mwIndex*>(array->ir.data());
}

mwIndex* mxGetJc(const mxArray* array) {
    handleOf(array, "mxGetJc");
    if (!array->isSparse || array->forgeNullIndex) return nullptr;
    return const_cast<mwIndex*>(array->jc.data());
}

mxClassID mxGetClassID(const mxArray* array) {
    return handleOf(array, "mxGetClassID")->classId;
}

// Zero-filled, logged and held until releaseCallMemory. A request for no
// bytes still gets a distinct pointer, so the log can tell calls apart.
void* mxCalloc(size_t count, size_t elementSize) {
    CallMemory& memory = callMemory();
    ++memory.count;
    const size_t items = std::max<size_t>(count, 1);
    const size_t size = std::max<size_t>(elementSize, 1);
    void* block = items <= std::numeric_limits<size_t>::max() / size ? memory.arena.allocate(items * size) : nullptr;
    bool logged = false;
    if (block != nullptr) {
        try {
            memory.log.push_back({block, count, elementSize});
            logged = true;
        } catch (const std::bad_alloc&) {
            // the block goes back with the rest of the call's memory
        }
    }
    // Outside the handler: a long jump must not leave a caught exception behind.
    if (!logged) mexErrMsgTxt(OUT_OF_MEMORY_MESSAGE);
    return block;
}

mxArray* mxCreateDoubleMatrix(size_t rows, size_t columns, mxComplexity complexity) {
    mxArray* array = nullptr;
    try {
        array = newArray(mxDOUBLE_CLASS, rows, columns, {}, complexity == mxCOMPLEX);
    } catch (const std::exception&) {
        // array stays null
    }
    // Outside the handler: a long jump must not leave a caught exception behind.
    if (array == nullptr) mexErrMsgTxt(OUT_OF_MEMORY_MESSAGE);
    return array;
}

void mxDestroyArray(mxArray* array) {
    delete array;
}

// The copy of the text is complete before the jump or throw, and this frame
// holds no object that needs destruction when a long jump leaves it.
void mexErrMsgTxt(const char* message) {
    CallState& state = callState();
    if (message == nullptr) message = "";
    if (state.depth == 0) {
        std::fprintf(stderr, "mexErrMsgTxt outside an entry call: %s\n", message);
        std::abort();
    }
    state.message.assign(message);
    if (state.exit == simhost::ErrorExit::Exception) {
        throw EntryCallEnded{};
    }
    std::longjmp(*state.jump, 1);
}

}  // extern "C"

#pragma GCC visibility pop

// ---------------------------------------------------------------------------
// Helpers for tests and blockhost

namespace simhost {

size_t elementSize(mxClassID classId) {
    switch (classId) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return 2;  // 16-bit characters
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return 1;
    default: return 0;
    }
}

// Fewer than two dimensions are completed as a host does: none is 0-by-0,
// one is a column.
ArrayPtr makeArray(mxClassID classId, std::vector<size_t> dims, bool isComplex) {
    if (dims.empty()) dims = {0, 0};
    if (dims.size() == 1) dims.push_back(1);
    std::vector<size_t> higherDims(dims.begin() + 2, dims.end());
    return ArrayPtr(newArray(classId, dims[0], dims[1], std::move(higherDims), isComplex));
}

// The makers of plain matrices below go to newArray directly: a host makes
// arrays for every call, and a vector of dimensions or of data per array
// would be two allocations more for each.
ArrayPtr makeDouble(double value) {
    ArrayPtr array(newArray(mxDOUBLE_CLASS, 1, 1, {}, false));
    std::memcpy(array->realBytes.data(), &value, sizeof value);
    return array;
}

ArrayPtr makeComplexDouble(double real, double imag) {
    ArrayPtr array = makeArray(mxDOUBLE_CLASS, {1, 1}, true);
    std::memcpy(array->realBytes.data(), &real, sizeof real);
    std::memcpy(array->imagBytes.data(), &imag, sizeof imag);
    return array;
}

ArrayPtr makeDoubleMatrix(size_t rows, size_t cols, const std::vector<double>& columnMajor) {
    if (columnMajor.size() != rows * cols) {
        throw std::invalid_argument("makeDoubleMatrix: data do not match rows x cols");
    }
    ArrayPtr array(newArray(mxDOUBLE_CLASS, rows, cols, {}, false));
    if (!columnMajor.empty()) {
        std::memcpy(array->realBytes.data(), columnMajor.data(), columnMajor.size() * sizeof(double));
    }
    return array;
}

ArrayPtr makeDoubleRow(const std::vector<double>& values) {
    return makeDoubleMatrix(1, values.size(), values);
}

ArrayPtr makeDoubleColumn(const std::vector<double>& values) {
    return makeDoubleMatrix(values.size(), 1, values);
}

ArrayPtr makeEmptyDouble(size_t rows, size_t cols) {
    if (rows != 0 && cols != 0) {
        throw std::invalid_argument("makeEmptyDouble: rows or cols must be 0");
    }
    return ArrayPtr(newArray(mxDOUBLE_CLASS, rows, cols, {}, false));
}

ArrayPtr makeInt32Row(const std::vector<int32_t>& values) {
    ArrayPtr array(newArray(mxINT32_CLASS, 1, values.size(), {}, false));
    if (!values.empty()) {
        std::memcpy(array->realBytes.data(), values.data(), values.size() * sizeof(int32_t));
    }
    return array;
}

// Each byte of text becomes one character (Latin-1).
ArrayPtr makeString(const std::string& text) {
    ArrayPtr array = makeArray(mxCHAR_CLASS, {1, text.size()});
    for (size_t i = 0; i < text.size(); ++i) {
        const uint16_t c = static_cast<unsigned char>(text[i]);
        std::memcpy(array->realBytes.data() + 2 * i, &c, sizeof c);
    }
    return array;
}

ArrayPtr makeLogical(bool value) {
    ArrayPtr array = makeArray(mxLOGICAL_CLASS, {1, 1});
    array->realBytes[0] = value ? 1 : 0;
    return array;
}

// Integer classes round to nearest and saturate, as a host converts.
// Logical and char classes are accepted too (nonzero / saturated code).
ArrayPtr makeNumericScalar(mxClassID classId, double value) {
    if (elementSize(classId) == 0) {
        throw std::invalid_argument("makeNumericScalar: class without element data");
    }
    ArrayPtr array = makeArray(classId, {1, 1});
    switch (classId) {
    case mxDOUBLE_CLASS: storeFirst(*array, value); break;
    case mxSINGLE_CLASS: storeFirst(*array, static_cast<float>(value)); break;
    case mxINT8_CLASS: storeFirst(*array, saturate<int8_t>(value)); break;
    case mxUINT8_CLASS: storeFirst(*array, saturate<uint8_t>(value)); break;
    case mxINT16_CLASS: storeFirst(*array, saturate<int16_t>(value)); break;
    case mxUINT16_CLASS: storeFirst(*array, saturate<uint16_t>(value)); break;
    case mxINT32_CLASS: storeFirst(*array, saturate<int32_t>(value)); break;
    case mxUINT32_CLASS: storeFirst(*array, saturate<uint32_t>(value)); break;
    case mxINT64_CLASS: storeFirst(*array, saturate<int64_t>(value)); break;
    case mxUINT64_CLASS: storeFirst(*array, saturate<uint64_t>(value)); break;
    case mxLOGICAL_CLASS: storeFirst(*array, static_cast<uint8_t>(value != 0.0)); break;
    case mxCHAR_CLASS: storeFirst(*array, saturate<uint16_t>(value)); break;
    default: break;
    }
    return array;
}

ArrayPtr makeSparse(size_t rows, size_t cols, const std::vector<SparseEntry>& entries, mxClassID classId,
                    bool isComplex) {
    if (classId != mxDOUBLE_CLASS && classId != mxLOGICAL_CLASS) {
        throw std::invalid_argument("makeSparse: sparse arrays are double or logical");
    }
    if (isComplex && classId != mxDOUBLE_CLASS) throw std::invalid_argument("makeSparse: complex logical");
    ArrayPtr array(new mxArray);
    array->classId = classId;
    array->rows = rows;
    array->columns = cols;
    array->isComplex = isComplex;
    array->isSparse = true;
    array->jc.assign(cols + 1, 0);
    array->ir.reserve(entries.size());  // exact, like the data
    const size_t size = elementSize(classId);
    array->realBytes.resize(entries.size() * size);
    if (isComplex) array->imagBytes.resize(entries.size() * size);
    for (size_t k = 0; k < entries.size(); ++k) {
        const SparseEntry& entry = entries[k];
        const bool inOrder = k == 0 || entry.column > entries[k - 1].column ||
                             (entry.column == entries[k - 1].column && entry.row > entries[k - 1].row);
        if (entry.row >= rows || entry.column >= cols || !inOrder) {
            throw std::invalid_argument("makeSparse: entries out of range or out of storage order");
        }
        array->ir.push_back(entry.row);
        ++array->jc[entry.column + 1];
        if (classId == mxLOGICAL_CLASS) {
            array->realBytes[k] = entry.value != 0.0 ? 1 : 0;
        } else {
            std::memcpy(array->realBytes.data() + k * size, &entry.value, size);
            if (isComplex) std::memcpy(array->imagBytes.data() + k * size, &entry.imag, size);
        }
    }
    std::partial_sum(array->jc.begin(), array->jc.end(), array->jc.begin());  // counts per column to offsets
    return array;
}

ArrayPtr makeRegistrationArgument(const void* record) {
    const double column[2] = {static_cast<double>(reinterpret_cast<uintptr_t>(record)),
                              static_cast<double>(SFCN_RECORD_VERSION)};
    ArrayPtr array(newArray(mxDOUBLE_CLASS, 2, 1, {}, false));
    std::memcpy(array->realBytes.data(), column, sizeof column);
    return array;
}

// --- mxCalloc bookkeeping --------------------------------------------------

const std::vector<CallocRecord>& callocLog() {
    return callMemory().log;
}

size_t callocCount() {
    return callMemory().count;
}

void resetCallocCount() {
    callMemory().count = 0;
}

void releaseCallMemory() {
    callMemory().arena.release();
    callMemory().log.clear();
}

// --- Entry calls -------------------------------------------------------------

void setErrorExit(ErrorExit mode) {
    callState().exit = mode;
}

// The previous call's memory stays readable until the next outermost call
// starts; a nested call keeps the memory of the call around it.
CallOutcome callMexFunction(MexFunction entry, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    CallState& state = callState();
    if (state.depth == 0) releaseCallMemory();
    const CallFrame frame(state);
    CallOutcome outcome;
    try {
        outcome.endedWithMessage = runWithJumpTarget(entry, nlhs, plhs, nrhs, prhs);
    } catch (const EntryCallEnded&) {
        outcome.endedWithMessage = true;
    }
    if (outcome.endedWithMessage) outcome.message = state.message;
    return outcome;
}

}  // namespace simhost
