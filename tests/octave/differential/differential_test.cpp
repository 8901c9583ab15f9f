// Differential runs: the same arguments through GNU Octave and through our
// host, first into the host probe (what each host function answers for
// each argument), then into the block module (what each command-line call
// answers). Octave runs the cases in one process per test, from a file this
// program writes; our host runs them in this process. Every difference must
// be explained by a row of known_differences.txt, and every row must
// explain one.
//
// The generated cases are seeded: HALVERN_DIFFERENTIAL_SEED chooses the
// seed, the default is fixed, and a failing run prints the seed it used.

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "known_differences.h"
#include "octave_process.h"
#include "probe_report.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"

namespace differential {
namespace {

constexpr uint64_t DEFAULT_SEED = 0x5EED2024;
constexpr size_t RANDOM_PROBE_ARGUMENTS = 800;
constexpr size_t MODULE_CALLS = 6000;
// One limit for the whole Octave process of a test, not for each case: all 6000 module calls,
// including Octave's start, have to finish inside it.
constexpr int OCTAVE_TIMEOUT_SECONDS = 45;
constexpr size_t DIFFERENCES_SHOWN = 25;
// Octave puts this in front of a message the module raised itself. readOctaveModuleAnswers uses it
// to tell those messages from Octave's own errors and then cuts it off, because our host reports
// the bare message.
const std::string MODULE_NAME_PREFIX = "halvern_block_zeta: ";

// Base 0 lets the variable hold decimal, 0x hexadecimal or octal with a leading 0, so 010 means 8.
// Unset and empty both give the default, and text that starts with no number gives seed 0.
uint64_t seed() {
    const char* text = std::getenv("HALVERN_DIFFERENTIAL_SEED");
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : DEFAULT_SEED;
}

// The path needs a slash: without one find_last_of gives npos and the whole path comes back. The
// result has no trailing slash, so /a/b/probe.mex becomes /a/b.
std::string directoryOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

// --- The table ---------------------------------------------------------------

// The names of the report's fields, in the order argumentFields and
// callFields give them.
const std::vector<std::string> ARGUMENT_FIELDS = {
    "class",     "rows",    "columns",    "numeric",         "complex",    "sparse",  "data-asked",
    "data-null", "pr-null", "pr-is-data", "data-byte-count", "data-bytes", "ir-null", "jc-null",
    "stored",    "jc",      "ir",
};
// The order is the order of the report's rows from row 0 up, since callFields copies rows by index
// and compareFields pairs name i with value i. There must be no more names here than CALL_ROWS, or
// compareFields would read past the end of the values.
const std::vector<std::string> CALL_FIELDS = {
    "nlhs",
    "nrhs",
    "first-slot-null",
    "out-class",
    "out-rows",
    "out-columns",
    "out-complex",
    "out-sparse",
    "out-data-null",
    "out-zero-filled",
    "calloc-null",
    "calloc-zero-filled",
    "calloc-aligned-8",
    "calloc-aligned-16",
    "calloc-empty-null",
};
// Checks that are not rows of the report. Each is the name a Difference is given somewhere below.
// Those of the block module must begin with "module", because isModuleCheck sorts table rows
// between the two tests by that prefix alone.
const std::vector<std::string> OTHER_CHECKS = {"scalar", "elements",     "build",        "report",
                                               "module", "module-shape", "module-sizes", "module-message"};

std::set<std::string> knownChecks() {
    std::set<std::string> checks(ARGUMENT_FIELDS.begin(), ARGUMENT_FIELDS.end());
    checks.insert(CALL_FIELDS.begin(), CALL_FIELDS.end());
    checks.insert(OTHER_CHECKS.begin(), OTHER_CHECKS.end());
    return checks;
}

// The same words that tags() can give an argument. A word added there has to be added here too, as
// this is the vocabulary handed to the reader of the table.
std::set<std::string> knownTags() {
    return {"double", "single",  "int8",    "uint8",     "int16",          "uint16",     "int32",           "uint32",
            "int64",  "uint64",  "logical", "char",      "cell",           "struct",     "function_handle", "full",
            "sparse", "complex", "empty",   "no-number", "nothing-stored", "uncountable"};
}

// The table is read once, on the first call, and kept until the process ends, so both tests work
// on the same rows and references to them stay valid.
const std::vector<KnownDifference>& table() {
    static const std::vector<KnownDifference> rows = readKnownDifferences(KNOWN_DIFFERENCES, knownChecks(),
                                                                          knownTags());
    return rows;
}

// rfind with start 0 can only match at the very beginning, so this is a prefix test:
// "module-sizes" passes, and a name with "module" further in does not.
bool isModuleCheck(const std::string& check) {
    return check.rfind("module", 0) == 0;
}

// Explains what it can; fails with the rest, and with every row of its kind
// (probe or module) that explained nothing.
void expectExplained(const std::vector<Difference>& differences, bool moduleRows, uint64_t usedSeed) {
    // Counts how many differences each table row explained, keyed by the row's line in
    // known_differences.txt. The count is what later shows a row that is no longer needed.
    std::map<int, size_t> uses;
    std::vector<const Difference*> unexplained;
    for (const Difference& difference : differences) {
        const KnownDifference* row = explanation(table(), difference);
        if (row == nullptr) {
            unexplained.push_back(&difference);
        } else {
            ++uses[row->line];
        }
    }
    std::ostringstream shown;
    for (size_t i = 0; i < unexplained.size() && i < DIFFERENCES_SHOWN; ++i) {
        const Difference& d = *unexplained[i];
        shown << "\n  " << d.caseId << " " << d.check << ": Octave " << d.octave << ", our host " << d.ours
              << "\n      arguments " << d.arguments;
    }
    // Only the first 25 are written out, so 40 unexplained differences end with "and 15 more". The
    // failure text below still gives the full count.
    if (unexplained.size() > DIFFERENCES_SHOWN) {
        shown << "\n  ... and " << unexplained.size() - DIFFERENCES_SHOWN << " more";
    }
    EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " of " << differences.size()
                                     << " differences are not in known_differences.txt (seed " << usedSeed
                                     << "):" << shown.str();

    for (const KnownDifference& row : table()) {
        // A row belongs to the module test only if all its checks are module checks. A row that
        // mixes both kinds counts as a probe row and has to explain something in the probe test.
        const bool isModuleRow = std::all_of(row.checks.begin(), row.checks.end(), isModuleCheck);
        // Each test sees only its own differences, so the other test's rows would look unused here
        // and must be passed over.
        if (isModuleRow != moduleRows) continue;
        // Looking up a line that explained nothing inserts it with count 0, which is what makes
        // the expectation fail. EXPECT rather than ASSERT lets one run list all the stale rows.
        EXPECT_GT(uses[row.line], 0u) << "known_differences.txt:" << row.line
                                      << " explains no difference of this run: remove the row, or the case "
                                         "it explains is no longer generated (seed "
                                      << usedSeed << ")";
    }
}

// --- Answers read from Octave's file ---------------------------------------

std::map<std::string, std::vector<std::string>> readAnswerLines(const std::string& path, bool& ended) {
    // A file that cannot be opened simply yields no lines: the map stays empty and ended stays
    // false, and the caller's assertion then stops the test.
    std::ifstream file(path);
    std::map<std::string, std::vector<std::string>> lines;
    ended = false;
    for (std::string line; std::getline(file, line);) {
        // The marker stands on a line by itself and is not an answer. Without it a run that broke
        // off halfway could not be told from one that finished.
        if (line == "end") {
            ended = true;
            continue;
        }
        const size_t space = line.find(' ');
        // The first word is the case id and the rest is kept in file order: "p3 elements 0 6" adds
        // "elements 0 6" under p3. A bare id adds an empty string, so an id in the map has at
        // least one line, which readOctaveModuleAnswers relies on when it takes the first.
        lines[line.substr(0, space)].push_back(space == std::string::npos ? "" : line.substr(space + 1));
    }
    return lines;
}

// "name rest" split at its first space.
std::pair<std::string, std::string> word(const std::string& text) {
    const size_t space = text.find(' ');
    if (space == std::string::npos) return {text, ""};
    return {text.substr(0, space), text.substr(space + 1)};
}

std::vector<double> numbers(const std::string& text) {
    std::vector<double> values;
    std::istringstream stream(text);
    // Items are read as words and converted by strtod because strtod accepts NaN and Inf, where
    // extracting a double from the stream would fail and drop the rest of the line.
    for (std::string item; stream >> item;) values.push_back(std::strtod(item.c_str(), nullptr));
    return values;
}

// The reasons are independent and can appear together; a timeout, for example, usually also leaves
// the file without its end. Octave's standard error is added whatever the reason.
std::string failedOctaveRun(const OctaveRun& run, bool ended) {
    std::ostringstream text;
    if (run.timedOut) text << "Octave was stopped after " << OCTAVE_TIMEOUT_SECONDS << " s. ";
    if (run.exitStatus != 0) text << "Octave's exit status " << run.exitStatus << ". ";
    if (!ended) text << "The answers file has no end: the run stopped early (the last case answered is where). ";
    return text.str() + "Standard error:\n" + run.err;
}

// Builds an Octave cell literal, "{}" when there are no arguments. The same text goes into the
// module's case file and into failure messages, so a failing case can be pasted into Octave as it
// stands.
std::string argumentList(const std::vector<Argument>& arguments) {
    std::string text = "{";
    for (size_t i = 0; i < arguments.size(); ++i) text += (i == 0 ? "" : ", ") + octaveExpression(arguments[i]);
    return text + "}";
}

std::vector<std::set<std::string>> tagsOf(const std::vector<Argument>& arguments) {
    std::vector<std::set<std::string>> result;
    for (const Argument& argument : arguments) result.push_back(tags(argument));
    return result;
}

// --- The probe ---------------------------------------------------------------

// One host's answers for one argument.
struct ProbeAnswers {
    std::string buildError;      // Octave could not build the argument
    std::vector<double> report;  // the whole report, column-major
    std::string scalar;          // mxGetScalar, or "error"
    std::string scalarMessage;   // the error's text
    std::string elements;        // mxGetNumberOfElements, or "error"
    std::string elementsMessage;
};

// Joins two 32-bit halves, high one first, into a 64-bit value. The report holds doubles, which
// are exact only up to 2^53, while each half fits exactly: 1 and 2 give 4294967296 + 2 =
// 4294967298. A column too short for both rows throws from at().
uint64_t wide(const std::vector<double>& column, size_t highRow) {
    return (static_cast<uint64_t>(column.at(highRow)) << 32) | static_cast<uint64_t>(column.at(highRow + 1));
}

// Takes the bits rather than a double so that values which compare oddly still get a distinct
// text. Both hosts' scalars pass through here and are then compared as strings.
std::string doubleText(uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    // The bits are printed because NaN has many encodings: two NaNs with a different sign or
    // payload count as a difference between the hosts.
    if (std::isnan(value)) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "NaN(0x%016" PRIX64 ")", bits);
        return buffer;
    }
    // Both zeros satisfy the comparison with 0.0, so only the sign bit can keep -0 apart from 0.
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    char buffer[40];
    // 17 significant digits are enough to give any two different doubles different texts; 0.1
    // prints as 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Drops the fraction, so a report's 3.0 reads "3". The value has to be finite and fit a long long,
// since the cast is undefined otherwise.
std::string integerText(double value) {
    return std::to_string(static_cast<long long>(value));
}

// Each entry takes two rows, high half first: with a count of 2 and firstRow 20 it reads rows 20
// and 21, then 22 and 23. A count of 0 gives "[]", and one that runs past the column throws from
// at().
std::string wideList(const std::vector<double>& column, size_t countRow, size_t firstRow) {
    std::string text = "[";
    const auto count = static_cast<size_t>(column.at(countRow));
    for (size_t i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + std::to_string(wide(column, firstRow + 2 * i));
    return text + "]";
}

// The named fields of an argument's column, in ARGUMENT_FIELDS order.
std::vector<std::string> argumentFields(const std::vector<double>& c) {
    using namespace probe_report;
    std::string bytes = "[";
    // Only as many bytes as the report says it holds are read, so rows after them never matter.
    // When the hosts give different counts, both data-byte-count and data-bytes will differ.
    const auto count = static_cast<size_t>(c.at(DATA_BYTE_COUNT));
    for (size_t i = 0; i < count; ++i) bytes += (i == 0 ? "" : " ") + integerText(c.at(DATA_FIRST + i));
    bytes += "]";
    return {integerText(c.at(CLASS_ID)),     std::to_string(wide(c, ROWS_HI)),   std::to_string(wide(c, COLUMNS_HI)),
            integerText(c.at(IS_NUMERIC)),   integerText(c.at(IS_COMPLEX)),      integerText(c.at(IS_SPARSE)),
            integerText(c.at(DATA_ASKED)),   integerText(c.at(DATA_NULL)),       integerText(c.at(PR_NULL)),
            integerText(c.at(PR_IS_DATA)),   integerText(c.at(DATA_BYTE_COUNT)), bytes,
            integerText(c.at(IR_NULL)),      integerText(c.at(JC_NULL)),         std::to_string(wide(c, STORED_HI)),
            wideList(c, JC_COUNT, JC_FIRST), wideList(c, IR_COUNT, IR_FIRST)};
}

std::vector<std::string> callFields(const std::vector<double>& c) {
    std::vector<std::string> fields;
    for (size_t row = 0; row < probe_report::CALL_ROWS; ++row) fields.push_back(integerText(c.at(row)));
    return fields;
}

std::vector<double> columnOf(const std::vector<double>& report, size_t column) {
    const size_t rows = probe_report::ARGUMENT_ROWS;
    // A report too short to contain the column reads as zeros, so the field readers can index it
    // without throwing. This matters for call0, whose length is not checked first; a missing
    // answer there shows up as fields that differ.
    if (report.size() < (column + 1) * rows) return std::vector<double>(rows, 0.0);
    return std::vector<double>(report.begin() + static_cast<ptrdiff_t>(column * rows),
                               report.begin() + static_cast<ptrdiff_t>((column + 1) * rows));
}

std::map<std::string, ProbeAnswers> readOctaveProbeAnswers(const std::string& path, bool& ended) {
    std::map<std::string, ProbeAnswers> answers;
    for (const auto& [id, lines] : readAnswerLines(path, ended)) {
        ProbeAnswers& a = answers[id];
        for (const std::string& line : lines) {
            const auto [kind, rest] = word(line);
            if (kind == "report") a.report = numbers(rest);
            if (kind == "build-error") a.buildError = rest;
            if (kind == "scalar" || kind == "elements") {
                const std::vector<double> halves = numbers(rest);
                // The value comes as two halves, as in the report: "scalar 1072693248 0" is
                // 0x3FF00000 and 0, the bits of 1.0, and becomes "1". Any other number of items is
                // taken as 0.
                const uint64_t value = halves.size() == 2 ? wide(halves, 0) : 0;
                if (kind == "scalar") a.scalar = doubleText(value);
                if (kind == "elements") a.elements = std::to_string(value);
            }
            if (kind == "scalar-error") {
                // OurProbe never answers "error", it throws instead, so a refusal by Octave always
                // becomes a difference that the table has to explain.
                a.scalar = "error";
                a.scalarMessage = rest;
            }
            if (kind == "elements-error") {
                a.elements = "error";
                a.elementsMessage = rest;
            }
        }
    }
    return answers;
}

// mxGetScalar is defined for an array with a number in it. Octave refuses
// the others with its own error, and for an empty complex array answers
// whatever lies where no element is: the module's calls with such a TxMode
// show the refusals, the probe does not ask.
bool asksScalar(const Argument& argument) {
    return tags(argument).count("no-number") == 0;
}

// Our host: the probe loaded as a module, called in this process.
class OurProbe {
public:
    OurProbe() {
        std::string error;
        module_ = simhost::LoadedModule::open(PROBE_FILE, error);
        // Thrown rather than asserted because a constructor cannot return early from the test;
        // GoogleTest reports the exception as a failure of the test.
        if (!module_) throw std::runtime_error("cannot load the probe " PROBE_FILE ": " + error);
    }

    // The first output of a call with nlhs outputs: the report, or with two
    // the answers to the question in the first argument.
    std::vector<double> call(int nlhs, const std::vector<const mxArray*>& rhs) {
        // Two slots are enough for every call made here. With nlhs 0 the first slot still exists,
        // as the MEX interface allows one output then, and the bare call below reads its report
        // from it.
        mxArray* plhs[2] = {nullptr, nullptr};
        const simhost::CallOutcome outcome = simhost::callMexFunction(
            module_->entry(), nlhs, plhs, static_cast<int>(rhs.size()), const_cast<const mxArray**>(rhs.data()));
        if (outcome.endedWithMessage) throw std::runtime_error("the probe ended: " + outcome.message);
        const simhost::ArrayPtr first(plhs[0]);
        const simhost::ArrayPtr second(plhs[1]);
        const double* data = mxGetPr(first.get());
        if (data == nullptr) return {};
        // The values are copied because the array is held only until this function returns.
        return std::vector<double>(data, data + mxGetNumberOfElements(first.get()));
    }

    ProbeAnswers answers(const Argument& argument) {
        const simhost::ArrayPtr array = hostArray(argument);
        ProbeAnswers a;
        a.report = call(1, {array.get()});
        // The number of outputs selects what the probe does: one asks for the report, two ask the
        // question in the first argument, where 1 is the scalar and 2 the element count.
        for (const double question : {1.0, 2.0}) {
            // Leaves the scalar empty. The case file does not ask Octave for it either, so empty
            // meets empty and no difference arises.
            if (question == 1.0 && !asksScalar(argument)) continue;
            const simhost::ArrayPtr chosen = simhost::makeDouble(question);
            const std::vector<double> answer = call(2, {chosen.get(), array.get()});
            // An answer is two halves, formatted exactly as readOctaveProbeAnswers formats
            // Octave's, since the two are compared as text. Anything but two numbers becomes
            // "none".
            const std::string text = answer.size() == 2 ? (question == 1.0 ? doubleText(wide(answer, 0))
                                                                           : std::to_string(wide(answer, 0)))
                                                        : "none";
            (question == 1.0 ? a.scalar : a.elements) = text;
        }
        return a;
    }

private:
    std::unique_ptr<simhost::LoadedModule> module_;
};

// Compares texts position by position, so both answer lists need at least as many entries as
// names. The argument's tags and expression are worked out only when something differs, which
// spares that work for fields that agree.
void compareFields(const std::string& id, const std::vector<std::string>& names, const std::vector<std::string>& octave,
                   const std::vector<std::string>& ours, const std::vector<Argument>& arguments,
                   std::vector<Difference>& differences) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (octave[i] != ours[i]) {
            differences.push_back({id, names[i], octave[i], ours[i], tagsOf(arguments), argumentList(arguments)});
        }
    }
}

