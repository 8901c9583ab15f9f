// How a run of blockhost ends, whatever it ends with: the problems of its
// input, an error found later (a module that cannot be loaded, a record file
// that cannot be written, output that was lost) and its exit status.
//
// Each problem goes to standard error as soon as it is known, as a line of
// text, with --json too: a person who sends the document to a file still
// sees on the terminal what went wrong, and a script that logs standard
// error keeps its log. With --json the run's output is one JSON document on
// standard output for every outcome (blockhost-output.schema.json): its
// head (the command, the files, the warnings), the command's own members,
// then the errors and the exit status. A run that had two problems or more
// ends its standard error with their count and what became of the road
// ("13 errors, 3 warnings; no block ran").
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "diagnostics.h"
#include "json_writer.h"
#include "model_file.h"
#include "options.h"
#include "output.h"

namespace blockhost {

class Outcome {
public:
    // json: whether the run prints a document; compact: on one line.
    Outcome(Output& out, Output& err, bool json, bool compact) : out_(out), err_(err), json_(json), compact_(compact) {}
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;

    // What the document's head names; each is null there until set.
    void setCommand(Command command) { command_ = command; }
    void setModel(const std::string& file, const Model* model) {
        modelFile_ = file;
        if (model != nullptr) modelName_ = model->name;
    }
    void setModuleFile(const std::string& absolutePath) { moduleFile_ = absolutePath; }
    // --quiet: the document says that it holds no roads.
    void setQuiet(bool quiet) { quiet_ = quiet; }

    // Every problem of the input, found before anything runs: printed now,
    // errors and warnings in the order of the input.
    void inputProblems(const DiagnosticList& errors, const DiagnosticList& warnings);
    // An error found later, printed now.
    void error(Diagnostic diagnostic);
    // How many more blocks stopped (exit status 1) past the bound of those
    // told as errors, printed now.
    void moreStopped(size_t omitted);
    // A line on standard error that is no error ("the record file is left as
    // it was").
    void note(const std::string& text);
    // What became of the road, for the closing count: "2 of 4 blocks
    // complete"; "no block ran" until it is set.
    void setEnd(std::string text) { end_ = std::move(text); }
    // Standard output holds the record alone (the report went to standard
    // error): its loss is the record's, which that error tells.
    void setOutputIsRecord() { outputIsRecord_ = true; }

    // The document, its head written, for the command to write its own
    // members into; null without --json.
    JsonWriter* document();

    // Ends the run: its exit status is status, or EXIT_OUTPUT_LOST when an
    // error says output was lost, or a stream refused what it was handed: a
    // script must not take what it got for the whole story. Without --json
    // standard output is handed over first, so that its loss is among the
    // problems; then the closing count. With --json, standard error is
    // flushed next (a stream that refuses it is lost output, and the
    // document says so), then the document gets the errors and the exit
    // status, and ends; members left open by a command that stopped halfway
    // are closed first. Standard error is handed over last.
    int finish(int status);

private:
    void writeHead();
    void printDiagnostic(const Diagnostic& diagnostic, bool warning);
    void tellOutputLost();
    void printCount();

    Output& out_;
    Output& err_;
    bool json_;
    bool compact_;
    bool quiet_ = false;
    std::optional<Command> command_;
    std::optional<std::string> modelFile_;
    std::optional<std::string> modelName_;
    std::optional<std::string> moduleFile_;
    DiagnosticList errors_;
    DiagnosticList warnings_;
    std::string helpHint_;  // the line that points a usage mistake at the help; empty when none
    bool outputLost_ = false;
    bool toldOutputLost_ = false;
    bool outputIsRecord_ = false;
    std::string end_ = "no block ran";  // what became of the road, for the closing count
    std::optional<JsonWriter> document_;
};

}  // namespace blockhost
