// The stand-in host's record of mxCalloc: what each call of the module asked
// for, and the release of a call's memory when the next entry call starts.
#pragma once

#include <cstddef>
#include <vector>

namespace simhost {

struct CallocRecord {
    void* memory;
    size_t count;
    size_t elementSize;
};

// Every mxCalloc since the last releaseCallMemory, in order.
const std::vector<CallocRecord>& callocLog();
// Total mxCalloc calls since the process started or resetCallocCount.
size_t callocCount();
void resetCallocCount();
// Releases everything mxCalloc handed out (its call arena keeps one chunk
// for the next call); callMexFunction does this when a new entry call
// starts, as a host frees a call's memory when it ends.
void releaseCallMemory();

}  // namespace simhost
