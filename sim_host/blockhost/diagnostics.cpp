// The text of a diagnostic and the order diagnostics are kept in.
#include "diagnostics.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "value_text.h"

namespace blockhost {

bool readBefore(const Diagnostic& a, const Diagnostic& b) {
    return std::make_tuple(!a.file.empty(), a.line, a.column) < std::make_tuple(!b.file.empty(), b.line, b.column);
}

std::string diagnosticText(const Diagnostic& diagnostic) {
    std::string text = printablePath(diagnostic.file);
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

namespace {

// Whether the problem stopped the reading: the text is not JSON, nested too
// deep, too large or unreadable. Nothing after it was read, so it is the one
// problem a person must see, however many came before.
bool stopsReading(DiagnosticCode code) {
    return code == DiagnosticCode::NotJson || code == DiagnosticCode::TooDeep || code == DiagnosticCode::TooLarge ||
           code == DiagnosticCode::Unreadable;
}

}  // namespace

// Diagnostics mostly arrive in order, so the place is nearly always the end.
// Past the bound, a diagnostic that comes before the last one kept that is
// no stop takes its place, and a stop always does; the one left out is
// counted.
void DiagnosticList::add(Diagnostic diagnostic) {
    const bool stop = stopsReading(diagnostic.code);
    const size_t at = static_cast<size_t>(
        std::find_if(items_.rbegin(), items_.rend(),
                     [&](const Diagnostic& kept) { return !readBefore(diagnostic, kept); })
            .base() -
        items_.begin());
    if (items_.size() == DIAGNOSTIC_BOUND) {
        ++omitted_;
        size_t last = items_.size();  // the last one kept that is no stop
        while (last > 0 && stopsReading(items_[last - 1].code)) --last;
        if (last == 0 || (!stop && at >= last)) return;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(last - 1));
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at < last ? at : at - 1), std::move(diagnostic));
        return;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(diagnostic));
}

void DiagnosticList::append(const DiagnosticList& other) {
    for (const Diagnostic& diagnostic : other.items_) add(diagnostic);
    // Added to what add counted itself: 60 kept here plus 60 kept and 5 omitted there gives 100
    // kept and 25 omitted.
    omitted_ += other.omitted_;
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
