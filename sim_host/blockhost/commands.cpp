// The commands put the road, the reporters and the record file together.
// Every input is checked before the first call into the module: the record
// file is made before the command (program.cpp), so a target that cannot be
// written ends the run before any block runs.
#include "commands.h"

#include <filesystem>

#include "exit_status.h"
#include "model_file.h"
#include "record_file.h"
#include "report.h"
#include "road.h"

namespace blockhost {

namespace {

void writeRecordFile(RecordFile* file, const std::string& text) {
    if (file == nullptr) return;
    file->write(text);
    file->commit();
}

std::string moduleFileName(const simhost::LoadedModule& module) {
    return std::filesystem::path(module.path()).filename().string();
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace

int runSizesCommand(const simhost::LoadedModule& module, const Options& options, std::ostream& out) {
    const SizesAnswer answer = querySizes(module, options.sizesParams, options.nlhs, options.flag);
    const int status = answer.endedWithMessage ? EXIT_BLOCK_ERROR : EXIT_ROAD_COMPLETE;
    if (options.json) {
        Json document = sizesDocument(options.sizesParamTexts, answer);
        document["moduleFile"] = absolutePath(module.path());
        document["exitStatus"] = status;
        out << jsonText(document) << '\n';
    } else {
        out << "blockhost: module " << moduleFileName(module) << '\n';
        printSizes(out, options.sizesParamTexts, answer);
    }
    return status;
}

int runRoadCommand(const simhost::LoadedModule& module, const Options& options, RecordFile* recordFile,
                   std::ostream& out) {
    ModelHost host(module);
    if (options.json) {
        JsonWriter document(out);
        document.member("command", "run");
        document.member("moduleFile", absolutePath(module.path()));
        JsonReporter reporter(document, false);
        const int status = host.runBlock(options.block, reporter) ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
        writeRecordFile(recordFile, host.record().text());
        document.textMember("record", host.record().text());
        document.member("exitStatus", status);
        document.end();
        return document.lost() ? EXIT_OUTPUT_LOST : status;
    }
    out << "blockhost: module " << moduleFileName(module) << '\n';
    TextReporter reporter(out);
    const bool complete = host.runBlock(options.block, reporter);
    writeRecordFile(recordFile, host.record().text());
    if (recordFile) out << "code-generation record written to " << options.rtwFile << '\n';
    return complete ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
}

// A block that stops on an error does not stop the model: the host goes on
// with the next block, as it reports every block's errors of one update.
//
// The JSON document goes out block by block, so that what the command holds
// while the model runs is the record and the running block. Output that
// cannot be written is lost output; the road and the record go on, but no
// more of the document is written.
int runModelCommand(const simhost::LoadedModule& module, const Options& options, const Model& model,
                    RecordFile* recordFile, std::ostream& out) {
    ModelHost host(module);
    host.beginModelRecord(model.name);

    size_t completeBlocks = 0;
    const auto runBlocks = [&](RoadObserver& reporter) {
        for (const BlockSettings& settings : model.blocks) {
            if (host.runBlock(settings, reporter)) ++completeBlocks;
        }
        host.endModelRecord();
        writeRecordFile(recordFile, host.record().text());
        return completeBlocks == model.blocks.size() ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
    };

    if (options.json) {
        JsonWriter document(out);
        document.member("command", "model");
        document.member("moduleFile", absolutePath(module.path()));
        document.member("modelFile", options.modelFile);
        document.member("model", model.name);
        document.beginList("blocks");
        JsonReporter reporter(document, true);
        const int status = runBlocks(reporter);
        document.end();
        document.textMember("record", host.record().text());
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
    if (recordFile) out << "code-generation record written to " << options.rtwFile << '\n';
    return status;
}

}  // namespace blockhost
