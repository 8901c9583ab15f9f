// The entry point and the registration call.
//
// A registration call checks its arguments first and ends through
// mexErrMsgTxt before it writes anything; once the checks pass it never ends
// early. mexErrMsgTxt may leave by a long jump or by unwinding, so nothing on
// the way to it needs clean-up: the message buffer is a plain local array.

#include "sfunction.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "block_methods.h"
#include "method_dispatch.h"
#include "parameter_values.h"

#if defined(_WIN32)
#define MODULE_EXPORT __declspec(dllexport)
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// The argument messages are the protocol's texts, word for word; each names
// the module by its label.
constexpr const char* moduleLabel = "MEX level2 S-function \"halvern_block_zeta\"";

constexpr const char* MSG_TOO_FEW_RHS = "%s must be called with at least 4 right hand arguments";
constexpr const char* MSG_TOO_MANY_LHS = "%s called with too many left hand arguments";
constexpr const char* MSG_FLAG_NOT_INTEGER = "The 4th right hand argument, FLAG, passed to %s must be an integer";
constexpr const char* MSG_INVALID_FLAG = "Invalid flag passed to %s";
constexpr const char* MSG_NAME_MISMATCH =
    "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME %s\", whereas name of "
    "the S-function MEX file is \"%s\". The source needs to be updated";

constexpr size_t MESSAGE_BUFFER_SIZE = 256;
constexpr int MIN_RHS = 4;     // t, x, u, FLAG
constexpr int MAX_LHS = 1;     // the sizes vector
constexpr int RECORD_RHS = 1;  // index of the host registration argument
constexpr int FIRST_PARAM_RHS = 4;
constexpr size_t REGISTRATION_ARG_ROWS = 2;  // record address, SFCN_RECORD_VERSION
constexpr uint32_t OPTION_ADDED_BY_REGISTRATION = 0x2000;

// Formats one argument message into a buffer of this call and ends the call.
// snprintf truncates a long record name rather than write past the buffer.
[[noreturn]] void endCall(const char* format, const char* first, const char* second = nullptr) {
    char message[MESSAGE_BUFFER_SIZE];
    std::snprintf(message, sizeof message, format, first, second);
    mexErrMsgTxt(message);
}

// FLAG's one value as a double, read by its own element type, so that an int8
// or single FLAG is never read as eight bytes, and by its stored index when
// it is sparse. The caller has checked there is exactly one element; an
// array that still has no data reads as NaN and so is refused as not an
// integer.
double flagValue(const mxArray* flag) {
    return arrayElementAsDouble(flag, 0);
}

// Addresses where no record can be, and only those: a record refused here
// is a host's block silently answered as a command-line call.
// - Below 4096: the first page, which holds the null pointer; no allocator,
//   loader or stack places an object there. Linux maps nothing below
//   vm.mmap_min_addr (4096 by the kernel's default, 64 KiB on many
//   distributions), and Windows reserves the first 64 KiB.
// - At or beyond 2^57 in a 64-bit process: 57 bits is the widest virtual
//   address an x86-64 processor translates (five-level page tables; four
//   levels give 48). A process's own addresses lie in the lower half of
//   that space, below 2^56 (below 2^47 with four levels). The bound is the
//   address width itself rather than that half, so it holds however a
//   system divides the space between user and kernel.
// - At or beyond 2^32 in a 32-bit process: its whole address space.
constexpr double LOWEST_RECORD_ADDRESS = 4096.0;
constexpr double USER_ADDRESS_LIMIT = sizeof(void*) == 8 ? 0x1p57 : 0x1p32;

// The host marks its own registration call with a full real double array of
// two rows: its first column holds the record's address and
// SFCN_RECORD_VERSION, and further columns are not examined. Anything else,
// including an array of another class, is a call from the command line. A
// sparse array's data holds only its stored elements, so two rows there may
// come with one double of data, or with a "mark" made of scattered values.
//
// The protocol trusts the address. What is cheap and certain is refused: an
// address no record can have (not a whole number, out of the bounds above,
// misaligned) makes a command-line call. The address is tested as given:
// 2^20 + 0.5 is no address, not 2^20. A plausible forged address still
// reaches the memory it names.
SFcnRecord* hostRecordOf(const mxArray* arg) {
    if (mxGetM(arg) != REGISTRATION_ARG_ROWS) return nullptr;
    if (mxGetClassID(arg) != mxDOUBLE_CLASS || mxIsComplex(arg) || mxIsSparse(arg)) return nullptr;
    const double* data = mxGetPr(arg);
    if (data == nullptr) return nullptr;
    // Two rows alone do not promise two elements: a 2-by-0 array has none.
    if (elementCount(arg) < REGISTRATION_ARG_ROWS) return nullptr;
    if (data[1] != static_cast<double>(SFCN_RECORD_VERSION)) return nullptr;

    const double address = data[0];
    if (!(address >= LOWEST_RECORD_ADDRESS && address < USER_ADDRESS_LIMIT)) return nullptr;  // NaN fails too
    if (std::trunc(address) != address) return nullptr;
    const auto bits = static_cast<uintptr_t>(address);
    if (bits % alignof(SFcnRecord) != 0) return nullptr;
    // The protocol hands the record over as a number; this is its one way back.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<SFcnRecord*>(bits);
}

// Installation table of a host registration call, in its order.
void installMethods(SFcnRecord* S) {
    S->methods.mdlInitializeSizes = blockMethods.initializeSizes;
    S->methods.mdlSetInputPortDataType = blockMethods.setInputPortDataType;
    S->methods2->mdlSetDefaultPortDataTypes = blockMethods.setDefaultPortDataTypes;
    S->methods.mdlRTW = blockMethods.rtw;
    S->methods.mdlInitializeSampleTimes = blockMethods.initializeSampleTimes;
    S->methods.mdlGetTimeOfNextVarHit = reportVarHitUndefined;
    S->methods.mdlOutputs = blockMethods.outputs;
    S->methods.mdlZeroCrossings = reportZeroCrossingsUndefined;
    S->methods.mdlTerminate = blockMethods.terminate;
}

