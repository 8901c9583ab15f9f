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

// Every kind of problem a diagnostic names, in one list: its enumerator, its
// stable name for scripts (a message may be reworded, a code is not; the
// schema lists the same names), and whether the command line was not
// understood, so that the help hint follows the message.
#define BLOCKHOST_DIAGNOSTIC_CODES(X)                                                                                 \
    /* The command line */                                                                                            \
    X(Usage, "usage.command-line", true)              /* refused by the parser: unknown option, missing value */      \
    X(UnknownCommand, "usage.unknown-command", true)  /* the first argument is no command */                          \
    X(EmptyPath, "option.empty-path", false)          /* --rtw "" or --module-file "" */                              \
    X(RecordIsInput, "option.record-is-input", false) /* --rtw names the module file or the model file */             \
    X(NegativeCount, "option.negative-count", false)  /* --nlhs below 0 */                                            \
    X(CountTooLarge, "option.count-too-large", false) /* --nlhs above SIZES_NLHS_MAX */                               \
    X(BadSize, "option.bad-size", false)              /* --max-model-size that is no size */                          \
    X(UnknownSizesOption, "option.unknown-sizes-option", false) /* an argument of sizes that starts with '-' */       \
    /* Values, on the command line and in model files */                                                              \
    X(NotANumber, "value.not-a-number", false)                 /* a text that is no number */                         \
    X(OutOfDoubleRange, "value.out-of-double-range", false)    /* beyond the range of a double (1e309) */             \
    X(NotInt32, "value.not-int32", false)                      /* a whole number in the int32 range was wanted */     \
    X(NoClosingBracket, "value.no-closing-bracket", false)     /* a sizes vector "[1 2" */                            \
    X(EmptyValue, "value.empty", false)                        /* a sizes parameter "" */                             \
    X(UnknownInputSource, "value.unknown-input-source", false) /* --input or "input" naming no source */              \
    X(EmptyName, "name.empty", false)                          /* a block or model name "" */                         \
    X(ControlCharacterName, "name.control-character", false)   /* a control character (C0, delete or C1) */           \
    /* Model files */                                                                                                 \
    X(NoSuchFile, "file.not-found", false)                 /* the model file does not exist */                        \
    X(IsDirectory, "file.is-directory", false)             /* the model file is a directory */                        \
    X(Unreadable, "file.unreadable", false)                /* the model file cannot be opened or read */              \
    X(TooLarge, "file.too-large", false)                   /* larger than --max-model-size */                         \
    X(NotJson, "model.not-json", false)                    /* the text is not JSON: nothing after this is read */     \
    X(TooDeep, "model.too-deep", false)                    /* nested past the bound: nothing after this is read */    \
    X(DuplicateKey, "model.duplicate-key", false)          /* a key given twice in one object */                      \
    X(UnknownKey, "model.unknown-key", false)              /* a key the model does not know */                        \
    X(WrongKind, "model.wrong-kind", false)                /* a value of the wrong kind (a text for a number, ...) */ \
    X(NoBlocks, "model.no-blocks", false)                  /* no "blocks" list */                                     \
    X(EmptyBlocks, "model.empty-blocks", false)            /* a "blocks" list without a block */                      \
    X(BlockWithoutName, "model.block-without-name", false) /* a block without "name" */                               \
    X(DuplicateBlockName, "model.duplicate-block-name", false) /* two blocks of one name */                           \
    /* Anything else refused as input */                                                                              \
    X(InputRefused, "input.refused", false)                                                                           \
    X(RecordUnwritable, "option.record-unwritable", false) /* --rtw names a path this run cannot write */             \
    /* What went wrong once the input was good */                                                                     \
    X(BlockStopped, "block.stopped", false) /* a road stopped, or the module ended the sizes call (status 1) */       \
    X(ModuleUnloadable, "module.unloadable", false) /* cannot be loaded, or has no mexFunction (exit status 3) */     \
    X(OutputLost, "output.lost", false)             /* standard output or error could not be written */               \
    X(RecordWriteFailed, "output.record-file-failed", false) /* writing the --rtw record file failed */               \
    X(ProgramFailed, "program.failed", false)                /* blockhost could not go on (out of memory, say) */     \
    /* Warnings: values the module reads as whole 32-bit numbers */                                                   \
    X(ReadAsNotInteger, "value.not-integer", false)        /* a fraction, read truncated (3.9 as 3) */                \
    X(ReadAsOutOfInt32, "value.out-of-int32-range", false) /* beyond the int32 range or infinite, read saturated */   \
    X(ReadAsNan, "value.nan", false)                       /* NaN, read as 0 */

