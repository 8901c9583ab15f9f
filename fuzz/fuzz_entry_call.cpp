// The entry call as a person makes it from the host's command line, with
// everything the bytes decide: the left-hand and right-hand counts, and for
// each argument its class, dimensions (sparse ones whose product wraps
// around size_t among them), storage, complexity and values. Now and then
// the second argument is the host's own registration argument, naming a
// real host record whose name matches or not, or a forgery of it: an
// address below 64 KiB, misaligned, not a whole number or beyond the user
// address space, sparse storage, no data. After a command-line call the bytes call the record's
// own port-count functions with counts of either sign.
//
// Properties: the call ends with exactly the message of the first argument
// check that fails (the name mismatch message cut to the 255 characters that
// fit the buffer), or it returns a real 38-by-1 sizes vector whose element 19
// is 5200229 and whose element 23 has 0x2000, with every other element as the
// set-up leaves it; a call that ends with a message has written nothing into
// a host record. Element counts and values are the fuzzer's own, from the
// dimensions and elements it chose (ArrayFacts), never the module's formula.
// A command-line record comes from mxCalloc, holds the fifth and later
// arguments, and its port-count functions refuse a negative count and give
// a positive one that many fresh records. The argument and result arrays are
// sized exactly, so a read of an argument the call does not have, or past an
// array's data, is caught by AddressSanitizer.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "can_tx_block/can_tx_block.h"
#include "fuzz_support.h"
#include "host_interface/method_dispatch.h"
#include "host_interface/sfunction.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "tests/support/protocol.h"