// What every host function the module calls answers, for every argument of
// the catalogue and for seeded random ones: the same in both hosts, or a
// row of the table says why not.
TEST(ProbeDifferential, EveryHostFunctionAnswersAlikeOrTheTableSaysWhy) {
    const uint64_t usedSeed = seed();
    RecordProperty("seed", std::to_string(usedSeed));
    // The catalogue comes first, so its cases keep the same ids whatever the seed; the random
    // arguments take the ids after them.
    std::vector<Argument> arguments = probeCatalogue();
    Random random(usedSeed);
    for (size_t i = 0; i < RANDOM_PROBE_ARGUMENTS; ++i) arguments.push_back(randomArgument(random));

    const std::string casesPath = scratchDirectory() + "/probe_cases.txt";
    const std::string answersPath = scratchDirectory() + "/probe_answers.txt";
    {
        std::ofstream cases(casesPath);
        for (size_t i = 0; i < arguments.size(); ++i) {
            // One case per line, with tabs between the id, the questions to ask and the
            // expression. The id comes back at the start of each answer line and ties the answer
            // to its argument.
            cases << "p" << i << '\t' << (asksScalar(arguments[i]) ? "scalar,elements" : "elements") << '\t'
                  << octaveExpression(arguments[i]) << '\n';
        }
        // Closing first flushes the buffer, so a full disk shows in the check that follows, and
        // Octave finds a complete file when it starts.
        cases.close();
        ASSERT_TRUE(cases) << "cannot write " << casesPath;
    }
    const OctaveRun run = runOctave(RUNNER_DIR "/probe_runner.m", {directoryOf(PROBE_FILE), casesPath, answersPath},
                                    OCTAVE_TIMEOUT_SECONDS);
    bool ended = false;
    // The answers are read before the run is judged, because whether the file has its end is part
    // of the judgement and of the failure text.
    std::map<std::string, ProbeAnswers> octave = readOctaveProbeAnswers(answersPath, ended);
    ASSERT_TRUE(run.exitStatus == 0 && ended) << failedOctaveRun(run, ended);

    OurProbe ours;
    std::vector<Difference> differences;

    // A bare call: no output asked for, the first slot as the host leaves it.
    {
        const Argument one = scalar(1);
        const simhost::ArrayPtr array = hostArray(one);
        const std::vector<double> report = ours.call(0, {array.get()});
        compareFields("call0", CALL_FIELDS, callFields(columnOf(octave["call0"].report, 0)),
                      callFields(columnOf(report, 0)), {one}, differences);
    }

    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string id = "p" + std::to_string(i);
        // An id Octave never answered gets an empty entry here, which then fails the length check
        // as "0 numbers" instead of passing unnoticed.
        const ProbeAnswers& theirs = octave[id];
        const std::vector<Argument> subject{arguments[i]};
        // Without the argument Octave had nothing to hand to the probe, so the build failure is
        // the one difference recorded for this case.
        if (!theirs.buildError.empty()) {
            differences.push_back({id, "build", "error", "built", tagsOf(subject), argumentList(subject)});
            continue;
        }
        // The report is two columns of equal length: column 0 describes the call and column 1 the
        // argument. Checking this first keeps columnOf from turning a short report into zeros and
        // reporting many misleading differences.
        const size_t expectedLength = 2 * probe_report::ARGUMENT_ROWS;
        if (theirs.report.size() != expectedLength) {
            differences.push_back({id, "report", std::to_string(theirs.report.size()) + " numbers",
                                   std::to_string(expectedLength) + " numbers", tagsOf(subject),
                                   argumentList(subject)});
            continue;
        }
        const ProbeAnswers mine = ours.answers(arguments[i]);
        compareFields(id, CALL_FIELDS, callFields(columnOf(theirs.report, 0)), callFields(columnOf(mine.report, 0)),
                      subject, differences);
        compareFields(id, ARGUMENT_FIELDS, argumentFields(columnOf(theirs.report, 1)),
                      argumentFields(columnOf(mine.report, 1)), subject, differences);
        // Marks where this case's scalar and elements differences begin, so that the loop below
        // adds Octave's message to those and not to earlier ones.
        const size_t before = differences.size();
        compareFields(id, {"scalar", "elements"}, {theirs.scalar, theirs.elements}, {mine.scalar, mine.elements},
                      subject, differences);
        // Octave's own words, where it refused.
        for (size_t d = before; d < differences.size(); ++d) {
            const std::string& message = differences[d].check == "scalar" ? theirs.scalarMessage
                                                                          : theirs.elementsMessage;
            if (!message.empty()) differences[d].arguments += "\n      Octave: " + message;
        }
    }
    expectExplained(differences, false, usedSeed);
}

