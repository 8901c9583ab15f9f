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
// member, which comes after the blocks. Nothing else holds it.
class RecordOutputs {
public:
    // file: the --rtw file, opened before the road runs (so that a path
    // that cannot be written is bad input and not a surprise after the work
    // is done); null for none.
    RecordOutputs(RecordFile* file, bool forDocument) : file_(file) {
        if (forDocument) spool_.emplace();
    }

    // What the host wrote since the last take.
    void take(ModelHost& host) {
        host.drainRecord([this](std::string_view chunk) {
            if (chunk.empty()) return;
            if (file_) file_->write(chunk);
            if (spool_) spool_->append(chunk);
        });
    }
    // The record file in place, once the whole record is in it.
    void commit() {
        if (file_) file_->commit();
    }
    bool hasFile() const { return file_ != nullptr; }

    // The document's "record": the whole record, as the file holds it.
    void writeMember(JsonWriter& document) {
        document.key("record").beginText();
        spool_->replay([&document](std::string_view piece) { document.textPiece(piece); });
        document.endText();
    }

private:
    RecordFile* file_;
    std::optional<TextSpool> spool_;
};

std::string moduleFileName(const simhost::LoadedModule& module) {
    return std::filesystem::path(module.path()).filename().string();
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace

int runSizesCommand(const simhost::LoadedModule& module, const Options& options, Output& out) {
    const SizesAnswer answer = querySizes(module, options.sizesParams, options.nlhs, options.flag);
    const int status = answer.endedWithMessage ? EXIT_BLOCK_ERROR : EXIT_ROAD_COMPLETE;
    if (options.json) {
        JsonWriter document(out);
        writeSizesDocument(document, options.sizesParamTexts, answer);
        document.member("moduleFile", absolutePath(module.path()));
        document.member("exitStatus", status);
        document.end();
    } else {
        out << "blockhost: module " << moduleFileName(module) << '\n';
        printSizes(out, options.sizesParamTexts, answer);
    }
    return status;
}

int runRoadCommand(const simhost::LoadedModule& module, const Options& options, RecordFile* recordFile, Output& out) {
    RecordOutputs record(recordFile, options.json);
    ModelHost host(module);
    if (options.json) {
        JsonWriter document(out);
        document.member("command", "run");
        document.member("moduleFile", absolutePath(module.path()));
        JsonReporter reporter(document, false);
        const int status = host.runBlock(options.block, reporter) ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
        record.take(host);
        record.commit();
        record.writeMember(document);
        document.member("exitStatus", status);
        document.end();
        return document.lost() ? EXIT_OUTPUT_LOST : status;
    }
    out << "blockhost: module " << moduleFileName(module) << '\n';
    TextReporter reporter(out);
    const bool complete = host.runBlock(options.block, reporter);
    record.take(host);
    record.commit();
    if (record.hasFile()) out << "code-generation record written to " << options.rtwFile << '\n';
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
                    RecordFile* recordFile, Output& out) {
    RecordOutputs record(recordFile, options.json);
    ModelHost host(module);
    host.beginModelRecord(model.name);
    record.take(host);

    size_t completeBlocks = 0;
    const auto runBlocks = [&](RoadObserver& reporter) {
        for (const BlockSettings& settings : model.blocks) {
            if (host.runBlock(settings, reporter)) ++completeBlocks;
            record.take(host);
        }
        host.endModelRecord();
        record.take(host);
        record.commit();
        return completeBlocks == model.blocks.size() ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
    };

    if (options.json) {
        JsonWriter document(out);
        document.member("command", "model");
        document.member("moduleFile", absolutePath(module.path()));
        document.member("modelFile", options.modelFile);
        document.member("model", model.name);
        document.key("blocks").beginList();
        JsonReporter reporter(document, true);
        const int status = runBlocks(reporter);
        document.end();
        record.writeMember(document);
        document.member("exitStatus", status);
        document.end();
        return document.lost() ? EXIT_OUTPUT_LOST : status;
    }

    out << "blockhost: module " << moduleFileName(module) << '\n';
    out << "model \"" << model.name << "\" from " << options.modelFile << ": " << model.blocks.size() << " block"
        << (model.blocks.size() == 1 ? "" : "s") << " sharing one data-type registry and one code-generation record\n";
    TextReporter reporter(out);
    const int status = runBlocks(reporter);
    out << "model \"" << model.name << "\": " << completeBlocks << " of " << model.blocks.size()
        << " blocks complete\n";
    if (record.hasFile()) out << "code-generation record written to " << options.rtwFile << '\n';
    return status;
}

}  // namespace blockhost
