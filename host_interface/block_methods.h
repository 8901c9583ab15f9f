// The block's methods, as the protocol layer sees them. The registration call
// installs them in a host record's method tables and runs the set-up; the
// dispatcher runs the sample-time method for flag 101. This layer never names
// the block: the block defines the one table below.
#pragma once

#include "sfunction_record.h"

struct BlockMethods {
    RecordMethod initializeSizes;          // set-up: run by every registration call, installed in host records
    PortIntMethod setInputPortDataType;    // negotiation of the input's data type (SFcnMethods)
    RecordMethod setDefaultPortDataTypes;  // the input's default data type (SFcnMethods2)
    RecordMethod rtw;                      // the block's entries in the code-generation record
    RecordMethod initializeSampleTimes;    // sample period and offset; also run directly by flag 101
    RecordMethod outputs;                  // per step; installed only
    RecordMethod terminate;                // at the end; installed only
};

// Defined by the block, constant-initialized: no code runs when the module loads.
extern const BlockMethods blockMethods;