namespace {

// 2^57 in a 64-bit process, 2^32 in a 32-bit one: no user address reaches it.
constexpr double kUserAddressLimit = sizeof(void*) == 8 ? 0x1p57 : 0x1p32;
const std::string kName = protocol::kSFunctionName;

std::string message(int number, const std::string& modelName = "") {
    switch (number) {
    case 1: return protocol::kMsgTooFewRhs;
    case 2: return protocol::kMsgTooManyLhs;
    case 3: return protocol::kMsgFlagNotInteger;
    case 4: return protocol::kMsgInvalidFlag;
    default: return protocol::nameMismatchMessage(modelName).substr(0, protocol::kMessageCapacity);
    }
}

// The host's registration argument, or a forgery of it, with its facts.
//   shape byte: bits 0-1 columns - 1, bit 2 complex, bit 3 a wrong version
//   (5200229.5); bits 4-7 what it holds: 0 the record's address; 1 an
//   address below 64 KiB (two bytes); 2 the record's address plus 1 to
//   alignof - 1; 3 an address at or beyond the user address space (a
//   selector byte); 4 the record's address and version as sparse storage;
//   5 the same as a full array whose data pointer is null; 6 a 2-by-0 array
//   that still hands out a data pointer; 7 a sparse 2-by-1 storing nothing;
//   8 the record's address plus a half, no whole number.
fuzz::BuiltArray registrationArgument(fuzz::ByteReader& in, const SFcnRecord* record) {
    const uint8_t shape = in.byte();
    const size_t columns = 1u + (shape & 3u);
    const bool isComplex = (shape & 4) != 0;
    const double version = (shape & 8) != 0 ? 5200229.5 : 5200229.0;
    const double own = static_cast<double>(reinterpret_cast<uintptr_t>(record));
    double address = own;
    switch (shape >> 4) {
    case 1: {
        const unsigned low = in.byte();
        address = static_cast<double>(low | static_cast<unsigned>(in.byte()) << 8);
        break;
    }
    case 2: address = own + 1.0 + in.byte() % (alignof(SFcnRecord) - 1); break;
    case 3: {
        static const double beyond[] = {kUserAddressLimit, kUserAddressLimit + alignof(SFcnRecord),
                                        18446744073709551616.0, std::numeric_limits<double>::infinity(), 1e300};
        const uint8_t selector = in.byte();
        address = selector < 5 ? beyond[selector] : kUserAddressLimit + 4096.0 * selector;
        break;
    }
    case 4: return fuzz::sparseArray(2, columns, {{0, 0, address}, {1, 0, version}}, mxDOUBLE_CLASS, isComplex);
    case 6: {
        simhost::ArrayPtr empty = simhost::makeEmptyDouble(2, 0);
        empty->realBytes.assign(1, 0);
        fuzz::ArrayFacts facts = fuzz::factsOfFull(empty.get(), true);
        return {std::move(empty), std::move(facts)};
    }
    case 7: return fuzz::sparseArray(2, 1, {}, mxDOUBLE_CLASS, false);
    case 8: address = own + 0.5; break;
    default: break;
    }
    simhost::ArrayPtr array = simhost::makeArray(mxDOUBLE_CLASS, {2, columns}, isComplex);
    auto* data = simhost::realData<double>(array.get());
    data[0] = address;
    data[1] = version;
    array->forgeNullData = (shape >> 4) == 5;
    fuzz::ArrayFacts facts = fuzz::factsOfFull(array.get(), !array->forgeNullData);
    return {std::move(array), std::move(facts)};
}

// The host's mark, from what the fuzzer built: a real, full double array of
// two rows with data and at least two elements, the second the record
// version.
bool carriesRecordVersion(const fuzz::ArrayFacts& arg) {
    if (arg.classId != mxDOUBLE_CLASS || arg.isComplex || arg.sparse || arg.rows() != 2) return false;
    if (!arg.hasData || !arg.countFits || arg.count < 2) return false;
    return arg.element(1) == 5200229.0;
}

// An address a record can have, by the rule and on the number as given: a
// whole number, beyond the first page (4096 and up), below the user address
// space, and a multiple of a record's alignment.
bool recordCouldBeAt(double value) {
    if (!(value >= 4096.0 && value < kUserAddressLimit)) return false;
    return std::fmod(value, static_cast<double>(alignof(SFcnRecord))) == 0.0;
}

// The record a command-line call made, found among the call's mxCalloc
// memory by its size; null when there is none.
SFcnRecord* commandLineRecord() {
    for (const simhost::CallocRecord& block : simhost::callocLog()) {
        if (block.count * block.elementSize == sizeof(SFcnRecord)) return static_cast<SFcnRecord*>(block.memory);
    }
    return nullptr;
}

// A count for a port-count function: -4 to 4, or any int32 whose positive
// values stay small (each port is a record).
int32_t portCountFrom(fuzz::ByteReader& in) {
    const uint8_t selector = in.byte();
    if (selector < 0xC0) return static_cast<int32_t>(selector % 9) - 4;
    const int32_t count = in.int32();
    return count > 64 ? count % 65 : count;
}

// One of the record's own port-count functions, called as a host calls it.
template <typename PortRecord>
void checkPortCount(SFcnRecord* S, SetNumPortsFcn function, void* arg, const int32_t& numPorts,
                    PortRecord* const& ports, const char* which, int32_t count) {
    const int32_t numBefore = numPorts;
    PortRecord* const portsBefore = ports;
    const uint32_t flagsBefore = S->sizes.sizeFlags;
    const size_t callocsBefore = simhost::callocLog().size();
    const int answer = function(arg, count);
    const std::string what = std::string(which) + " port count " + std::to_string(count);
    if (count < 0) {
        FUZZ_CHECK(answer == 0, what + " is refused");
        FUZZ_CHECK(numPorts == numBefore && ports == portsBefore && S->sizes.sizeFlags == flagsBefore,
                   what + " changes nothing");
        FUZZ_CHECK(simhost::callocLog().size() == callocsBefore, what + " allocates nothing");
        return;
    }
    FUZZ_CHECK(answer == 1, what + " is accepted");
    FUZZ_CHECK(numPorts == count, what + " is stored");
    FUZZ_CHECK(S->sizes.sizeFlags == (flagsBefore | 2u), what + " sets sizeFlags bit 1 only");
    if (count == 0) return;
    const auto& log = simhost::callocLog();
    FUZZ_CHECK(log.size() == callocsBefore + 1 && log.back().memory == ports &&
                   log.back().count * log.back().elementSize == static_cast<size_t>(count) * sizeof(PortRecord),
               what + ": that many fresh records from mxCalloc");
    const auto* bytes = reinterpret_cast<const unsigned char*>(ports);
    for (size_t i = 0; i < static_cast<size_t>(count) * sizeof(PortRecord); ++i) {
        FUZZ_CHECK(bytes[i] == 0, what + ": the records start zero-filled");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    const uint8_t head = in.byte();
    const int nlhs = head & 3;
    simhost::setErrorExit((head & 4) != 0 ? simhost::ErrorExit::Exception : simhost::ErrorExit::LongJump);
    const bool nameMatches = (head & 8) == 0;
    const int nrhs = in.byte() % 13;

    // A host record with the block's five parameters, for the calls that
    // name it. Its version word and slots start as the host left them.
    simhost::DataTypeRegistry registry;
    simhost::HostBlock block(nameMatches ? kName : in.text(2), &registry);
    block.setParams(simhost::dialogParameters(1.0, simhost::makeDouble(0.01), fuzz::numberFrom(in),
                                              simhost::makeInt32Row({1, 2}), 8.0));
    block.record.sizes.recordVersion = 7;

    std::vector<simhost::ArrayPtr> args;
    std::vector<fuzz::ArrayFacts> facts;
    for (int i = 0; i < nrhs; ++i) {
        fuzz::BuiltArray arg = i == 1 && (in.byte() & 1) != 0 ? registrationArgument(in, &block.record)
                                                              : fuzz::arrayFrom(in);
        args.push_back(std::move(arg.array));
        facts.push_back(std::move(arg.facts));
    }
    // An argument that carries the host's mark with an address a record
    // could have must name a real record: the protocol trusts the host there.
    // Any other address makes a command-line call.
    bool hostForm = false;
    if (nrhs > 1 && carriesRecordVersion(facts[1]) && recordCouldBeAt(facts[1].element(0))) {
        mxGetPr(args[1].get())[0] = static_cast<double>(reinterpret_cast<uintptr_t>(&block.record));
        hostForm = true;
    }

    // Exactly as many slots as the call has, so nothing beyond is touched.
    std::vector<const mxArray*> prhs;
    for (const simhost::ArrayPtr& arg : args) prhs.push_back(arg.get());
    std::vector<mxArray*> plhs(static_cast<size_t>(nlhs > 1 ? nlhs : 1), nullptr);

    // The message of the first check that fails, or none.
    std::string expected;
    if (nrhs < 4) {
        expected = message(1);
    } else if (nlhs > 1) {
        expected = message(2);
    } else {
        const fuzz::ArrayFacts& flag = facts[3];
        if (!flag.hasCount(1) || flag.isComplex || !flag.isNumericClass()) {
            expected = message(3);
        } else {
            const double value = flag.element(0);
            const int32_t whole = fuzz::truncated(value);
            if (value != static_cast<double>(whole)) {
                expected = message(3);
            } else if (whole != 0) {
                expected = message(4);
            } else if (hostForm && block.record.modelName != kName) {
                expected = message(5, block.record.modelName);
            }
        }
    }

    const simhost::CallOutcome outcome = simhost::callMexFunction(mexFunction, nlhs, plhs.data(), nrhs,
                                                                  prhs.empty() ? nullptr : prhs.data());
    simhost::ArrayPtr sizes(plhs[0]);
    for (size_t i = 1; i < plhs.size(); ++i) FUZZ_CHECK(plhs[i] == nullptr, "only the first slot is written");

    if (!expected.empty()) {
        FUZZ_CHECK(outcome.endedWithMessage, "expected: " + expected);
        FUZZ_CHECK(outcome.message == expected, "got: " + outcome.message + "\nexpected: " + expected);
        FUZZ_CHECK(sizes == nullptr, "a refused call returns nothing");
        FUZZ_CHECK(block.record.sizes.recordVersion == 7, "a refused call does not stamp the host record");
        FUZZ_CHECK(block.record.methods.mdlInitializeSizes == nullptr, "a refused call installs nothing");
        return 0;
    }

    FUZZ_CHECK(!outcome.endedWithMessage, "unexpected message: " + outcome.message);
    FUZZ_CHECK(sizes != nullptr, "a registration call returns the sizes vector");
    FUZZ_CHECK(sizes->classId == mxDOUBLE_CLASS && !sizes->isComplex, "the sizes vector is real double");
    FUZZ_CHECK(mxGetM(sizes.get()) == 38 && mxGetN(sizes.get()) == 1, "the sizes vector is 38-by-1");
    const double* word = mxGetPr(sizes.get());
    FUZZ_CHECK(word[19] == 5200229.0, "element 19 is the record version");
    FUZZ_CHECK((static_cast<uint32_t>(word[23]) & 0x2000u) != 0, "element 23 has 0x2000");
    FUZZ_CHECK(word[7] == 5.0, "five dialog parameters are declared");

    if (hostForm) {
        const SFcnRecord& record = block.record;
        FUZZ_CHECK(record.sizes.recordVersion == SFCN_RECORD_VERSION, "the host record is stamped");
        FUZZ_CHECK((record.sizes.options & 0x2000u) != 0, "the host record keeps 0x2000");
        FUZZ_CHECK(word[23] == static_cast<double>(record.sizes.options), "element 23 is the options word");
        FUZZ_CHECK(record.methods.mdlInitializeSizes == mdlInitializeSizes &&
                       record.methods.mdlSetInputPortDataType == mdlSetInputPortDataType &&
                       record.methods2->mdlSetDefaultPortDataTypes == mdlSetDefaultPortDataTypes &&
                       record.methods.mdlRTW == mdlRTW &&
                       record.methods.mdlInitializeSampleTimes == mdlInitializeSampleTimes &&
                       record.methods.mdlGetTimeOfNextVarHit == reportVarHitUndefined &&
                       record.methods.mdlOutputs == mdlOutputs &&
                       record.methods.mdlZeroCrossings == reportZeroCrossingsUndefined &&
                       record.methods.mdlTerminate == mdlTerminate,
                   "the nine methods are installed");
        return 0;
    }

    // A command-line record: with five parameters the set-up runs to its end
    // on a fresh, unconnected port; with any other count it stops at once.
    std::vector<double> want(38, 0.0);
    want[7] = 5.0;
    want[19] = 5200229.0;
    want[23] = 0x2000;
    if (nrhs - 4 == 5) {
        const int32_t txMode = fuzz::truncated(mxGetScalar(prhs[6]));
        want[3] = 1.0;
        want[6] = 1.0;
        want[10] = txMode == 3 ? 1.0 : 0.0;
        want[23] = 0x2020;
        want[31] = 2.0;
    }
    for (size_t i = 0; i < 38; ++i) {
        FUZZ_CHECK(fuzz::sameDouble(word[i], want[i]), "element " + std::to_string(i) + " is " +
                                                           std::to_string(word[i]) + ", expected " +
                                                           std::to_string(want[i]));
    }

    // The record itself, still in the call's memory, and its port-count
    // functions with whatever counts a host might pass.
    SFcnRecord* S = commandLineRecord();
    FUZZ_CHECK(S != nullptr, "the command-line record comes from mxCalloc");
    FUZZ_CHECK(S->rootRecord == S && S->dlgParamCount == (nrhs > 4 ? nrhs - 4 : 0),
               "its own root, its parameter count");
    for (int i = 4; i < nrhs; ++i) {
        FUZZ_CHECK(S->dlgParams[i - 4] == prhs[static_cast<size_t>(i)], "the parameters in order");
    }
    const int calls = in.byte() % 9;
    for (int call = 0; call < calls; ++call) {
        const bool input = in.bit();
        const int32_t count = portCountFrom(in);
        if (input) {
            checkPortCount(S, S->setNumInputPortsFcn, S->setNumInputPortsArg, S->sizes.numInputPorts, S->inputPorts,
                           "input", count);
        } else {
            checkPortCount(S, S->setNumOutputPortsFcn, S->setNumOutputPortsArg, S->sizes.numOutputPorts, S->outputPorts,
                           "output", count);
        }
    }
    return 0;
}
