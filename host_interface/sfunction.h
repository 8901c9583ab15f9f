// The module's entry point and the two kinds of call it serves: the
// registration call (left-hand count 0 or more) and the method call by flag
// (negative left-hand count).
#pragma once

#include <cstdint>

#include "host_library.h"
#include "sfunction_record.h"

// The S-function name: the module file's base name, and the name a host
// record's modelName must carry.
constexpr const char* SFUNCTION_NAME = "halvern_block_zeta";

// The fourth right-hand argument of every entry call holds FLAG.
constexpr int FLAG_RHS = 3;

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

// Installed in a host record's slots for what the block does not have.
void reportVarHitUndefined(SFcnRecord* S);
void reportZeroCrossingsUndefined(SFcnRecord* S);

// Method call by flag: plhs[1] holds the host record itself, the fourth
// right-hand argument the flag. Refusals go to the error status only.
void dispatchMethodCall(mxArray* plhs[], const mxArray* prhs[]);
