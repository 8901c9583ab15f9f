// The commands put the road, the reporters and the record file together.
#include "commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "exit_status.h"
#include "model_file.h"
#include "record_file.h"
#include "report.h"
#include "road.h"
#include "value_text.h"

namespace blockhost {

namespace {

std::string moduleFileName(const simhost::LoadedModule& module) {
    return std::filesystem::path(module.path()).filename().string();
}

// How a road command reports, set up once from the options: text, or with
// --json the document's members (each block's record entry as structure
// with its code-generation step), or with --json --quiet the summary alone.
// The record file, when --rtw names one, takes the record as the road makes
// it, block by block; nothing else holds it.
class RoadReport {
public:
    // file: the --rtw file, opened before the road runs; null for none.
    // blocksList: each block's road is an entry of the document's "blocks".
    // The text opens with the module's name.
    RoadReport(const simhost::LoadedModule& module, const Options& options, RecordFile* file, Outcome& outcome,
               Output& out, bool blocksList)
        : host_(module),
          options_(options),
          file_(file),
          outcome_(outcome),
          out_(out),
          document_(outcome.document()),
          blocksList_(blocksList),
          reporter_(setUpReporter()) {
        if (Output* text = textOut()) {
            *text << "blockhost: module " << moduleFileName(module) << '\n';
        } else {
            // Only the text report shows a block's entry as text: else the
            // record goes out as it grows, a long list's line included.
            host_.streamRecord([this](std::string_view chunk) { writeRecord(chunk); });
        }
    }
    ModelHost& host() { return host_; }
    const RoadSummary& summary() const { return summary_.summary(); }
    // One block's road, reported, its record taken.
    void run(BlockSettings settings) {
        host_.runBlock(std::move(settings), summary_);
        takeRecord();
    }
    // Text, not quiet: lines after the module's name.
    Output* textOut() { return document_ == nullptr && !options_.quiet ? &out_ : nullptr; }

    // What the host wrote to the record since the last take.
    void takeRecord() {
        host_.drainRecord([this](std::string_view chunk) { writeRecord(chunk); });
    }

    // After the road: each stopped block named on standard error, the
    // record put in its target when every block completed (a write that
    // failed is the outcome's error: the report goes on to its end), and
    // only then the report's end, which can say what became of the record:
    // the document's summary, or the text's lines after the road (writeEnd)
    // and the line that names the record's target. Answers the exit status.
    template <typename WriteEnd>
    int finish(WriteEnd&& writeEnd) {
        const RoadSummary& road = summary();
        for (const RoadSummary::Stop& stop : road.stopped) {
            outcome_.error(Diagnostic{.code = DiagnosticCode::BlockStopped, .message = stopText(stop)});
        }
        outcome_.moreStopped(road.stoppedOmitted);
        outcome_.setEnd(blocksList_
                            ? std::to_string(road.complete) + " of " + countText(road.blocks, "block") + " complete"
                        : road.complete == road.blocks ? "the road completed"
                                                       : "the block stopped");
        const bool written = settleRecord(road);
        if (document_ != nullptr) {
            if (blocksList_ && !options_.quiet) document_->end();
            writeSummary(*document_, road);
        } else {
            writeEnd(out_);
            if (written && !options_.quiet) {
                out_ << "code-generation record written to " << printableText(file_->targetName()) << '\n';
            }
        }
        return road.complete == road.blocks ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
    }

private:
    void writeRecord(std::string_view chunk) {
        if (file_ && !chunk.empty()) file_->write(chunk);
    }
    RoadObserver* setUpReporter() {
        if (document_ == nullptr) return &text_.emplace(out_, options_.quiet);
        if (options_.quiet) return nullptr;
        host_.keepRecordStructure();
        if (blocksList_) document_->key("blocks").beginList();
        return &json_.emplace(*document_, blocksList_);
    }
    // A stopped road leaves the target as it was: a code generator must not
    // take the blocks that completed for the model.
    bool settleRecord(const RoadSummary& road) {
        if (!file_) return false;
        if (road.complete != road.blocks) {
            file_->abandon();
            const std::string target = printableText(file_->targetName());
            const size_t stopped = road.blocks - road.complete;
            outcome_.note("--rtw: " +
                          (file_->way() == RecordWay::Replace || file_->way() == RecordWay::InPlace
                               ? "the record file " + target + " is left as it was"
                               : "nothing is written to " + target) +
                          ", since " +
                          (blocksList_ ? std::to_string(stopped) + " of " + countText(road.blocks, "block") + " stopped"
                                       : std::string("the block stopped")) +
                          "; the record is written only when every block completes");
            return false;
        }
        try {
            file_->commit();
            return true;
        } catch (const OutputError& error) {
            outcome_.error(Diagnostic{.code = error.code(), .message = error.what()});
            return false;
        }
    }

