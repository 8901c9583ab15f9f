// Shared pieces of the registration-call tests: the exact argument messages,
// right-hand argument lists that own their arrays, the block's five dialog
// parameters, and a fixture that runs a suite under both ways a host can end
// an entry call from mexErrMsgTxt.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host_interface/sfunction_record.h"
#include "module_under_test.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"

namespace regtest {

inline const std::string kModuleLabel = "MEX level2 S-function \"halvern_block_zeta\"";
inline const std::string kSFunctionName = "halvern_block_zeta";

inline const std::string kMsgTooFewRhs = kModuleLabel + " must be called with at least 4 right hand arguments";
inline const std::string kMsgTooManyLhs = kModuleLabel + " called with too many left hand arguments";
inline const std::string kMsgFlagNotInteger =
    "The 4th right hand argument, FLAG, passed to " + kModuleLabel + " must be an integer";
inline const std::string kMsgInvalidFlag = "Invalid flag passed to " + kModuleLabel;

inline std::string nameMismatchMessage(const std::string& modelName) {
    return "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME " + kSFunctionName +
           "\", whereas name of the S-function MEX file is \"" + modelName + "\". The source needs to be updated";
}

inline const std::string kMsgNotConnected = "The input to this block must be connected to a non-virtual source.";
inline const std::string kMsgVarHitUndefined =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline const std::string kMsgZeroCrossingsUndefined =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a mdlZeroCrossings routine";

constexpr double kRecordVersion = 5200229.0;
constexpr uint32_t kRegistrationOption = 0x2000;  // ORed into options by every registration call
constexpr uint32_t kBlockOptions = 0x20;          // the block's own option word

// The block's five dialog parameters: Module, SampleTime, TxMode, Buffers,
// FifoQueueLength.
inline std::vector<simhost::ArrayPtr> blockParams(double txMode, simhost::ArrayPtr buffers) {
    std::vector<simhost::ArrayPtr> params;
    params.push_back(simhost::makeDouble(1.0));
    params.push_back(simhost::makeDouble(0.01));
    params.push_back(simhost::makeDouble(txMode));
    params.push_back(std::move(buffers));
    params.push_back(simhost::makeDouble(8.0));
    return params;
}

inline std::vector<simhost::ArrayPtr> blockParams(double txMode = 2.0) {
    return blockParams(txMode, simhost::makeInt32Row({1, 2}));
}

// Right-hand arguments that own their arrays, so a test can build a call
// row by row and hand the module plain handles.
class RhsList {
public:
    RhsList& add(simhost::ArrayPtr array) {
        handles_.push_back(array.get());
        owned_.push_back(std::move(array));
        return *this;
    }
    RhsList& add(std::vector<simhost::ArrayPtr> arrays) {
        for (simhost::ArrayPtr& array : arrays) add(std::move(array));
        return *this;
    }
    const std::vector<const mxArray*>& handles() const { return handles_; }
    const mxArray* operator[](size_t i) const { return handles_.at(i); }
    size_t size() const { return handles_.size(); }

private:
    std::vector<simhost::ArrayPtr> owned_;
    std::vector<const mxArray*> handles_;
};

// t, x, u, FLAG as a person types them at the command line, then params.
inline RhsList commandLineArgs(simhost::ArrayPtr flag, std::vector<simhost::ArrayPtr> params = {}) {
    RhsList rhs;
    rhs.add(simhost::makeEmptyDouble()).add(simhost::makeEmptyDouble()).add(simhost::makeEmptyDouble());
    rhs.add(std::move(flag));
    rhs.add(std::move(params));
    return rhs;
}

inline RhsList commandLineArgs(std::vector<simhost::ArrayPtr> params = {}) {
    return commandLineArgs(simhost::makeDouble(0.0), std::move(params));
}

// The whole sizes vector; fails the test if it is not a real 38-by-1 column.
inline std::vector<double> sizesVector(const mxArray* sizes) {
    std::vector<double> words;
    if (sizes == nullptr) {
        ADD_FAILURE() << "the call returned no sizes vector";
        return words;
    }
    EXPECT_EQ(mxGetM(sizes), 38u) << "the sizes vector has 38 rows";
    EXPECT_EQ(mxGetN(sizes), 1u) << "the sizes vector is one column";
    EXPECT_FALSE(mxIsComplex(sizes)) << "the sizes vector is real";
    for (size_t i = 0; i < 38 && i < mxGetNumberOfElements(sizes); ++i) {
        words.push_back(simhost::sizesWord(sizes, i));
    }
    return words;
}

// A 38-word expectation: zero everywhere but the listed elements.
inline std::vector<double> sizesWith(std::initializer_list<std::pair<size_t, double>> nonZero) {
    std::vector<double> words(38, 0.0);
    for (const auto& [index, value] : nonZero) words.at(index) = value;
    return words;
}

// The object representation of a record, to show that a call left it alone.
template <typename T>
std::vector<unsigned char> bytesOf(const T& object) {
    std::vector<unsigned char> bytes(sizeof object);
    std::memcpy(bytes.data(), &object, sizeof object);
    return bytes;
}

// Runs each test once with mexErrMsgTxt leaving by longjmp and once by a C++
// exception: the module must end its call correctly under both.
class BothErrorExits : public ::testing::TestWithParam<simhost::ErrorExit> {
protected:
    void SetUp() override { simhost::setErrorExit(GetParam()); }
    void TearDown() override { simhost::setErrorExit(simhost::ErrorExit::LongJump); }
};

inline std::string errorExitName(const ::testing::TestParamInfo<simhost::ErrorExit>& info) {
    return info.param == simhost::ErrorExit::LongJump ? "LongJump" : "Exception";
}

}  // namespace regtest

namespace simhost {
// Names the exit in GoogleTest's output instead of its bytes.
inline void PrintTo(ErrorExit exit, std::ostream* os) {
    *os << (exit == ErrorExit::LongJump ? "LongJump" : "Exception");
}
}  // namespace simhost

// On 32-bit Windows the module links its own static copy of the C++ runtime,
// and a host's exception cannot rely on unwinding through the module's frames
// (in this test process it would, only because the module's start-up code
// registers its unwind tables with the MinGW runtime DLL the stand-in host
// loads; a real host loads none). There the host ends a call by a long jump.
#ifdef _WIN32
#define HALVERN_HOST_ERROR_EXITS ::testing::Values(simhost::ErrorExit::LongJump)
#else
#define HALVERN_HOST_ERROR_EXITS ::testing::Values(simhost::ErrorExit::LongJump, simhost::ErrorExit::Exception)
#endif

#define INSTANTIATE_FOR_BOTH_ERROR_EXITS(Suite) \
    INSTANTIATE_TEST_SUITE_P(ErrorExit, Suite, HALVERN_HOST_ERROR_EXITS, regtest::errorExitName)
