// "Did you mean": the known word a person most likely meant by one that is
// none of them, for unknown options, commands, model keys and input sources.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace blockhost {

// The candidate nearest to typed, or nothing when none is near enough.
// Nearness is the edit distance (insertions, deletions, substitutions and
// swaps of two neighbours) of the two words in lower case, without their
// leading dashes; a word differing only in letter case ("sampletime" for
// "sampleTime") is the nearest of all. Near enough is at most one edit per
// three characters of the typed word, and at least one, so that "x" is
// matched to nothing and "txmode" to "tx-mode". Of equally near ones, the
// first.
std::optional<std::string_view> nearestWord(std::string_view typed, std::span<const std::string_view> candidates);

// "; did you mean tx-mode?" with the nearest candidate, or "" when none is
// near: the tail of a message that names an unknown word.
std::string didYouMean(std::string_view typed, std::span<const std::string_view> candidates);

}  // namespace blockhost
