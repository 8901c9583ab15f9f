// The block's one sample time, from its SampleTime parameter, and the
// run-time methods, which have no work in simulation: what the block does on
// the target comes from its code-generation record.

#include <cstddef>

#include "host_interface/parameter_values.h"
#include "can_tx_block.h"

namespace {

constexpr const char* MSG_BAD_SAMPLE_TIME = "Bad Sample time setting.";

constexpr double DEFAULT_OFFSET = 0.0;

}  // namespace

void mdlInitializeSampleTimes(SFcnRecord* S) {
    const mxArray* sampleTime = dialogParameter(S, PARAM_SAMPLE_TIME);
    // Values of any numeric class are read by their own type, and a sparse
    // array by its stored indices; a missing parameter, a text, a logical or
    // a cell holds no sample time.
    const size_t count = sampleTime == nullptr ? 0 : elementCount(sampleTime);
    if ((count != 1 && count != 2) || !mxIsNumeric(sampleTime)) {
        setErrorStatus(S, MSG_BAD_SAMPLE_TIME);
        return;
    }
    // Period and offset are stored as given; what they mean is the host's business.
    S->sampleTimes[0] = arrayElementAsDouble(sampleTime, 0);
    S->offsetTimes[0] = count == 2 ? arrayElementAsDouble(sampleTime, 1) : DEFAULT_OFFSET;
}

// Nothing per step and nothing to release.
void mdlOutputs(SFcnRecord*) {}
void mdlTerminate(SFcnRecord*) {}
