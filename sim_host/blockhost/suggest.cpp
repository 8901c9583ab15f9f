// The nearest known word, by the edit distance of optimal string alignment.
#include "suggest.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace blockhost {

namespace {

std::string folded(std::string_view word) {
    while (word.starts_with('-')) word.remove_prefix(1);
    std::string lower(word);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Insertions, deletions, substitutions and swaps of two neighbours that turn
// a into b, each counted once; three rows of the table suffice.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

}  // namespace

std::optional<std::string_view> nearestWord(std::string_view typed, std::span<const std::string_view> candidates) {
    const std::string word = folded(typed);
    if (word.empty()) return std::nullopt;
    const size_t bound = std::max<size_t>(1, word.size() / 3);
    std::optional<std::string_view> nearest;
    size_t nearestDistance = std::numeric_limits<size_t>::max();
    for (const std::string_view candidate : candidates) {
        const std::string known = folded(candidate);
        // The lengths alone bound the distance from below, so that a long
        // word (a key of a megabyte) costs no table.
        const size_t apart = known.size() > word.size() ? known.size() - word.size() : word.size() - known.size();
        if (apart > bound) continue;
        const size_t distance = editDistance(word, known);
        if (distance <= bound && distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::string didYouMean(std::string_view typed, std::span<const std::string_view> candidates) {
    const std::optional<std::string_view> nearest = nearestWord(typed, candidates);
    return nearest ? "; did you mean " + std::string(*nearest) + "?" : std::string();
}

}  // namespace blockhost