// --- The block module ----------------------------------------------------------

struct ModuleAnswer {
    std::string kind;   // "sizes", "message" (the module's), "host-error" (the host's own), "none", "build-error"
    std::string shape;  // sizes: "rows x columns class complex sparse"
    std::vector<double> sizes;
    std::string message;
};

std::map<std::string, ModuleAnswer> readOctaveModuleAnswers(const std::string& path, bool& ended) {
    std::map<std::string, ModuleAnswer> answers;
    for (const auto& [id, lines] : readAnswerLines(path, ended)) {
        ModuleAnswer& a = answers[id];
        // Only the first line of a case is used; a module call has a single answer.
        const auto [kind, rest] = word(lines.front());
        if (kind == "sizes") {
            a.kind = "sizes";
            std::istringstream stream(rest);
            std::string rows, columns, className, complex, sparse;
            stream >> rows >> columns >> className >> complex >> sparse;
            // Must be spelled exactly as ourModuleAnswer spells it, since shapes are compared as
            // text. "1 7 double 0 0" followed by the values becomes "1x7 double complex 0 sparse
            // 0".
            a.shape = rows + "x" + columns + " " + className + " complex " + complex + " sparse " + sparse;
            std::string values;
            std::getline(stream, values);
            a.sizes = numbers(values);
        } else if (kind == "error") {
            // A message with the module's prefix came from the module and can be compared with
            // ours. One without it is Octave's own refusal, a kind our side never produces, so it
            // always shows as a difference.
            const bool fromModule = rest.rfind(MODULE_NAME_PREFIX, 0) == 0;
            a.kind = fromModule ? "message" : "host-error";
            a.message = fromModule ? rest.substr(MODULE_NAME_PREFIX.size()) : rest;
        } else {
            a.kind = kind;
            a.message = rest;
        }
    }
    return answers;
}

