// The stand-in host's entry call: one call of a module's mexFunction, and
// the two ways it can leave the call when the module calls mexErrMsgTxt:
// by a long jump back to callMexFunction (the default, as a host with a C
// runtime does) or by throwing (as a host built on C++ exceptions does);
// tests run both.
#pragma once

#include <string>

#include "host_interface/host_library.h"

namespace simhost {

using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

enum class ErrorExit { LongJump, Exception };
void setErrorExit(ErrorExit mode);

struct CallOutcome {
    bool endedWithMessage = false;  // the module called mexErrMsgTxt
    std::string message;            // its text
};

// Calls the entry point once, catching mexErrMsgTxt by the configured exit.
// plhs must have room for max(nlhs, 1) slots (2 for a dispatched call).
CallOutcome callMexFunction(MexFunction entry, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // namespace simhost
