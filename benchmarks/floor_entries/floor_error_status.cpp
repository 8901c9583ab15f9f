// The floor of a call by flag that is answered through the error status
// alone (a refusal, an invalid flag), with the host's entry call included:
// an entry that stores one message in the error status of the record the
// host hands in, and does nothing else. What the module costs beyond this
// is its dispatch: reading FLAG and choosing the answer. Built from our own
// host declarations only.

#include "host_interface/host_library.h"
#include "host_interface/sfunction_record.h"

namespace {

constexpr int RECORD_LHS = 1;  // the host's record, in place of an array handle

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray* plhs[], int, const mxArray*[]) {
    auto* S = reinterpret_cast<SFcnRecord*>(plhs[RECORD_LHS]);
    S->rootRecord->errorStatus = "Unexpected call to mdlSetWorkWidths";
}