ModuleAnswer ourModuleAnswer(const simhost::LoadedModule& module, const ModuleCall& call) {
    // Holds the arrays for the length of the call, as rhs has only plain pointers to them. When
    // this vector grows the holders move but the arrays stay where they are, so pointers taken
    // earlier remain good.
    std::vector<simhost::ArrayPtr> arrays;
    std::vector<const mxArray*> rhs;
    for (const Argument& argument : call.rhs) {
        arrays.push_back(hostArray(argument));
        rhs.push_back(arrays.back().get());
    }
    const simhost::RegistrationResult result = simhost::commandLineCall(module, call.nout, rhs);
    ModuleAnswer answer;
    if (result.outcome.endedWithMessage) {
        answer.kind = "message";
        answer.message = result.outcome.message;
        return answer;
    }
    const mxArray* sizes = result.sizes.get();
    if (sizes == nullptr) {
        answer.kind = "none";
        return answer;
    }
    answer.kind = "sizes";
    // A class other than double is written as a number, which cannot match Octave's class name, so
    // the shape then differs.
    answer.shape = std::to_string(mxGetM(sizes)) + "x" + std::to_string(mxGetN(sizes)) + " " +
                   (mxGetClassID(sizes) == mxDOUBLE_CLASS ? "double" : "class " + std::to_string(mxGetClassID(sizes))) +
                   " complex " + (mxIsComplex(sizes) ? "1" : "0") + " sparse " + (mxIsSparse(sizes) ? "1" : "0");
    // Values are read only from a double array with data; otherwise the list stays empty and the
    // shape has to tell the story.
    if (mxGetClassID(sizes) == mxDOUBLE_CLASS && mxGetPr(sizes) != nullptr) {
        answer.sizes.assign(mxGetPr(sizes), mxGetPr(sizes) + mxGetNumberOfElements(sizes));
    }
    return answer;
}

