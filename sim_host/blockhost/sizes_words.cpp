// The name table is pinned to SizesBlock's offsets, so that a change of the
// record's layout fails to compile here instead of mislabelling a word.
#include "sizes_words.h"

#include "host_interface/sfunction_record.h"

namespace blockhost {

namespace {

// Turns a word's position in the sizes vector into a label, and tells which words are bit sets.
// Both lookups take the same zero-based index and keep no state; the checks between table and
// functions run at compile time only. The order of the strings is the mapping: one string too many
// fails to compile, but one too few would leave a null pointer at the end.
constexpr const char* WORD_NAMES[SIZES_VECTOR_LENGTH] = {
    "numContStates",     // 0
    "numDiscStates",     // 1
    "numOutputPorts",    // 2
    "numInputPorts",     // 3
    "callArg",           // 4
    "reserved5",         // 5
    "numSampleTimes",    // 6
    "numSFcnParams",     // 7
    "numIWork",          // 8
    "numRWork",          // 9
    "numPWork",          // 10
    "reserved11",        // 11
    "reserved12",        // 12
    "reserved13",        // 13
    "reserved14",        // 14
    "checksums[0]",      // 15
    "checksums[1]",      // 16
    "checksums[2]",      // 17
    "checksums[3]",      // 18
    "recordVersion",     // 19
    "numNonsampledZCs",  // 20
    "reserved21",        // 21
    "numModes",          // 22
    "options",           // 23
    "reserved24",        // 24
    "reserved25",        // 25
    "reserved26",        // 26
    "reserved27",        // 27
    "reserved28",        // 28
    "reserved29",        // 29
    "reserved30",        // 30
    "sizeFlags",         // 31
    "reserved32",        // 32
    "reserved33",        // 33
    "reserved34",        // 34
    "reserved35",        // 35
    "reserved36",        // 36
    "reserved37",        // 37
};

// Converts a byte offset to a word index, counting 4-byte words: checksums at byte 60 gives 60 / 4
// = 15.
constexpr size_t wordOf(size_t offset) {
    return offset / sizeof(int32_t);
}

// Reserved words have no check of their own. For checksums only the first element is checked;
// recordVersion at 19 confirms that four words, 15 to 18, lie between.
static_assert(wordOf(offsetof(SizesBlock, numContStates)) == 0);
static_assert(wordOf(offsetof(SizesBlock, numDiscStates)) == 1);
static_assert(wordOf(offsetof(SizesBlock, numOutputPorts)) == 2);
static_assert(wordOf(offsetof(SizesBlock, numInputPorts)) == 3);
static_assert(wordOf(offsetof(SizesBlock, callArg)) == 4);
static_assert(wordOf(offsetof(SizesBlock, numSampleTimes)) == 6);
static_assert(wordOf(offsetof(SizesBlock, numSFcnParams)) == 7);
static_assert(wordOf(offsetof(SizesBlock, numIWork)) == 8);
static_assert(wordOf(offsetof(SizesBlock, numRWork)) == 9);
static_assert(wordOf(offsetof(SizesBlock, numPWork)) == 10);
static_assert(wordOf(offsetof(SizesBlock, checksums)) == 15);
static_assert(wordOf(offsetof(SizesBlock, recordVersion)) == 19);
static_assert(wordOf(offsetof(SizesBlock, numNonsampledZCs)) == 20);
static_assert(wordOf(offsetof(SizesBlock, numModes)) == 22);
static_assert(wordOf(offsetof(SizesBlock, options)) == 23);
static_assert(wordOf(offsetof(SizesBlock, sizeFlags)) == 31);
// Catches fields added or removed at the end, which no offset above would show: 38 words are 152
// bytes.
static_assert(wordOf(sizeof(SizesBlock)) == SIZES_VECTOR_LENGTH);

}  // namespace

const char* sizesWordName(size_t index) {
    // The index is unsigned, so a negative value passed in becomes huge and also gives "?". The
    // strings are literals, so callers never free them.
    return index < SIZES_VECTOR_LENGTH ? WORD_NAMES[index] : "?";
}

bool sizesWordIsBits(size_t index) {
    // An index past the end simply answers false.
    return index == SIZES_WORD_OPTIONS || index == wordOf(offsetof(SizesBlock, sizeFlags));
}

}  // namespace blockhost
