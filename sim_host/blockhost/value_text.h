// The reading of value texts that options, sizes parameters and model files
// share, so that every way in reads and refuses values alike, and the
// checking and quoting of the names and texts a message shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "sim_host/mx_array.h"

namespace blockhost {

// --- Numbers ---------------------------------------------------------------------

// The one reading of a number's text, for the command line and model files
// alike: the nearest double. A text beyond the range of a double (1e309) is
// OutOfRange; one too small for a double reads as the nearest, 0 or a
// subnormal (1e-400 is 0). from_chars's own syntax: a decimal number with an
// optional sign '-', "inf", "infinity" and "nan" in any case; model files
// give it only what JSON writes as a number.
enum class NumberReading { Number, NotANumber, OutOfRange };
NumberReading readNumberText(std::string_view text, double& value);

// `what` names the value in the message ("--tx-mode", "parameter 2").

// A decimal number ("3", "+3", "-0.5", "1e-3", "inf", "nan"); surrounding
// blanks allowed. Throws InputError.
double parseNumber(std::string_view text, const std::string& what);
// A vector of numbers, in the forms a dialog parameter takes (below): a
// number, a comma list, or bracketed with comma or blank separators; an
// empty (or all-blank) text and "[]" are an empty list.
std::vector<double> parseNumberList(std::string_view text, const std::string& what);
// A whole number in the signed 32-bit range.
int32_t parseInt32(std::string_view text, const std::string& what);

// A dialog parameter as a person writes it at the host's command line: a
// number ("3"), a comma list ("0.01,0.005") or a bracketed vector with comma
// or blank separators ("[0 1 2]", "[0,1,2]", "[]"). Always a double array:
// a 1-by-1 for a number, a 1-by-n row otherwise, 0-by-0 for "[]".
simhost::ArrayPtr parseParameterArray(std::string_view text, const std::string& what);

// --- Names and quoted text ---------------------------------------------------------

// Why a text cannot name a model or a block record, or nothing when it can:
// empty, or holding a control character (C0, delete, or C1 as UTF-8 writes
// it). The record quotes the name inside its own structure and a terminal
// shows it. A name from a file's or the command line's bytes need not be
// UTF-8; the JSON document shows such bytes replaced.
std::optional<Diagnostic> nameProblem(std::string_view name);

// The one rule by which a message shows text from its input, a value or a
// path: each control character, C1 controls too, escaped as JSON writes it
// (\n, \t, \u001b, \u009b), so that a message stays one line and sends a
// terminal nothing but text; and a long text cut after its first `limit`
// bytes (at a character's start) with "..." after it, so that a megabyte of
// input makes no megabyte line. Everything else stays as it is.
constexpr size_t SHOWN_TEXT_LENGTH = 40;    // the longest value a message quotes, as numbers are cut
constexpr size_t SHOWN_PATH_LENGTH = 4096;  // the longest path it shows: as long as a path the system opens
std::string printableText(std::string_view text, size_t limit = std::string_view::npos);

// A value as a message quotes it: printableText cut at SHOWN_TEXT_LENGTH, in
// single quotes, a quote inside written \' ("'x'", "'it\'s'").
std::string quotedForMessage(std::string_view text);

// A path as a message names it, unquoted as compilers name files:
// printableText cut at SHOWN_PATH_LENGTH.
std::string printablePath(std::string_view path);

// A count and what it counts: "1 block", "3 blocks", "2 more errors".
std::string countText(size_t count, std::string_view kind);

// Throws InputError with the code, entry `what` and message.
[[noreturn]] void refuseValue(DiagnosticCode code, const std::string& what, const std::string& message);

}  // namespace blockhost
