// Problems found in blockhost's input, as data: each with a stable code, the
// file and the entry it is about and where in the file it stands, so that the
// text on standard error and any other view of them (a JSON document, say)
// are written from the same records. Errors stop blockhost before any block
// runs; warnings name a value the module will read differently from what was
// given, and stop nothing unless --warnings-as-errors is given.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace blockhost {

// What kind of problem a diagnostic names. Each has a stable name
// (codeName) for scripts: a message may be reworded, a code is not.
enum class DiagnosticCode {
    // The command line
    Usage,               // refused by the command-line parser: unknown option, missing value or argument
    UnknownCommand,      // the first argument is no command
    EmptyPath,           // --rtw "" or --module-file ""
    RecordIsInput,       // --rtw names the module file or the model file
    NegativeCount,       // --nlhs below 0
    CountTooLarge,       // --nlhs above SIZES_NLHS_MAX
    BadSize,             // --max-model-size that is no size
    UnknownSizesOption,  // an argument of sizes that starts with '-' and is no option
    // Values, on the command line and in model files
    NotANumber,            // a text that is no number
    OutOfDoubleRange,      // a number beyond the range of a double (1e309)
    NotInt32,              // a whole number in the int32 range was wanted (--nlhs)
    NoClosingBracket,      // a sizes vector "[1 2"
    EmptyValue,            // a sizes parameter ""
    UnknownInputSource,    // --input or "input" naming no source
    EmptyName,             // a block or model name ""
    ControlCharacterName,  // a name holding a control character (C0, delete or C1)
    // Model files
    NoSuchFile,          // the model file does not exist
    IsDirectory,         // the model file is a directory
    Unreadable,          // the model file cannot be opened or read
    TooLarge,            // the model file is larger than --max-model-size
    NotJson,             // the text is not JSON: nothing after this is read
    TooDeep,             // nested past the bound: nothing after this is read
    DuplicateKey,        // a key given twice in one object
    UnknownKey,          // a key the model does not know
    WrongKind,           // a value of the wrong kind (a text for a number, ...)
    NoBlocks,            // no "blocks" list
    EmptyBlocks,         // a "blocks" list without a block
    BlockWithoutName,    // a block without "name"
    DuplicateBlockName,  // two blocks of one name
    // Anything else refused as input
    InputRefused,
    RecordUnwritable,  // --rtw names a path this run cannot write (the system's reason follows)
    // What went wrong once the input was good
    ModuleUnloadable,   // the module file cannot be loaded, or has no mexFunction (exit status 3)
    OutputLost,         // standard output or error, or the document's record kept aside, could not be written
    RecordWriteFailed,  // writing the --rtw record file failed
    ProgramFailed,      // blockhost could not go on (out of memory, say)
    // Warnings: values the module reads as whole 32-bit numbers
    ReadAsNotInteger,  // a fraction, read truncated toward zero (TxMode 3.9 is read as 3)
    ReadAsOutOfInt32,  // beyond the int32 range or infinite, read saturated
    ReadAsNan,         // NaN, read as 0
};

struct DiagnosticCodeInfo {
    DiagnosticCode code;
    const char* name;  // stable: "model.unknown-key"
    bool usage;        // the command line was not understood: the help hint follows the message
};

// Every code with its name, in one table.
extern const DiagnosticCodeInfo DIAGNOSTIC_CODES[];
extern const size_t DIAGNOSTIC_CODE_COUNT;

// The code's stable name ("value.not-integer").
const char* codeName(DiagnosticCode code);
// True for the codes after which a person is pointed at --help.
bool isUsageCode(DiagnosticCode code);

struct Diagnostic {
    DiagnosticCode code = DiagnosticCode::InputRefused;
    std::string message;       // what is wrong, for a person ("expected a number, got \"3\"")
    std::string file;          // the model file as named, "<stdin>" for standard input; empty for the command line
    std::string entry;         // where in the input: "blocks[2].txMode", or the option "--tx-mode"; may be empty
    size_t line = 0;           // line in the file, from 1; 0: unknown
    size_t column = 0;         // character in that line, from 1; 0: unknown
    bool fromWarning = false;  // an error only because --warnings-as-errors made it one
};

// "file:line:column: entry: message", leaving out what is not known, as
// compilers write their diagnostics.
std::string diagnosticText(const Diagnostic& diagnostic);

// The most problems of each kind (errors, warnings) kept and shown; the rest
// are counted ("and 12 more errors").
constexpr size_t DIAGNOSTIC_BOUND = 100;

// Diagnostics in the order a person reads the input: the command line first,
// in the order its problems were found, then the model file by line and
// column (one without a place before those with one). Only the first
// DIAGNOSTIC_BOUND in that order are kept, so that a file with a mistake in
// each of a million blocks costs no more than one with a hundred.
class DiagnosticList {
public:
    void add(Diagnostic diagnostic);
    void append(const DiagnosticList& other);               // every kept diagnostic of other, and its count of the rest
    void countOmitted(size_t count) { omitted_ += count; }  // more found past the bound elsewhere

    const std::vector<Diagnostic>& items() const { return items_; }
    size_t omitted() const { return omitted_; }  // found past the bound and not kept
    bool empty() const { return items_.empty(); }

private:
    std::vector<Diagnostic> items_;
    size_t omitted_ = 0;
};

// Bad input to blockhost itself: one problem. Caught in program.cpp and
// turned into EXIT_BAD_INPUT, never let out as a crash.
class InputError : public std::runtime_error {
public:
    // A problem told in one text, with no entry of its own.
    explicit InputError(const std::string& text);
    explicit InputError(Diagnostic diagnostic);

    const Diagnostic& diagnostic() const { return diagnostic_; }

private:
    Diagnostic diagnostic_;
};

// Every problem found in one reading of the input, and the warnings found
// beside them.
class InputErrors : public InputError {
public:
    InputErrors(DiagnosticList errors, DiagnosticList warnings);

    const DiagnosticList& errors() const { return errors_; }
    const DiagnosticList& warnings() const { return warnings_; }

private:
    DiagnosticList errors_;  // at least one
    DiagnosticList warnings_;
};

}  // namespace blockhost