enum class DiagnosticCode {
#define BLOCKHOST_ENUMERATOR(code, name, usage) code,
    BLOCKHOST_DIAGNOSTIC_CODES(BLOCKHOST_ENUMERATOR)
#undef BLOCKHOST_ENUMERATOR
};

struct DiagnosticCodeInfo {
    DiagnosticCode code;
    const char* name;  // stable: "model.unknown-key"
    bool usage;        // the command line was not understood: the help hint follows the message
};

// Every code with its name, in the list's order.
inline constexpr DiagnosticCodeInfo DIAGNOSTIC_CODES[] = {
#define BLOCKHOST_CODE_INFO(code, name, usage) {DiagnosticCode::code, name, usage},
    BLOCKHOST_DIAGNOSTIC_CODES(BLOCKHOST_CODE_INFO)
#undef BLOCKHOST_CODE_INFO
};

// The code's stable name ("value.not-integer").
inline const char* codeName(DiagnosticCode code) {
    return DIAGNOSTIC_CODES[static_cast<size_t>(code)].name;  // the list's order is the enumerators'
}
// True for the codes after which a person is pointed at --help.
inline bool isUsageCode(DiagnosticCode code) {
    return DIAGNOSTIC_CODES[static_cast<size_t>(code)].usage;
}

struct Diagnostic {
    DiagnosticCode code = DiagnosticCode::InputRefused;
    std::string message{};     // what is wrong, for a person ("expected a number, got \"3\"")
    std::string file{};        // the model file as named, "<stdin>" for standard input; empty for the command line
    std::string entry{};       // where in the input: "blocks[2].txMode", or the option "--tx-mode"; may be empty
    size_t line = 0;           // line in the file, from 1; 0: unknown
    size_t column = 0;         // character in that line, from 1; 0: unknown
    bool fromWarning = false;  // an error only because --warnings-as-errors made it one
};

// "file:line:column: entry: message", leaving out what is not known, as
// compilers write their diagnostics.
std::string diagnosticText(const Diagnostic& diagnostic);

// Whether a comes before b in the order a person reads the input: the
// command line first, then the model file by line and column (one without
// a place before those with one).
bool readBefore(const Diagnostic& a, const Diagnostic& b);

// The most problems of each kind (errors, warnings) kept and shown; the rest
// are counted ("and 12 more errors").
constexpr size_t DIAGNOSTIC_BOUND = 100;

// Diagnostics in the order a person reads the input (readBefore), the
// command line's in the order its problems were found. Only the first
// DIAGNOSTIC_BOUND in that order are kept, so that a file with a mistake in
// each of a million blocks costs no more than one with a hundred; but a
// problem that stopped the reading is always kept, in the place of the last
// of the others.
class DiagnosticList {
public:
    void add(Diagnostic diagnostic);
    void append(const DiagnosticList& other);               // every kept diagnostic of other, and its count of the rest
    void countOmitted(size_t count) { omitted_ += count; }  // more found past the bound elsewhere

    const std::vector<Diagnostic>& items() const { return items_; }
    size_t omitted() const { return omitted_; }  // found past the bound and not kept
    bool empty() const { return items_.empty(); }

private:
    std::vector<Diagnostic> items_;  // at most DIAGNOSTIC_BOUND
    size_t omitted_ = 0;
};

// Bad input to blockhost itself: one problem. Caught in program.cpp and
// turned into EXIT_BAD_INPUT, never let out as a crash.
class InputError : public std::runtime_error {
public:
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
