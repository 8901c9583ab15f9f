// Method calls by flag, and the two methods that answer for what the block
// does not have. The entry point hands a call with a negative left-hand count
// to dispatchMethodCall; the registration call installs the two reporters in
// a host record's slots, and the dispatcher runs them for flags 103 and 108.
#pragma once

#include "host_library.h"
#include "sfunction_record.h"

// The fourth right-hand argument of every entry call, a registration call's
// too, holds FLAG.
constexpr int FLAG_RHS = 3;

// Method call by flag: plhs[1] holds the host record itself, prhs[FLAG_RHS]
// the flag. Every answer goes to the record's error status: the dispatcher
// never ends the call through mexErrMsgTxt and never writes a left-hand slot.
void dispatchMethodCall(mxArray* plhs[], const mxArray* prhs[]);

// The block has no variable sample time and no zero crossings: each sets the
// protocol's message for the method it lacks.
void reportVarHitUndefined(SFcnRecord* S);
void reportZeroCrossingsUndefined(SFcnRecord* S);
