// The commands put the road, the reporters and the record file together.
// Every input is checked before the first call into the module: a record
// file that cannot be written ends the command before any block runs.
#include "commands.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "exit_status.h"
#include "model_file.h"
#include "record_file.h"
#include "report.h"
#include "road.h"
#include "text_spool.h"

namespace blockhost {

namespace {

// Where the record goes as the road makes it, block by block: the --rtw
// file, and with --json a spool that keeps it for the document's "record"
// member, which comes after the blocks; each block's entry as structure
// goes with its code-generation step (ModelHost::keepRecordStructure).
// Nothing else holds it.
class RecordOutputs {
public:
    // file: the --rtw file, opened before the road runs (so that a path
    // that cannot be written is bad input and not a surprise after the work
    // is done); null for none. forDocument: the document has a "record".
    RecordOutputs(ModelHost& host, RecordFile* file, bool forDocument) : host_(host), file_(file) {
        if (forDocument) {
            spool_.emplace();
            host_.keepRecordStructure();
        }
    }

    // What the host wrote since the last take.
    void take() {
        host_.drainRecord([this](std::string_view chunk) {
            if (chunk.empty()) return;
            if (file_) file_->write(chunk);
            if (spool_) spool_->append(chunk);
        });
    }
    // The record file in place, once the whole record is in it. A write
    // that failed is the outcome's error: the report goes on to its end.
    bool commit(Outcome& outcome) {
        if (!file_) return false;
        try {
            file_->commit();
            return true;
        } catch (const OutputError& error) {
            Diagnostic failed;
            failed.code = error.code();
            failed.message = error.what();
            outcome.error(std::move(failed));
            return false;
        }
    }

    // The document's "record": the whole record, as the file holds it.
    void writeMember(JsonWriter& document) {
        document.key("record").beginText();
        spool_->replay([&document](std::string_view piece) { document.textPiece(piece); });
        document.endText();
    }

private:
    ModelHost& host_;
    RecordFile* file_;
    std::optional<TextSpool> spool_;
};

std::string moduleFileName(const simhost::LoadedModule& module) {
    return std::filesystem::path(module.path()).filename().string();
}

}  // namespace

int runSizesCommand(const simhost::LoadedModule& module, const Options& options, Outcome& outcome, Output& out) {
    const SizesAnswer answer = querySizes(module, options.sizesParams, options.nlhs, options.flag);
    const SizesCall call{options.flag, options.nlhs, &options.sizesParamTexts};
    if (JsonWriter* document = outcome.document()) {
        writeSizesDocument(*document, call, answer);
    } else {
        out << "blockhost: module " << moduleFileName(module) << '\n';
        printSizes(out, call, answer);
    }
    return answer.endedWithMessage ? EXIT_BLOCK_ERROR : EXIT_ROAD_COMPLETE;
}

// The road of one block. With --quiet only each step that ended in an
// error and the block's outcome are printed; with --json --quiet the
// document holds the summary alone.
int runRoadCommand(const simhost::LoadedModule& module, const Options& options, RecordFile* recordFile,
                   Outcome& outcome, Output& out) {
    ModelHost host(module);
    JsonWriter* document = outcome.document();
    RecordOutputs record(host, recordFile, document != nullptr && !options.quiet);
    std::optional<TextReporter> text;
    std::optional<JsonReporter> json;
    RoadObserver* reporter = nullptr;
    if (document == nullptr) {
        reporter = &text.emplace(out, options.quiet);
        if (!options.quiet) out << "blockhost: module " << moduleFileName(module) << '\n';
    } else if (!options.quiet) {
        reporter = &json.emplace(*document, false);
    }
    SummaryKeeper summary(reporter);
    const bool complete = host.runBlock(options.block, summary);
    record.take();
    const bool written = record.commit(outcome);
    if (document != nullptr) {
        if (!options.quiet) record.writeMember(*document);
        writeSummary(*document, summary.summary());
    } else {
        if (options.quiet) {
            const RoadSummary& road = summary.summary();
            writeBlockOutcome(out, options.block,
                              road.stopped.empty() ? std::nullopt : std::optional<StepKind>(road.stopped[0].step));
        }
        if (written && !options.quiet) out << "code-generation record written to " << options.rtwFile << '\n';
    }
    return complete ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
}

// A block that stops on an error does not stop the model: the host goes on
// with the next block, as it reports every block's errors of one update.
//
// The report and the record go out block by block, so that what the command
// holds while the model runs is the model's settings and the running block.
// Output that cannot be written is lost output; the road and the record go
// on, but no more of the report is written.
int runModelCommand(const simhost::LoadedModule& module, const Options& options, const Model& model,
                    RecordFile* recordFile, Outcome& outcome, Output& out) {
    ModelHost host(module);
    JsonWriter* document = outcome.document();
    RecordOutputs record(host, recordFile, document != nullptr && !options.quiet);
    std::optional<TextReporter> text;
    std::optional<JsonReporter> json;
    RoadObserver* reporter = nullptr;
    if (document == nullptr) {
        reporter = &text.emplace(out, options.quiet);
        if (!options.quiet) {
            out << "blockhost: module " << moduleFileName(module) << '\n';
            out << "model \"" << model.name << "\" from " << options.modelFile << ": " << model.blocks.size()
                << " block" << (model.blocks.size() == 1 ? "" : "s")
                << " sharing one data-type registry and one code-generation record\n";
        }
    } else if (!options.quiet) {
        document->key("blocks").beginList();
        reporter = &json.emplace(*document, true);
    }
    SummaryKeeper summary(reporter);
    host.beginModelRecord(model.name);
    record.take();
    for (const BlockSettings& settings : model.blocks) {
        host.runBlock(settings, summary);
        record.take();
    }
    host.endModelRecord();
    record.take();
    const bool written = record.commit(outcome);
    const RoadSummary& road = summary.summary();
    if (document != nullptr) {
        if (!options.quiet) {
            document->end();  // the blocks
            record.writeMember(*document);
        }
        writeSummary(*document, road);
    } else {
        printModelSummary(out, model.name, road);
        if (written && !options.quiet) out << "code-generation record written to " << options.rtwFile << '\n';
    }
    return road.complete == road.blocks ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
}

}  // namespace blockhost
