// The run's problems on standard error, and the head and the tail of its
// JSON document.
#include "outcome.h"

#include <algorithm>
#include <vector>

#include "exit_status.h"
#include "value_text.h"

namespace blockhost {

namespace {

const char* const HELP_HINT = "Run 'blockhost --help' for the commands and their options.\n";
const char* const MSG_STDOUT_LOST = "cannot write to standard output; the report is lost";

// {"code", "message", and "file", "entry", "line", "column" where known,
// "fromWarning" for a warning that --warnings-as-errors made an error}.
void writeDiagnostic(JsonWriter& document, const Diagnostic& diagnostic) {
    document.beginObject();
    document.member("code", codeName(diagnostic.code));
    document.member("message", diagnostic.message);
    if (!diagnostic.file.empty()) document.member("file", diagnostic.file);
    if (!diagnostic.entry.empty()) document.member("entry", diagnostic.entry);
    // Zero stands for an unknown position, so the member is left out rather than written as 0.
    if (diagnostic.line != 0) document.member("line", diagnostic.line);
    if (diagnostic.column != 0) document.member("column", diagnostic.column);
    if (diagnostic.fromWarning) document.member("fromWarning", true);
    document.end();
}

// The omitted count is written even when it is 0, so a reader can tell a complete list from a
// shortened one.
void writeDiagnostics(JsonWriter& document, const JsonKey& key, const JsonKey& omittedKey, const DiagnosticList& list) {
    document.key(key).beginList();
    for (const Diagnostic& diagnostic : list.items()) writeDiagnostic(document, diagnostic);
    document.end();
    document.member(omittedKey, list.omitted());
}

}  // namespace

// One line each; a warning made an error says so, as a compiler does.
void Outcome::printDiagnostic(const Diagnostic& diagnostic, bool warning) {
    err_ << "blockhost: " << (warning ? "warning: " : "") << diagnosticText(diagnostic)
         << (diagnostic.fromWarning ? " [--warnings-as-errors]" : "") << '\n';
}

void Outcome::inputProblems(const DiagnosticList& errors, const DiagnosticList& warnings) {
    struct Line {
        const Diagnostic* diagnostic;
        bool warning;
    };
    std::vector<Line> lines;
    for (const Diagnostic& error : errors.items()) lines.push_back(Line{&error, false});
    for (const Diagnostic& warning : warnings.items()) lines.push_back(Line{&warning, true});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return readBefore(*a.diagnostic, *b.diagnostic); });
    bool usage = false;
    for (const Line& line : lines) {
        printDiagnostic(*line.diagnostic, line.warning);
        usage = usage || isUsageCode(line.diagnostic->code);
    }
    if (errors.omitted() > 0) err_ << "blockhost: and " << countText(errors.omitted(), "more error") << '\n';
    if (warnings.omitted() > 0) err_ << "blockhost: and " << countText(warnings.omitted(), "more warning") << '\n';
    // The hint, the last line of all (after the count), names the command's
    // own help when the command is known.
    if (usage) {
        helpHint_ = command_ ? "Run 'blockhost " + std::string(commandName(*command_)) + " --help' for its options.\n"
                             : HELP_HINT;
    }
    errors_.append(errors);
    warnings_.append(warnings);
}

void Outcome::error(Diagnostic diagnostic) {
    printDiagnostic(diagnostic, false);
    // Lost output, the record file's among it.
    outputLost_ = outputLost_ || diagnostic.code == DiagnosticCode::OutputLost ||
                  diagnostic.code == DiagnosticCode::RecordWriteFailed;
    errors_.add(std::move(diagnostic));
}

void Outcome::moreStopped(size_t omitted) {
    if (omitted > 0) err_ << "blockhost: and " << countText(omitted, "more block") << " stopped\n";
    errors_.countOmitted(omitted);
}

void Outcome::note(const std::string& text) {
    err_ << "blockhost: " << text << '\n';
}

void Outcome::tellOutputLost() {
    if (toldOutputLost_ || !out_.lost()) return;
    toldOutputLost_ = true;
    outputLost_ = true;
    if (!outputIsRecord_) error(Diagnostic{.code = DiagnosticCode::OutputLost, .message = MSG_STDOUT_LOST});
}

// "13 errors, 3 warnings; no block ran": after two problems or more, which
// it sums up; one line needs no count.
void Outcome::printCount() {
    const size_t errors = errors_.items().size() + errors_.omitted();
    const size_t warnings = warnings_.items().size() + warnings_.omitted();
    if (errors + warnings < 2) return;
    err_ << "blockhost: ";
    if (errors > 0) err_ << countText(errors, "error") << (warnings > 0 ? ", " : "");
    if (warnings > 0) err_ << countText(warnings, "warning");
    err_ << "; " << end_ << '\n';
}

JsonWriter* Outcome::document() {
    if (!json_) return nullptr;
    // The head is written on first use and never again; values set later do not reach it.
    if (!document_) writeHead();
    return &*document_;
}

// The members every document starts with, known before the command runs:
// first the shape's version (blockhost-output.schema.json's schemaVersion,
// raised whenever a member goes or changes its meaning), and with --quiet
// that the roads are left out.
void Outcome::writeHead() {
    document_.emplace(out_, compact_);
    JsonWriter& document = *document_;
    document.member("schemaVersion", 2);
    document.member("command", command_ ? std::optional(commandName(*command_)) : std::nullopt);
    if (quiet_) document.member("quiet", true);
    if (command_ == Command::Model) {
        document.member("modelFile", modelFile_);
        document.member("model", modelName_);
    }
    document.member("moduleFile", moduleFile_);
    writeDiagnostics(document, "warnings", "warningsOmitted", warnings_);
}

int Outcome::finish(int status) {
    // The document is written only once the count is told, so that its end
    // comes after the last of standard error; its own loss is told after it.
    if (!json_) out_.flush();
    tellOutputLost();
    printCount();
    err_ << helpHint_;
    if (json_) {
        JsonWriter& document = *this->document();
        // Lost standard error is known only once it is handed over; the
        // document is the one place left to say so.
        err_.flush();
        if (err_.lost()) {
            errors_.add(Diagnostic{.code = DiagnosticCode::OutputLost,
                                   .message = "cannot write to standard error; its messages are lost"});
            outputLost_ = true;
        }
        if (outputLost_) status = EXIT_OUTPUT_LOST;
        document.closeOpenLevels();
        writeDiagnostics(document, "errors", "errorsOmitted", errors_);
        document.member("exitStatus", status);
        document.end();
        out_.flush();
        tellOutputLost();
    }
    err_.flush();
    return outputLost_ || err_.lost() ? EXIT_OUTPUT_LOST : status;
}

}  // namespace blockhost