    ModelHost host_;
    const Options& options_;
    RecordFile* file_;
    Outcome& outcome_;
    Output& out_;
    JsonWriter* document_;
    bool blocksList_;
    std::optional<TextReporter> text_;
    std::optional<JsonReporter> json_;
    RoadObserver* reporter_;  // text_, json_ or none
    SummaryKeeper summary_{reporter_};
};

}  // namespace

int runSizesCommand(const simhost::LoadedModule& module, const Options& options, Outcome& outcome, Output& out) {
    const SizesAnswer answer = querySizes(module, options.sizesParams, options.nlhs, options.flag);
    outcome.setEnd(answer.endedWithMessage ? "the module ended the sizes call" : "the sizes call returned");
    const SizesCall call{options.flag, options.nlhs, &options.sizesParamTexts};
    if (JsonWriter* document = outcome.document()) {
        writeSizesDocument(*document, call, answer);
    } else {
        out << "blockhost: module " << moduleFileName(module) << '\n';
        printSizes(out, call, answer);
    }
    if (answer.endedWithMessage) {
        outcome.error(Diagnostic{.code = DiagnosticCode::BlockStopped,
                                 .message = "the module ended the sizes call: " + printableText(answer.message)});
    }
    return answer.endedWithMessage ? EXIT_BLOCK_ERROR : EXIT_ROAD_COMPLETE;
}

// The road of one block; with --quiet the text shows only each step that
// ended in an error, and the block's outcome.
int runRoadCommand(const simhost::LoadedModule& module, const Options& options, RecordFile* recordFile,
                   Outcome& outcome, Output& out) {
    RoadReport report(module, options, recordFile, outcome, out, false);
    report.run(options.block);
    return report.finish([&](Output& text) {
        if (!options.quiet) return;
        const RoadSummary& road = report.summary();
        writeBlockOutcome(text, options.block,
                          road.stopped.empty() ? std::nullopt : std::optional<StepKind>(road.stopped[0].step));
    });
}

// A block that stops on an error does not stop the model: the host goes on
// with the next block, as it reports every block's errors of one update.
//
// The report and the record go out block by block, so that what the command
// holds while the model runs is the model's settings and the running block.
// Output that cannot be written is lost output; the road and the record go
// on, but no more of the report is written.
int runModelCommand(const simhost::LoadedModule& module, const Options& options, Model& model, RecordFile* recordFile,
                    Outcome& outcome, Output& out) {
    RoadReport report(module, options, recordFile, outcome, out, true);
    if (Output* text = report.textOut()) {
        *text << "model \"" << model.name << "\" from " << options.modelFile << ": "
              << countText(model.blocks.size(), "block")
              << " sharing one data-type registry and one code-generation record\n";
    }
    report.host().beginModelRecord(model.name);
    report.takeRecord();
    for (BlockSettings& settings : model.blocks) report.run(std::move(settings));
    report.host().endModelRecord();
    report.takeRecord();
    return report.finish([&](Output& text) { printModelSummary(text, model.name, report.summary()); });
}

}  // namespace blockhost
