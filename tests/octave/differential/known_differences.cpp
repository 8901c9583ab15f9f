/*
 * Reads the table of expected mismatches into rows and finds the row that covers a given mismatch.
 * Reading cuts a line at "|", then its second field at "," and "+", and checks the names against
 * the caller's sets, so a misspelt check or tag stops the read instead of leaving a row that never
 * matches. Lookup goes through the rows in file order and asks each whether it fits.
 */
#include "known_differences.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace differential {

namespace {

// A carriage return is taken only from the end, so the reason on a line that ends in CRLF is
// stored without one.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(trimmed(part));
    // getline yields nothing after a final separator, so "a|b|" would give two parts. The empty
    // third is added here, and an unfilled last field still counts.
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

bool hasAll(const std::set<std::string>& tags, const std::set<std::string>& wanted) {
    for (const std::string& tag : wanted) {
        if (tags.count(tag) == 0) return false;
    }
    return true;
}

}  // namespace

bool KnownDifference::explains(const Difference& difference) const {
    if (checks.count(difference.check) == 0) return false;
    if (octave != "*" && octave != difference.octave) return false;
    if (ours != "*" && ours != difference.ours) return false;
    for (const Alternative& alternative : alternatives) {
        if (alternative.position != 0) {
            // Positions count from 1, so position 3 against two arguments fails this test and is
            // not used as an index.
            if (alternative.position <= difference.argumentTags.size() &&
                hasAll(difference.argumentTags[alternative.position - 1], alternative.tags)) {
                return true;
            }
            // An alternative tied to one position must not fall through to the search over all
            // arguments below.
            continue;
        }
        for (const std::set<std::string>& tags : difference.argumentTags) {
            if (hasAll(tags, alternative.tags)) return true;
        }
    }
    return false;
}

std::vector<KnownDifference> readKnownDifferences(const std::string& path, const std::set<std::string>& knownChecks,
                                                  const std::set<std::string>& knownTags) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read the table of known differences " + path);
    std::vector<KnownDifference> table;
    std::string text;
    // The counter also moves on for skipped lines, so the number in a message is the one an editor
    // shows.
    for (int line = 1; std::getline(file, text); ++line) {
        const std::string where = path + ":" + std::to_string(line) + ": ";
        if (trimmed(text).empty() || trimmed(text)[0] == '#') continue;
        const std::vector<std::string> fields = split(text, '|');
        if (fields.size() != 5) throw std::runtime_error(where + "a row has five fields separated by |");
        KnownDifference row;
        row.line = line;
        std::istringstream checks(fields[0]);
        for (std::string check; checks >> check;) {
            if (knownChecks.count(check) == 0) throw std::runtime_error(where + "no check is named " + check);
            row.checks.insert(check);
        }
        for (const std::string& alternativeText : split(fields[1], ',')) {
            KnownDifference::Alternative alternative;
            std::string tagsText = alternativeText;
            if (tagsText.rfind("arg", 0) == 0 && tagsText.find(':') != std::string::npos) {
                // In "arg2:a+b" the colon is at index 4, so one character from index 3 gives
                // position 2, and "a+b" is left as the tags.
                alternative.position = std::stoul(tagsText.substr(3, tagsText.find(':') - 3));
                if (alternative.position == 0) throw std::runtime_error(where + "arguments count from 1");
                tagsText = tagsText.substr(tagsText.find(':') + 1);
            }
            for (const std::string& tag : split(tagsText, '+')) {
                if (knownTags.count(tag) == 0) throw std::runtime_error(where + "no argument is tagged " + tag);
                alternative.tags.insert(tag);
            }
            row.alternatives.push_back(alternative);
        }
        row.octave = fields[2];
        row.ours = fields[3];
        row.why = fields[4];
        // An arguments field left blank splits into no parts, so it shows up here as a row without
        // alternatives.
        if (row.checks.empty() || row.alternatives.empty() || row.octave.empty() || row.ours.empty() ||
            row.why.empty()) {
            throw std::runtime_error(where + "every field of a row is filled, the reason too");
        }
        table.push_back(std::move(row));
    }
    return table;
}

// The pointer leads into the caller's table, so it holds only while that vector lives and is not
// grown. When several rows fit, the earliest wins.
const KnownDifference* explanation(const std::vector<KnownDifference>& table, const Difference& difference) {
    for (const KnownDifference& row : table) {
        if (row.explains(difference)) return &row;
    }
    return nullptr;
}

}  // namespace differential
