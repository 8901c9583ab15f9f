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
#include "tests/support/protocol.h"

namespace regtest {

// The protocol's texts and words, under the names these suites use.
using protocol::kBlockOptions;
using protocol::kModuleLabel;
using protocol::kMsgFlagNotInteger;
using protocol::kMsgInvalidFlag;
using protocol::kMsgNotConnected;
using protocol::kMsgTooFewRhs;
using protocol::kMsgTooManyLhs;
using protocol::kMsgVarHit;
using protocol::kRecordVersion;
using protocol::kRegistrationOption;
using protocol::kSFunctionName;
using protocol::nameMismatchMessage;
inline const std::string kMsgVarHitUndefined = protocol::kMsgVarHit;
inline const std::string kMsgZeroCrossingsUndefined = protocol::kMsgZeroCrossings;

// The block's five dialog parameters: Module, SampleTime, TxMode, Buffers,
// FifoQueueLength.
inline std::vector<simhost::ArrayPtr> blockParams(double txMode, simhost::ArrayPtr buffers) {
    return simhost::dialogParameters(1.0, simhost::makeDouble(0.01), txMode, std::move(buffers), 8.0);
}

inline std::vector<simhost::ArrayPtr> blockParams(double txMode = 2.0) {
    return blockParams(txMode, simhost::makeInt32Row({1, 2}));
}

// Right-hand arguments that own their arrays, so a test can build a call
// row by row and hand the module plain handles.
using RhsList = simhost::CallArguments;

// t, x, u, FLAG as a person types them at the command line, then params.
inline RhsList commandLineArgs(simhost::ArrayPtr flag, std::vector<simhost::ArrayPtr> params = {}) {
    return simhost::commandLineArguments(std::move(flag), std::move(params));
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
