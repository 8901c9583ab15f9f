// Code generation with int32 Buffers allocates nothing: neither mdlRTW nor
// the record writers it calls take memory from the heap or from the host's
// mxCalloc. Buffers of any other class take exactly one mxCalloc per call,
// the memory they are converted into. This program replaces malloc and its
// relatives for the whole process (operator new and the C runtime reach
// them too) and counts every call made while a window is open; the
// project's host counts mxCalloc. The host's writer
// functions here are quiet ones that allocate nothing, so whatever the
// window sees comes from the module or is made on its behalf.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_interface/rtw_writers.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"
#include "tests/module/module_under_test.h"
#include "tests/module/registration_support.h"

// --- Counting allocator --------------------------------------------------------

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

bool gCounting = false;
long gHeapAllocations = 0;

void noteAllocation() {
    if (gCounting) ++gHeapAllocations;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* memory, size_t size) noexcept {
    noteAllocation();
    return __libc_realloc(memory, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, size_t alignment, size_t size) noexcept {
    noteAllocation();
    void* result = __libc_memalign(alignment, size);
    if (result == nullptr) return ENOMEM;
    *memory = result;
    return 0;
}

void* valloc(size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}

void* reallocarray(void* memory, size_t count, size_t size) noexcept {
    noteAllocation();
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(memory, bytes);
}

}  // extern "C"

namespace {

// Heap allocations and mxCallocs made by one action.
struct Allocations {
    long heap = 0;
    size_t mxCalloc = 0;
};

template <typename Action>
Allocations allocationsOf(Action&& action) {
    const size_t callocsBefore = simhost::callocCount();
    gHeapAllocations = 0;
    gCounting = true;
    action();
    gCounting = false;
    return {gHeapAllocations, simhost::callocCount() - callocsBefore};
}

// --- A host whose writer functions allocate nothing ------------------------------

// Counts the writer calls; it can be told to answer 0 from a chosen call
// on, as a host writer that fails.
struct QuietWriters {
    int calls = 0;
    int failFrom = 0;  // 1 = the first call; 0 never fails

    int answer() {
        ++calls;
        return failFrom != 0 && calls >= failFrom ? 0 : 1;
    }

    static int writeStr(void* arg, const char*) { return static_cast<QuietWriters*>(arg)->answer(); }
    static int writePair(void* arg, int32_t, const char*, const void*, int32_t, int32_t, int32_t) {
        return static_cast<QuietWriters*>(arg)->answer();
    }

    void attach(SFcnModelInfo& info) {
        info.writeRTWStrFcn = &QuietWriters::writeStr;
        info.writeRTWNameValuePairFcn = &QuietWriters::writePair;
        info.writeRTWFcnArg = this;
    }
};

simhost::ArrayPtr int32Row(size_t count) {
    return simhost::makeInt32Row(std::vector<int32_t>(count, 7));
}

// A block registered through the built module, with quiet writers in place
// of the host's record. Never moves: the module holds its record's address.
struct Block {
    simhost::DataTypeRegistry registry;
    simhost::HostBlock host{moduleUnderTest().baseName(), &registry};
    QuietWriters writers;

