// The module's layer over the host's two code-generation writer functions:
// it checks what a block asks to write, sends well-formed calls to the host
// in a fixed order, and reports misuse through the error status.
//
// Every writer returns 1 when everything was written, 0 when it refused its
// own arguments (after setting the error status), or the first answer other
// than 1 from a host writer function, unchanged. The writers allocate nothing.
#pragma once

#include <cstdint>

#include "sfunction_record.h"

// Value kinds of a name/value pair, forwarded to the host unchanged.
enum : int32_t {
    SSWRITE_VALUE_STR = 0,              // unquoted text
    SSWRITE_VALUE_QSTR = 1,             // quoted text
    SSWRITE_VALUE_VECT_STR = 2,         // vector of texts: nItems
    SSWRITE_VALUE_NUM = 3,              // one double: dtInfo
    SSWRITE_VALUE_VECT = 4,             // vector of doubles: dtInfo, nItems
    SSWRITE_VALUE_2DMAT = 5,            // matrix of doubles: dtInfo, nRows, nCols
    SSWRITE_VALUE_DTYPE_NUM = 6,        // one typed number: dtInfo
    SSWRITE_VALUE_DTYPE_VECT = 7,       // typed vector: dtInfo, nItems
    SSWRITE_VALUE_DTYPE_2DMAT = 8,      // typed matrix: dtInfo, nRows, nCols
    SSWRITE_VALUE_DTYPE_ML_VECT = 9,    // typed vector, separate real/imaginary parts: dtInfo, nItems
    SSWRITE_VALUE_DTYPE_ML_2DMAT = 10,  // typed matrix, separate parts: dtInfo, nRows, nCols
};

// The trailing arguments of a name/value pair, in the order its kind takes
// them (see the table above), for example {DTYPE_INT32, n} for a typed
// vector. Arguments a kind does not take are ignored; arguments it takes but
// the caller left out are 0.
struct RTWTrailingArgs {
    int32_t arg[3];
};

// For kinds 9 and 10 the value is the address of one of these.
struct RTWComplexParts {
    const void* realData;  // required
    const void* imagData;  // required when dtInfo marks the value complex
};

// One setting of a parameter-settings block. Which fields after kind and name
// are read depends on the kind; dtInfo comes last, after the dimensions.
struct RTWParamSetting {
    int32_t kind = SSWRITE_VALUE_STR;  // SSWRITE_VALUE_*
    const char* name = nullptr;        // entry name
    const void* value = nullptr;       // kinds 0-2 and 4-8: the data
    double number = 0.0;               // kind 3: the number itself
    const void* realData = nullptr;    // kinds 9, 10: real part
    const void* imagData = nullptr;    // kinds 9, 10: imaginary part
    int32_t nItems = 0;                // kinds 2, 4, 7, 9
    int32_t nRows = 0;                 // kinds 5, 8, 10
    int32_t nCols = 0;                 // kinds 5, 8, 10
    int32_t dtInfo = 0;                // kinds 6-10
};

// One entry of a work vector; entries lie one after another.
struct WorkVectEntry {
    const char* name;  // entry name in the record
    int32_t width;     // elements the entry takes
};

// Passes raw text to the host's text writer and returns its answer.
int writeRTWStr(SFcnRecord* S, const char* text);

// Writes one name/value pair after testing kind, name, dimensions and value.
int ssWriteRTWNameValuePair(SFcnRecord* S, int32_t kind, const char* name, const void* value,
                            RTWTrailingArgs trailing = {});

// Writes the block's "SFcnParamSettings { ... }" block, one pair per setting.
int ssWriteRTWParamSettings(SFcnRecord* S, int32_t nSettings, const RTWParamSetting* settings);

// Writes the definitions of one work vector ("RWork", "IWork" or "PWork")
// and checks their total width against the length registered for it.
int ssWriteRTWWorkVect(SFcnRecord* S, const char* vectName, int32_t nNames, const WorkVectEntry* entries);
