// The one table of known differences between Octave and our host, read
// from known_differences.txt. Every difference a differential test finds
// must be explained by a row, and every row must explain some difference of
// the run, so that the table stays short and true.
//
// A row: check | arguments | Octave | our host | why
//   check      names of the checks the row covers, space-separated
//   arguments  alternatives separated by ","; each is tags joined by "+",
//              all of which one argument must carry (see tags() in
//              arguments.h), optionally after "argN:" for the N-th
//              right-hand argument (counted from 1) of a module call
//   Octave, our host   the answer each gave, or "*" for any
//   why        the reason, in words
// Lines starting with "#" and blank lines are skipped.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace differential {

// One check of one case that answered differently in the two hosts.
struct Difference {
    std::string caseId;
    std::string check;
    std::string octave;                               // Octave's answer, as text
    std::string ours;                                 // our host's answer
    std::vector<std::set<std::string>> argumentTags;  // of each right-hand argument
    std::string arguments;                            // the arguments as Octave expressions
};

struct KnownDifference {
    struct Alternative {
        size_t position = 0;  // 1-based right-hand argument; 0: any argument
        std::set<std::string> tags;
    };
    int line = 0;
    std::set<std::string> checks;
    std::vector<Alternative> alternatives;
    std::string octave;
    std::string ours;
    std::string why;

    bool explains(const Difference& difference) const;
};

// Reads the table; a row that is malformed, names a check not in
// knownChecks or a tag not in knownTags throws std::runtime_error with
// the line.
std::vector<KnownDifference> readKnownDifferences(const std::string& path, const std::set<std::string>& knownChecks,
                                                  const std::set<std::string>& knownTags);

// The first row that explains the difference, or null.
const KnownDifference* explanation(const std::vector<KnownDifference>& table, const Difference& difference);

}  // namespace differential
