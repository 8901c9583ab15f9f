// The module's entry point and the registration call (left-hand count 0 or
// more). A negative left-hand count is a method call by flag, which the entry
// hands to the dispatcher (method_dispatch.h).
#pragma once

#include <cstdint>

#include "host_library.h"
#include "sfunction_record.h"

// The S-function name: the module file's base name, and the name a host
// record's modelName must carry.
constexpr const char* SFUNCTION_NAME = "halvern_block_zeta";

// The only exported symbol. Routes by the sign of nlhs.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Registration call: checks the arguments, installs the block's methods in a
// host record (or makes a command-line record), runs the block's set-up and
// stores the 38-by-1 sizes vector in plhs[0]. Argument errors end the call
// through mexErrMsgTxt before anything is written.
void processRegistrationCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// A zero-filled record from mxCalloc for one command-line call, holding the
// fifth and later right-hand arguments as its dialog parameters.
SFcnRecord* createCommandLineRecord(int nrhs, const mxArray* prhs[]);

// Port-count functions of a command-line record; arg is the record.
int cmdLineSetNumInputPorts(void* arg, int32_t count);
int cmdLineSetNumOutputPorts(void* arg, int32_t count);
