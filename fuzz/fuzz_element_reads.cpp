// The module's readers of host arrays on arrays of every class, shape and
// storage the fuzzer builds: the element count, an element read by its class
// and storage, and the int32 conversion of a whole array. The oracle is what
// the fuzzer stored (fuzz_support.h's ArrayFacts), never the module's code.
//
// Input: one array (fuzz::arrayFrom), then a byte choosing how many leading
// elements to read one by one.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host_interface/parameter_values.h"

namespace {

// A conversion of more elements than this is not checked: the words would
// be allocated for nothing but the check.
constexpr size_t MAX_CONVERTED = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    fuzz::ArrayLimits limits;
    limits.maxCopiedElements = MAX_CONVERTED;
    const fuzz::BuiltArray built = fuzz::arrayFrom(in, limits);
    const mxArray* array = built.array.get();
    const fuzz::ArrayFacts& facts = built.facts;
    if (array == nullptr) return 0;

    const size_t count = elementCount(array);
    const size_t expectedCount = facts.countFits ? facts.count : std::numeric_limits<size_t>::max();
    FUZZ_CHECK(count == expectedCount, "element count " + std::to_string(count) + ", the dimensions make " +
                                           (facts.countFits ? std::to_string(facts.count) : "more than SIZE_MAX"));
    if (!facts.countFits) return 0;

    const size_t reads = std::min<size_t>(count, in.byte() % 17);
    for (size_t i = 0; i < reads; ++i) {
        const double value = arrayElementAsDouble(array, i);
        const double expected = facts.element(i);
        FUZZ_CHECK(fuzz::sameDouble(value, expected) || (value != value && expected != expected),
                   "element " + std::to_string(i) + " read as " + std::to_string(value) + ", stored " +
                       std::to_string(expected));
    }

    // The conversion writes into words the host zero-filled; where there is
    // no data to read (a full array whose data pointer is null, sparse
    // storage with nothing stored) it writes nothing, as mdlRTW never asks it
    // to read such an array.
    if (count > MAX_CONVERTED) return 0;
    std::vector<int32_t> words(count, 0);
    arrayElementsAsInt32(array, count, words.data());
    for (size_t i = 0; i < count; ++i) {
        const bool readable = facts.sparse || facts.hasData;
        const int32_t expected = readable ? fuzz::truncated(facts.element(i)) : 0;
        FUZZ_CHECK(words[i] == expected, "word " + std::to_string(i) + " converted to " + std::to_string(words[i]) +
                                             ", expected " + std::to_string(expected));
    }
    return 0;
}
