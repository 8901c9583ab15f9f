// The text of a diagnostic and the order diagnostics are kept in.
#include "diagnostics.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace blockhost {

bool readBefore(const Diagnostic& a, const Diagnostic& b) {
    return std::make_tuple(!a.file.empty(), a.line, a.column) < std::make_tuple(!b.file.empty(), b.line, b.column);
}

std::string diagnosticText(const Diagnostic& diagnostic) {
    std::string text = diagnostic.file;
    if (!text.empty() && diagnostic.line != 0) {
        text += ":" + std::to_string(diagnostic.line);
        if (diagnostic.column != 0) text += ":" + std::to_string(diagnostic.column);
    }
    for (const std::string* part : {&diagnostic.entry, &diagnostic.message}) {
        if (part->empty()) continue;
        text += (text.empty() ? "" : ": ") + *part;
    }
    return text;
}

// Diagnostics mostly arrive in order, so the place is nearly always the end.
void DiagnosticList::add(Diagnostic diagnostic) {
    const auto at = std::find_if(items_.rbegin(), items_.rend(), [&](const Diagnostic& kept) {
                        return !readBefore(diagnostic, kept);
                    }).base();
    if (items_.size() == DIAGNOSTIC_BOUND) {
        ++omitted_;
        if (at == items_.end()) return;
        items_.pop_back();
    }
    items_.insert(at, std::move(diagnostic));
}

void DiagnosticList::append(const DiagnosticList& other) {
    for (const Diagnostic& diagnostic : other.items_) add(diagnostic);
    omitted_ += other.omitted_;
}

InputError::InputError(const std::string& text) : std::runtime_error(text) {
    diagnostic_.code = DiagnosticCode::InputRefused;
    diagnostic_.message = text;
}

InputError::InputError(Diagnostic diagnostic)
    : std::runtime_error(diagnosticText(diagnostic)), diagnostic_(std::move(diagnostic)) {}

InputErrors::InputErrors(DiagnosticList errors, DiagnosticList warnings)
    : InputError(errors.empty() ? Diagnostic{} : errors.items().front()),
      errors_(std::move(errors)),
      warnings_(std::move(warnings)) {}

}  // namespace blockhost
