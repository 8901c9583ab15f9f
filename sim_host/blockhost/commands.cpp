// The commands put the road, the reporters and the record file together.
// Every input is checked before the first call into the module: a record
// file that cannot be written ends the command before any block runs.
#include "commands.h"

#include <filesystem>
#include <memory>

#include "exit_status.h"
#include "model_file.h"
#include "record_file.h"
#include "report.h"
#include "road.h"

namespace blockhost {

namespace {

// Opened before the road runs, so that a path that cannot be written is bad
// input and not a surprise after the work is done.
std::unique_ptr<RecordFile> openRecordFile(const std::string& path) {
    if (path.empty()) return nullptr;
    return std::make_unique<RecordFile>(path);
}

void writeRecordFile(RecordFile* file, const std::string& text) {
    if (file != nullptr) file->commit(text);
}

// Paths and the module's words are bytes that need not be UTF-8, which JSON
// text must be: a byte that is not is written as U+FFFD.
std::string jsonText(const Json& document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace);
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

int runRoadCommand(const simhost::LoadedModule& module, const Options& options, std::ostream& out) {
    const std::unique_ptr<RecordFile> recordFile = openRecordFile(options.rtwFile);
    ModelHost host(module);
    bool complete = false;
    if (options.json) {
        JsonReporter reporter;
        complete = host.runBlock(options.block, reporter);
        const Json& block = reporter.blocks().at(0);
        const int status = complete ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
        Json document{{"command", "run"},
                      {"moduleFile", absolutePath(module.path())},
                      {"block", block["block"]},
                      {"steps", block["steps"]},
                      {"stoppedAt", block["stoppedAt"]},
                      {"record", host.record().text()},
                      {"exitStatus", status}};
        writeRecordFile(recordFile.get(), host.record().text());
        out << jsonText(document) << '\n';
        return status;
    }
    out << "blockhost: module " << moduleFileName(module) << '\n';
    TextReporter reporter(out);
    complete = host.runBlock(options.block, reporter);
    writeRecordFile(recordFile.get(), host.record().text());
    if (recordFile) out << "code-generation record written to " << options.rtwFile << '\n';
    return complete ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
}

// A block that stops on an error does not stop the model: the host goes on
// with the next block, as it reports every block's errors of one update.
int runModelCommand(const simhost::LoadedModule& module, const Options& options, const Model& model,
                    std::ostream& out) {
    const std::unique_ptr<RecordFile> recordFile = openRecordFile(options.rtwFile);
    ModelHost host(module);
    host.beginModelRecord(model.name);

    size_t completeBlocks = 0;
    std::unique_ptr<RoadObserver> reporter;
    JsonReporter* json = nullptr;
    if (options.json) {
        auto collector = std::make_unique<JsonReporter>();
        json = collector.get();
        reporter = std::move(collector);
    } else {
        out << "blockhost: module " << moduleFileName(module) << '\n';
        out << "model \"" << model.name << "\" from " << options.modelFile << ": " << model.blocks.size() << " block"
            << (model.blocks.size() == 1 ? "" : "s")
            << " sharing one data-type registry and one code-generation record\n";
        reporter = std::make_unique<TextReporter>(out);
    }
    for (const BlockSettings& settings : model.blocks) {
        if (host.runBlock(settings, *reporter)) ++completeBlocks;
    }
    host.endModelRecord();
    writeRecordFile(recordFile.get(), host.record().text());

    const int status = completeBlocks == model.blocks.size() ? EXIT_ROAD_COMPLETE : EXIT_BLOCK_ERROR;
    if (json != nullptr) {
        Json document{{"command", "model"},
                      {"moduleFile", absolutePath(module.path())},
                      {"modelFile", options.modelFile},
                      {"model", model.name},
                      {"blocks", json->blocks()},
                      {"record", host.record().text()},
                      {"exitStatus", status}};
        out << jsonText(document) << '\n';
    } else {
        out << "model \"" << model.name << "\": " << completeBlocks << " of " << model.blocks.size()
            << " blocks complete\n";
        if (recordFile) out << "code-generation record written to " << options.rtwFile << '\n';
    }
    return status;
}

}  // namespace blockhost