// Stores the sizes vector in plhs[0]: every word signed, then the checksums
// and the options word again as unsigned.
void returnSizes(SFcnRecord* S, mxArray* plhs[]) {
    mxArray* sizesVector = mxCreateDoubleMatrix(SIZES_VECTOR_LENGTH, 1, mxREAL);
    plhs[0] = sizesVector;
    double* out = mxGetPr(sizesVector);

    // Two words a turn: with vector instructions they convert together.
    static_assert(SIZES_VECTOR_LENGTH % 2 == 0);
    const auto* words = reinterpret_cast<const unsigned char*>(&S->sizes);
    for (size_t i = 0; i < SIZES_VECTOR_LENGTH; i += 2) {
        int32_t pair[2];
        std::memcpy(pair, words + i * sizeof(int32_t), sizeof pair);
        out[i] = pair[0];
        out[i + 1] = pair[1];
    }

    S->sizes.options |= OPTION_ADDED_BY_REGISTRATION;
    for (size_t i = 0; i < std::size(S->sizes.checksums); ++i) out[SIZES_WORD_CHECKSUMS + i] = S->sizes.checksums[i];
    out[SIZES_WORD_OPTIONS] = S->sizes.options;
}

}  // namespace

extern "C" MODULE_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs < 0) {
        dispatchMethodCall(plhs, prhs);
    } else {
        processRegistrationCall(nlhs, plhs, nrhs, prhs);
    }
}

void processRegistrationCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < MIN_RHS) endCall(MSG_TOO_FEW_RHS, moduleLabel);
    if (nlhs > MAX_LHS) endCall(MSG_TOO_MANY_LHS, moduleLabel);

    const mxArray* flag = prhs[FLAG_RHS];
    if (elementCount(flag) != 1 || mxIsComplex(flag) || !mxIsNumeric(flag)) {
        endCall(MSG_FLAG_NOT_INTEGER, moduleLabel);
    }
    const double value = flagValue(flag);
    const int32_t flagNumber = truncateToInt32(value);
    if (value != static_cast<double>(flagNumber)) endCall(MSG_FLAG_NOT_INTEGER, moduleLabel);
    if (flagNumber != 0) endCall(MSG_INVALID_FLAG, moduleLabel);

    SFcnRecord* S = hostRecordOf(prhs[RECORD_RHS]);
    if (S != nullptr) {
        if (std::strcmp(S->modelName, SFUNCTION_NAME) != 0) {
            endCall(MSG_NAME_MISMATCH, SFUNCTION_NAME, S->modelName);
        }
        installMethods(S);
    } else {
        S = createCommandLineRecord(nrhs, prhs);
    }

    S->sizes.recordVersion = SFCN_RECORD_VERSION;
    blockMethods.initializeSizes(S);
    returnSizes(S, plhs);
}

SFcnRecord* createCommandLineRecord(int nrhs, const mxArray* prhs[]) {
    const int32_t paramCount = nrhs > FIRST_PARAM_RHS ? nrhs - FIRST_PARAM_RHS : 0;

    auto* S = static_cast<SFcnRecord*>(mxCalloc(1, sizeof(SFcnRecord)));
    auto* modelInfo = static_cast<SFcnModelInfo*>(mxCalloc(1, sizeof(SFcnModelInfo)));

    S->rootRecord = S;
    S->modelInfo = modelInfo;
    modelInfo->simMode = SIM_MODE_SIZES_CALL_ONLY;
    S->dlgParamCount = paramCount;
    S->path = SFUNCTION_NAME;
    S->modelName = SFUNCTION_NAME;

    if (paramCount > 0) {
        // An array of handles, sized by the handle.
        auto* params = static_cast<const mxArray**>(
            mxCalloc(static_cast<size_t>(paramCount), sizeof(const mxArray*)));  // NOLINT(bugprone-sizeof-expression)
        for (int32_t i = 0; i < paramCount; ++i) params[i] = prhs[FIRST_PARAM_RHS + i];
        S->dlgParams = params;
    }

    S->setNumInputPortsFcn = cmdLineSetNumInputPorts;
    S->setNumInputPortsArg = S;
    S->setNumOutputPortsFcn = cmdLineSetNumOutputPorts;
    S->setNumOutputPortsArg = S;
    return S;
}

namespace {

// A command-line record's port counts: a negative count is refused, a
// positive one gets that many fresh port records. The records come from
// mxCalloc, like the rest of the record, and are never freed by the module.
template <typename PortRecord>
int setCommandLinePortCount(SFcnRecord* S, int32_t count, int32_t& numPorts, PortRecord*& ports) {
    if (count < 0) return 0;
    numPorts = count;
    S->sizes.sizeFlags |= SIZE_FLAG_CMD_LINE_PORTS;
    if (count > 0) ports = static_cast<PortRecord*>(mxCalloc(static_cast<size_t>(count), sizeof(PortRecord)));
    return 1;
}

}  // namespace

int cmdLineSetNumInputPorts(void* arg, int32_t count) {
    auto* S = static_cast<SFcnRecord*>(arg);
    return setCommandLinePortCount(S, count, S->sizes.numInputPorts, S->inputPorts);
}

int cmdLineSetNumOutputPorts(void* arg, int32_t count) {
    auto* S = static_cast<SFcnRecord*>(arg);
    return setCommandLinePortCount(S, count, S->sizes.numOutputPorts, S->outputPorts);
}