    Block(double txMode, simhost::ArrayPtr buffers) {
        host.setParams(regtest::blockParams(txMode, std::move(buffers)));
        const simhost::RegistrationResult result = simhost::registerBlock(moduleUnderTest(), host);
        EXPECT_FALSE(result.outcome.endedWithMessage) << "registration ended: " << result.outcome.message;
        writers.attach(host.modelInfo);
    }
};

enum class Road { Slot, Flag119 };

struct CodeGenerationCase {
    const char* intent;
    double txMode;
    simhost::ArrayPtr (*buffers)();
    Road road;
    int failFrom;      // host writer answers 0 from this call on; 0 never
    int writerCalls;   // calls that reach the host's writers
    size_t mxCallocs;  // what the call takes from the host
    bool heapFree;     // no heap allocation at all happens during it
};

const CodeGenerationCase CODE_GENERATION_CASES[] = {
    // Settings block only.
    {"mode 1 through the slot", 1, [] { return int32Row(3); }, Road::Slot, 0, 6, 0, true},
    // Settings block and the PWork definition, with its two composed names.
    {"mode 3 through the slot", 3, [] { return int32Row(3); }, Road::Slot, 0, 12, 0, true},
    // The data pass through, however many.
    {"mode 3, 10000 int32 Buffers", 3, [] { return int32Row(10000); }, Road::Slot, 0, 12, 0, true},
    // An empty vector is written without a data address.
    {"mode 3, empty Buffers", 3, [] { return int32Row(0); }, Road::Slot, 0, 12, 0, true},
    // The host's call by flag, through mexFunction and the dispatcher.
    {"mode 3 by flag 119", 3, [] { return int32Row(3); }, Road::Flag119, 0, 12, 0, true},
    // A host writer that fails from Module on: the settings block ends, and
    // the PWork definition stops at its first call.
    {"mode 3, host refuses from its 2nd call", 3, [] { return int32Row(3); }, Road::Slot, 2, 3, 0, true},
    // Buffers of any other class take one mxCalloc per call, into which they
    // are converted: proof that the counters see what the module takes.
    // The host serves it from its call arena, whose memory comes from the
    // heap only when the arena grows, so the heap count is the host's.
    {"control: double Buffers are converted", 3,
     [] {
         return simhost::makeDoubleRow({1, 2, 3});
     },
     Road::Slot, 0, 12, 1, false},
};

TEST(CodeGenerationAllocations, MdlRTWTakesNoMemory) {
    for (const CodeGenerationCase& c : CODE_GENERATION_CASES) {
        SCOPED_TRACE(c.intent);
        Block block(c.txMode, c.buffers());
        SFcnRecord* record = &block.host.record;
        ASSERT_NE(record->methods.mdlRTW, nullptr) << "registration installs mdlRTW";
        block.writers.failFrom = c.failFrom;

        // Everything the host's call by flag needs is made before the window.
        simhost::ArrayPtr empty = simhost::makeEmptyDouble();
        simhost::ArrayPtr flag = simhost::makeDouble(119);
        const mxArray* prhs[4] = {empty.get(), empty.get(), empty.get(), flag.get()};
        mxArray* plhs[2] = {nullptr, reinterpret_cast<mxArray*>(record)};
        simhost::CallOutcome outcome;

        const Allocations taken = allocationsOf([&] {
            if (c.road == Road::Slot) {
                record->methods.mdlRTW(record);
            } else {
                outcome = simhost::callMexFunction(moduleUnderTest().entry(), -1, plhs, 4, prhs);
            }
        });
        EXPECT_FALSE(outcome.endedWithMessage) << "code generation never ends the call: " << outcome.message;
        EXPECT_EQ(block.writers.calls, c.writerCalls) << "the case must reach the writers it is about";
        if (c.heapFree) {
            EXPECT_EQ(taken.heap, 0) << "heap allocations during code generation";
        }
        EXPECT_EQ(taken.mxCalloc, c.mxCallocs) << "mxCalloc calls during code generation";
    }
}

// --- The writers called directly, every path --------------------------------------

const int32_t INTS[] = {1, 2, 3, 4, 5, 6};
const RTWComplexParts PARTS{INTS, INTS + 3};
constexpr int32_t DT_INT32 = dtInfo(DTYPE_INT32, false);
constexpr int32_t DT_COMPLEX_INT32 = dtInfo(DTYPE_INT32, true);
const WorkVectEntry ENTRIES[] = {{"first", 2}, {"second", 3}};

struct WriterCase {
    const char* intent;
    int (*write)(SFcnRecord*);
    int result;       // the writer's answer
    bool setsStatus;  // it refuses its own arguments
};

const WriterCase WRITER_CASES[] = {
    {"raw text", [](SFcnRecord* S) { return writeRTWStr(S, "text"); }, 1, false},
    {"kind 0 text", [](SFcnRecord* S) { return ssWriteRTWNameValuePair(S, SSWRITE_VALUE_STR, "n", "v"); }, 1, false},
    {"kind 2 texts",
     [](SFcnRecord* S) {
         static const char* const texts[] = {"a", "b"};
         return ssWriteRTWNameValuePair(S, SSWRITE_VALUE_VECT_STR, "n", texts, {2});
     },
     1, false},
    {"kind 3 number, copied by the writer",
     [](SFcnRecord* S) {
         const RTWParamSetting setting{.kind = SSWRITE_VALUE_NUM, .name = "n", .number = 2.5};
         return ssWriteRTWParamSettings(S, 1, &setting);
     },
     1, false},
    {"kind 8 matrix",
     [](SFcnRecord* S) {
         return ssWriteRTWNameValuePair(S, SSWRITE_VALUE_DTYPE_2DMAT, "n", INTS, {DT_INT32, 2, 3});
     },
     1, false},
    {"kind 10 complex matrix, pair made by the writer",
     [](SFcnRecord* S) {
         const RTWParamSetting setting{.kind = SSWRITE_VALUE_DTYPE_ML_2DMAT,
                                       .name = "n",
                                       .realData = INTS,
                                       .imagData = INTS + 3,
                                       .nRows = 1,
                                       .nCols = 3,
                                       .dtInfo = DT_COMPLEX_INT32};
         return ssWriteRTWParamSettings(S, 1, &setting);
     },
     1, false},
    {"kind 9 complex vector",
     [](SFcnRecord* S) {
         return ssWriteRTWNameValuePair(S, SSWRITE_VALUE_DTYPE_ML_VECT, "n", &PARTS, {DT_COMPLEX_INT32, 3});
     },
     1, false},
    {"kind out of range", [](SFcnRecord* S) { return ssWriteRTWNameValuePair(S, 11, "n", INTS); }, 0, true},
    {"empty name", [](SFcnRecord* S) { return ssWriteRTWNameValuePair(S, SSWRITE_VALUE_QSTR, "", "v"); }, 0, true},
    {"negative rows", [](SFcnRecord* S) { return ssWriteRTWNameValuePair(S, SSWRITE_VALUE_VECT_STR, "n", INTS, {-1}); },
     0, true},
    {"null value",
     [](SFcnRecord* S) { return ssWriteRTWNameValuePair(S, SSWRITE_VALUE_DTYPE_NUM, "n", nullptr, {DT_INT32}); }, 0,
     true},
    {"setting of kind 12",
     [](SFcnRecord* S) {
         const RTWParamSetting setting{.kind = 12, .name = "n"};
         return ssWriteRTWParamSettings(S, 1, &setting);
     },
     0, true},
    {"no settings", [](SFcnRecord* S) { return ssWriteRTWParamSettings(S, 0, nullptr); }, 0, false},
    {"work vector of two entries", [](SFcnRecord* S) { return ssWriteRTWWorkVect(S, "RWork", 2, ENTRIES); }, 1, false},
    // The one formatted message, into the writers' static buffer.
    {"work vector of the wrong total", [](SFcnRecord* S) { return ssWriteRTWWorkVect(S, "IWork", 2, ENTRIES); }, 0,
     true},
    {"work vector name unknown", [](SFcnRecord* S) { return ssWriteRTWWorkVect(S, "pwork", 1, ENTRIES); }, 0, true},
    {"work vector without entries", [](SFcnRecord* S) { return ssWriteRTWWorkVect(S, "PWork", 0, ENTRIES); }, 0, true},
};

TEST(CodeGenerationAllocations, WritersTakeNoMemory) {
    for (const WriterCase& c : WRITER_CASES) {
        SCOPED_TRACE(c.intent);
        QuietWriters writers;
        simhost::HostBlock block("halvern_block_zeta", nullptr);
        writers.attach(block.modelInfo);
        block.record.sizes.numRWork = 5;  // the total of ENTRIES
        int result = -1;

        const Allocations taken = allocationsOf([&] { result = c.write(&block.record); });
        EXPECT_EQ(result, c.result) << "the case must take the path it is about";
        EXPECT_EQ(block.record.errorStatus != nullptr, c.setsStatus) << "the case must take the path it is about";
        EXPECT_EQ(taken.heap, 0) << "heap allocations in the writer";
        EXPECT_EQ(taken.mxCalloc, 0u) << "mxCalloc calls in the writer";
    }
}

// The counting allocator sees operator new and the C runtime, so a zero above
// is not a counter that sees nothing.
TEST(CodeGenerationAllocations, CounterSeesEveryKindOfAllocation) {
    const Allocations byNew = allocationsOf([] { ::operator delete(::operator new(24)); });
    EXPECT_EQ(byNew.heap, 1) << "operator new reaches the counting malloc";
    const Allocations byString = allocationsOf([] {
        std::string text(100, 'x');
        EXPECT_EQ(text.size(), 100u);
    });
    EXPECT_EQ(byString.heap, 1) << "a long string allocates once";
    const Allocations byCalloc = allocationsOf([] { mxCalloc(1, 8); });
    EXPECT_EQ(byCalloc.mxCalloc, 1u) << "the host counts mxCalloc";
    const Allocations byHostLibrary = allocationsOf([] { simhost::makeDouble(1); });
    EXPECT_GE(byHostLibrary.heap, 1) << "a shared library's allocations, as the module's would be, are counted";
}

}  // namespace
