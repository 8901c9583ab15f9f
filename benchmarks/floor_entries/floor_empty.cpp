// The cheapest entry a host can call: it takes the call and returns nothing.
// Whatever an entry call costs beyond this belongs to the entry itself.
// Built from our own host declarations only, like the block module.

#include "host_interface/host_library.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray*[], int, const mxArray*[]) {}
