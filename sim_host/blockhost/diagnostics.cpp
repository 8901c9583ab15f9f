// The table of diagnostic codes and the order diagnostics are kept in.
#include "diagnostics.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

namespace blockhost {

// Gives each diagnostic code its stable name, builds the one-line text of a diagnostic, and keeps
// diagnostics sorted and bounded. Name and usage lookups search this table by code, so the order
// of its rows has no effect. A problem travels as a Diagnostic, either inside an InputError or
// through DiagnosticList::add, which finds its place by orderKey. Lists that are joined go through
// the same add, so order and bound hold there too.
const DiagnosticCodeInfo DIAGNOSTIC_CODES[] = {
    {DiagnosticCode::Usage, "usage.command-line", true},
    {DiagnosticCode::UnknownCommand, "usage.unknown-command", true},
    {DiagnosticCode::EmptyPath, "option.empty-path", false},
    {DiagnosticCode::RecordIsInput, "option.record-is-input", false},
    {DiagnosticCode::NegativeCount, "option.negative-count", false},
    {DiagnosticCode::CountTooLarge, "option.count-too-large", false},
    {DiagnosticCode::BadSize, "option.bad-size", false},
    {DiagnosticCode::UnknownSizesOption, "option.unknown-sizes-option", false},
    {DiagnosticCode::NotANumber, "value.not-a-number", false},
    {DiagnosticCode::OutOfDoubleRange, "value.out-of-double-range", false},
    {DiagnosticCode::NotInt32, "value.not-int32", false},
    {DiagnosticCode::NoClosingBracket, "value.no-closing-bracket", false},
    {DiagnosticCode::EmptyValue, "value.empty", false},
    {DiagnosticCode::UnknownInputSource, "value.unknown-input-source", false},
    {DiagnosticCode::EmptyName, "name.empty", false},
    {DiagnosticCode::ControlCharacterName, "name.control-character", false},
    {DiagnosticCode::NoSuchFile, "file.not-found", false},
    {DiagnosticCode::IsDirectory, "file.is-directory", false},
    {DiagnosticCode::Unreadable, "file.unreadable", false},
    {DiagnosticCode::TooLarge, "file.too-large", false},
    {DiagnosticCode::NotJson, "model.not-json", false},
    {DiagnosticCode::TooDeep, "model.too-deep", false},
    {DiagnosticCode::DuplicateKey, "model.duplicate-key", false},
    {DiagnosticCode::UnknownKey, "model.unknown-key", false},
    {DiagnosticCode::WrongKind, "model.wrong-kind", false},
    {DiagnosticCode::NoBlocks, "model.no-blocks", false},
    {DiagnosticCode::EmptyBlocks, "model.empty-blocks", false},
    {DiagnosticCode::BlockWithoutName, "model.block-without-name", false},
    {DiagnosticCode::DuplicateBlockName, "model.duplicate-block-name", false},
    {DiagnosticCode::InputRefused, "input.refused", false},
    {DiagnosticCode::RecordUnwritable, "option.record-unwritable", false},
    {DiagnosticCode::ModuleUnloadable, "module.unloadable", false},
    {DiagnosticCode::OutputLost, "output.lost", false},
    {DiagnosticCode::RecordWriteFailed, "output.record-file-failed", false},
    {DiagnosticCode::ProgramFailed, "program.failed", false},
    {DiagnosticCode::ReadAsNotInteger, "value.not-integer", false},
    {DiagnosticCode::ReadAsOutOfInt32, "value.out-of-int32-range", false},
    {DiagnosticCode::ReadAsNan, "value.nan", false},
};
// The header declares the array without a bound, so its length can only be taken here, where the
// initializer is visible.
const size_t DIAGNOSTIC_CODE_COUNT = std::size(DIAGNOSTIC_CODES);

namespace {

// Returns a pointer into the static table, or null for a code without a row; both callers handle
// null.
const DiagnosticCodeInfo* infoOf(DiagnosticCode code) {
    for (const DiagnosticCodeInfo& info : DIAGNOSTIC_CODES) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

// The command line comes before any file; within a file a diagnostic
// without a place comes first.
auto orderKey(const Diagnostic& diagnostic) {
    // False sorts before true, so an empty file name comes first; an unknown line or column is 0
    // and precedes known ones.
    return std::make_tuple(!diagnostic.file.empty(), diagnostic.line, diagnostic.column);
}

}  // namespace

const char* codeName(DiagnosticCode code) {
    const DiagnosticCodeInfo* info = infoOf(code);
    return info != nullptr ? info->name : "input.refused";
}

bool isUsageCode(DiagnosticCode code) {
    const DiagnosticCodeInfo* info = infoOf(code);
    return info != nullptr && info->usage;
}

std::string diagnosticText(const Diagnostic& diagnostic) {
    std::string text = diagnostic.file;
    if (!text.empty() && diagnostic.line != 0) {
        text += ":" + std::to_string(diagnostic.line);
        if (diagnostic.column != 0) text += ":" + std::to_string(diagnostic.column);
    }
    for (const std::string* part : {&diagnostic.entry, &diagnostic.message}) {
        if (part->empty()) continue;
        // The separator is left out while the text is empty, so a message without file or entry
        // stands alone.
        text += (text.empty() ? "" : ": ") + *part;
    }
    return text;
}

// Diagnostics mostly arrive in order, so the place is nearly always the end.
void DiagnosticList::add(Diagnostic diagnostic) {
    const auto key = orderKey(diagnostic);
    const auto at = std::find_if(items_.rbegin(), items_.rend(), [&](const Diagnostic& kept) {
                        return !(key < orderKey(kept));
                    }).base();
    // At the bound one diagnostic is lost either way, hence the count first: the new one if it
    // sorts last, otherwise the current last.
    if (items_.size() == DIAGNOSTIC_BOUND) {
        ++omitted_;
        if (at == items_.end()) return;
        items_.pop_back();
    }
    items_.insert(at, std::move(diagnostic));
}

void DiagnosticList::append(const DiagnosticList& other) {
    for (const Diagnostic& diagnostic : other.items_) add(diagnostic);
    // Added to what add counted itself: 60 kept here plus 60 kept and 5 omitted there gives 100
    // kept and 25 omitted.
    omitted_ += other.omitted_;
}

InputError::InputError(const std::string& text) : std::runtime_error(text) {
    diagnostic_.code = DiagnosticCode::InputRefused;
    diagnostic_.message = text;
}

// The base is initialized before the member, so the text is built before the diagnostic is moved
// from. what() therefore carries place and entry, while diagnostic().message is the bare message.
InputError::InputError(Diagnostic diagnostic)
    : std::runtime_error(diagnosticText(diagnostic)), diagnostic_(std::move(diagnostic)) {}

// The first error in reading order stands for the whole set when caught as an InputError. It is
// copied before errors is moved; an empty list gives a default Diagnostic, as front() needs an
// element.
InputErrors::InputErrors(DiagnosticList errors, DiagnosticList warnings)
    : InputError(errors.empty() ? Diagnostic{} : errors.items().front()),
      errors_(std::move(errors)),
      warnings_(std::move(warnings)) {}

}  // namespace blockhost