std::string sizesText(const std::vector<double>& sizes) {
    std::string text = "[";
    for (size_t i = 0; i < sizes.size(); ++i) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%s%.17g", i == 0 ? "" : " ", sizes[i]);
        text += buffer;
    }
    return text + "]";
}

// Thousands of command-line calls of the module, each through both hosts:
// the same sizes vector, or the same message (Octave's name prefix aside).
TEST(ModuleDifferential, CommandLineCallsAnswerAlikeOrTheTableSaysWhy) {
    const uint64_t usedSeed = seed();
    RecordProperty("seed", std::to_string(usedSeed));
    // Mixing in a constant gives this test a different random sequence from the probe test,
    // although both start from the same printed seed.
    Random random(usedSeed ^ 0x6D6F64756C65ULL);
    std::vector<ModuleCall> calls;
    for (size_t i = 0; i < MODULE_CALLS; ++i) calls.push_back(randomModuleCall(random));

    const std::string casesPath = scratchDirectory() + "/module_cases.txt";
    const std::string answersPath = scratchDirectory() + "/module_answers.txt";
    {
        std::ofstream cases(casesPath);
        for (size_t i = 0; i < calls.size(); ++i) {
            cases << "m" << i << '\t' << calls[i].nout << '\t' << argumentList(calls[i].rhs) << '\n';
        }
        cases.close();
        ASSERT_TRUE(cases) << "cannot write " << casesPath;
    }
    const OctaveRun run = runOctave(RUNNER_DIR "/module_runner.m", {directoryOf(MODULE_FILE), casesPath, answersPath},
                                    OCTAVE_TIMEOUT_SECONDS);
    bool ended = false;
    std::map<std::string, ModuleAnswer> octave = readOctaveModuleAnswers(answersPath, ended);
    ASSERT_TRUE(run.exitStatus == 0 && ended) << failedOctaveRun(run, ended);

    std::string error;
    const std::unique_ptr<simhost::LoadedModule> module = simhost::LoadedModule::open(MODULE_FILE, error);
    ASSERT_TRUE(module) << error;

    std::vector<Difference> differences;
    std::map<std::string, size_t> outcomes;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string id = "m" + std::to_string(i);
        // A call Octave did not answer has an empty kind, which equals none of ours and so is
        // recorded as a "module" difference.
        const ModuleAnswer& theirs = octave[id];
        const ModuleAnswer mine = ourModuleAnswer(*module, calls[i]);
        ++outcomes[theirs.kind];
        const std::string arguments = "nout " + std::to_string(calls[i].nout) + ", " + argumentList(calls[i].rhs);
        const std::vector<std::set<std::string>> argumentTags = tagsOf(calls[i].rhs);
        auto differ = [&](const std::string& check, const std::string& o, const std::string& m) {
            differences.push_back({id, check, o, m, argumentTags, arguments});
        };
        // The kind is compared first, and the contents only when both sides gave the same kind: a
        // sizes vector has nothing to hold against a message.
        if (theirs.kind != mine.kind) {
            // The table names the kinds; their messages are shown with the arguments.
            differ("module", theirs.kind, mine.kind);
            differences.back().arguments += "\n      Octave: " + theirs.message + "\n      our host: " + mine.message;
        } else if (mine.kind == "sizes") {
            if (theirs.shape != mine.shape) differ("module-shape", theirs.shape, mine.shape);
            // Compared as doubles, unlike the probe's scalars: 0 and -0 count as equal here, and a
            // NaN differs even from another NaN. Vectors of different length differ too.
            if (theirs.sizes != mine.sizes) differ("module-sizes", sizesText(theirs.sizes), sizesText(mine.sizes));
        } else if (theirs.message != mine.message) {
            differ("module-message", theirs.message, mine.message);
        }
    }
    // The counts go by Octave's answers, not ours, and are printed on passing runs as well, so a
    // drift in what the generator reaches can be seen.
    std::cout << calls.size() << " calls (seed " << usedSeed << "): Octave answered " << outcomes["sizes"]
              << " with a sizes vector, " << outcomes["message"] << " with the module's message, "
              << outcomes["host-error"] << " with its own error, " << outcomes["none"] << " with nothing\n";
    // The run must reach every kind of answer, or it tests less than it seems.
    EXPECT_GT(outcomes["sizes"], calls.size() / 4) << "too few calls answered a sizes vector";
    // With 6000 calls the two floors are more than 1500 sizes vectors and more than 300 messages.
    EXPECT_GT(outcomes["message"], calls.size() / 20) << "too few calls ended with a message";
    expectExplained(differences, true, usedSeed);
}

}  // namespace
}  // namespace differential
