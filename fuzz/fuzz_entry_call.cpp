// The entry call as a person makes it from the host's command line, with
// everything the bytes decide: the left-hand and right-hand counts, and for
// each argument its class, dimensions, complexity and values. Now and then
// the second argument is the host's own registration argument, naming a
// real host record whose name matches or not.
//
// Properties: the call ends with exactly the message of the first argument
// check that fails (the name mismatch message cut to the 255 characters that
// fit the buffer), or it returns a real 38-by-1 sizes vector whose element 19
// is 5200229 and whose element 23 has 0x2000, with every other element as the
// set-up leaves it; a call that ends with a message has written nothing into
// a host record. The argument and result arrays are sized exactly, so a read
// of an argument the call does not have, or past an array's data, is caught
// by AddressSanitizer.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "can_tx_block/can_tx_block.h"
#include "fuzz_support.h"
#include "host_interface/sfunction.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"

namespace {

const std::string kLabel = "MEX level2 S-function \"halvern_block_zeta\"";
const std::string kName = "halvern_block_zeta";

std::string message(int number, const std::string& modelName = "") {
    switch (number) {
    case 1: return kLabel + " must be called with at least 4 right hand arguments";
    case 2: return kLabel + " called with too many left hand arguments";
    case 3: return "The 4th right hand argument, FLAG, passed to " + kLabel + " must be an integer";
    case 4: return "Invalid flag passed to " + kLabel;
    default: {
        const std::string full = "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME " + kName +
                                 "\", whereas name of the S-function MEX file is \"" + modelName +
                                 "\". The source needs to be updated";
        return full.substr(0, 255);  // what a 256-character buffer holds
    }
    }
}

// The host's registration argument: a 2-by-n double array holding the record
// address and, unless the bytes spoil it, the record version.
simhost::ArrayPtr registrationArgument(fuzz::ByteReader& in, const SFcnRecord* record) {
    const uint8_t shape = in.byte();
    simhost::ArrayPtr array = simhost::makeArray(mxDOUBLE_CLASS, {2, 1u + (shape & 3u)}, (shape & 4) != 0);
    auto* data = simhost::realData<double>(array.get());
    data[0] = static_cast<double>(reinterpret_cast<uintptr_t>(record));
    data[1] = (shape & 8) != 0 ? 5200229.5 : 5200229.0;
    return array;
}

// The module's test for the host form, restated: true when the argument
// carries a record version in the right place. The address itself is judged
// by addressUsable.
bool carriesRecordVersion(const mxArray* arg) {
    if (mxGetM(arg) != 2 || mxGetClassID(arg) != mxDOUBLE_CLASS || mxIsComplex(arg)) return false;
    const double* data = mxGetPr(arg);
    if (data == nullptr || mxGetNumberOfElements(arg) < 2) return false;
    return data[1] == 5200229.0;
}

bool addressUsable(double value) {
    const double address = std::trunc(value);
    return address >= 1.0 && address < 18446744073709551616.0;  // 2^64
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
    std::vector<simhost::ArrayPtr> hostParams;
    hostParams.push_back(simhost::makeDouble(1.0));
    hostParams.push_back(simhost::makeDouble(0.01));
    hostParams.push_back(simhost::makeDouble(fuzz::numberFrom(in)));
    hostParams.push_back(simhost::makeInt32Row({1, 2}));
    hostParams.push_back(simhost::makeDouble(8.0));
    block.setParams(std::move(hostParams));
    block.record.sizes.recordVersion = 7;

    std::vector<simhost::ArrayPtr> args;
    for (int i = 0; i < nrhs; ++i) {
        if (i == 1 && (in.byte() & 1) != 0) {
            args.push_back(registrationArgument(in, &block.record));
        } else {
            args.push_back(fuzz::arrayFrom(in));
        }
    }
    // An argument that looks like the host's, with a number that could be an
    // address, must name a real record: the protocol trusts the host there.
    bool hostForm = false;
    if (nrhs > 1 && carriesRecordVersion(args[1].get())) {
        double* address = mxGetPr(args[1].get());
        if (addressUsable(address[0])) {
            address[0] = static_cast<double>(reinterpret_cast<uintptr_t>(&block.record));
            hostForm = true;
        }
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
        const mxArray* flag = prhs[3];
        if (mxGetM(flag) * mxGetN(flag) != 1 || mxIsComplex(flag) || !mxIsNumeric(flag)) {
            expected = message(3);
        } else {
            const double value = fuzz::elementValue(flag, 0);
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

    const simhost::CallOutcome outcome =
        simhost::callMexFunction(mexFunction, nlhs, plhs.data(), nrhs, prhs.empty() ? nullptr : prhs.data());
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
        FUZZ_CHECK(fuzz::sameDouble(word[i], want[i]),
                   "element " + std::to_string(i) + " is " + std::to_string(word[i]) + ", expected " +
                       std::to_string(want[i]));
    }
    return 0;
}
