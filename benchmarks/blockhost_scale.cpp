// blockhost on models of many blocks: the wall time and the peak resident
// memory of `blockhost model FILE --rtw RECORD` with text output and with
// --json, per block, at several model sizes, and the goals beside their
// comparisons, all from one run. Each figure is the best of a few
// repetitions; the record goes to a file in a scratch folder and standard
// output to /dev/null, so that the terminal is not measured.
//
// Beside them, the --json document's bytes per block on a model of 2,000
// blocks, pretty and --compact.
//
// Time and memory per block are what a model adds to a model of one block
// (same output), over the blocks it adds, so that the program's fixed cost
// (loading the libraries and the module) does not count. A model of fewer
// than 10,000 blocks runs ten times as often, so that its best run stands
// out of the machine's noise as well as a large one's does. The settings
// per block are measured in this process: the heap that the model's blocks
// take as blockhost's BlockSettings of this build, which is what a model
// must hold while it runs.
//
// Exits 0 when every run ended with status 0 (whether or not goals are met),
// 1 when one did not, 2 on a usage error.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sim_host/blockhost/block_settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The goals the figures are held to.
constexpr double JSON_TIME_GOAL = 1.5;      // --json time / text time
constexpr double FLAT_GOAL = 1.25;          // time or memory per block, largest model / smallest: "flat"
constexpr double PEAK_GOAL_MIB = 48;        // peak memory with --rtw to a file at PEAK_GOAL_BLOCKS
constexpr long PEAK_GOAL_BLOCKS = 100000;   // the model the peak is held to at
constexpr double GROWTH_GOAL_BYTES = 256;   // peak memory added per block, smallest model to largest
constexpr long MILLION = 1000000;           // the model --million adds
constexpr long SMALL_MODEL_BLOCKS = 10000;  // a model of fewer blocks runs SMALL_MODEL_RUNS times as often
constexpr int SMALL_MODEL_RUNS = 10;
constexpr long DOCUMENT_BLOCKS = 2000;       // the model whose --json document is measured in bytes
constexpr double PRETTY_BYTES_GOAL = 6100;   // bytes per block of the pretty document
constexpr double COMPACT_BYTES_GOAL = 2900;  // the same with --compact

constexpr const char* USAGE =
    "usage: blockhost_scale_benchmark [--sizes N,N,...] [--million] [--repetitions R] [--blockhost PATH]\n"
    "       blockhost_scale_benchmark --write-model N FILE\n";

constexpr const char* HELP =
    "Runs `blockhost model FILE --rtw RECORD` on the mixed model of each size, with text output and with\n"
    "--json, the record to a file and standard output to /dev/null, and prints each run's time and peak\n"
    "memory, per block, and every goal with its comparison and whether it is met.\n"
    "\n"
    "  --sizes N,N,...  the models' block counts (default 1000,10000,100000)\n"
    "  --million        a model of 1,000,000 blocks too (about 130 MB of JSON; about a minute)\n"
    "  --repetitions R  runs of each model, the best of which counts (default 3; ten times as many\n"
    "                   for a model of fewer than 10,000 blocks)\n"
    "  --blockhost PATH the blockhost to run (default: the one of this build)\n"
    "  --write-model N FILE  writes the model of N blocks and exits (scripts/callgrind.sh runs it)\n"
    "\n"
    "Pin it to one core (taskset -c N) for steady times.\n";

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "blockhost_scale_benchmark: %s\n%s", problem.c_str(), USAGE);
    std::exit(2);
}

long positive(const std::string& text, const char* what) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno != 0 || value < 1)
        usage(std::string("not a count for ") + what + ": " + text);
    return value;
}

// Blocks of three kinds that all complete their road: the three of the
// shipped example model (transmit modes 3, 1 and 2, standard and extended
// sources, sample times with and without offset), under names of their own.
blockhost::BlockSettings blockOfKind(long index) {
    using blockhost::InputSource;
    blockhost::BlockSettings block;
    switch (index % 3) {
    case 0: block = {"", 1, {0.01}, 3, {0, 1, 2}, 10, InputSource::Standard}; break;
    case 1: block = {"", 1, {0.02, 0.005}, 1, {3}, 4, InputSource::Extended}; break;
    default: block = {"", 2, {0.1}, 2, {}, 0, InputSource::Standard}; break;
    }
    block.name = "tx_" + std::to_string(index);
    return block;
}

template <typename Number>
void writeList(std::ostream& out, const std::vector<Number>& values) {
    out << '[';
    for (size_t i = 0; i < values.size(); ++i) out << (i == 0 ? "" : ", ") << blockhost::numberText(values[i]);
    out << ']';
}

void writeModel(const fs::path& path, long blocks) {
    std::ofstream out(path, std::ios::binary);
    out << "{\"name\": \"scale\", \"blocks\": [\n";
    for (long i = 0; i < blocks; ++i) {
        const blockhost::BlockSettings block = blockOfKind(i);
        out << (i == 0 ? "" : ",\n") << "{\"name\": \"" << block.name
            << "\", \"module\": " << blockhost::numberText(block.module) << ", \"sampleTime\": ";
        if (block.sampleTime.size() == 1) {
            out << blockhost::numberText(block.sampleTime[0]);
        } else {
            writeList(out, block.sampleTime);
        }
        out << ", \"txMode\": " << blockhost::numberText(block.txMode) << ", \"buffers\": ";
        writeList(out, block.buffers);
        out << ", \"fifoQueueLength\": " << blockhost::numberText(block.fifoQueueLength) << ", \"input\": \""
            << blockhost::inputSourceName(block.input) << "\"}";
    }
    out << "\n]}\n";
    if (!out.flush()) usage("cannot write the model file " + path.string());
}

// The heap the settings of a model's blocks take, per block: what a model
// must hold while it runs, measured here on as many blocks as it has.
double settingsBytesPerBlock(long blocks) {
    const auto heap = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);  // small blocks, and large ones mapped apart
    };
    const double before = heap();
    std::vector<blockhost::BlockSettings> settings;
    settings.reserve(static_cast<size_t>(blocks));
    for (long i = 0; i < blocks; ++i) settings.push_back(blockOfKind(i));
    return (heap() - before) / static_cast<double>(blocks);
}

struct Run {
    double seconds = 0;
    long peakKb = 0;  // ru_maxrss: kilobytes on Linux
};

// One blockhost run, standard output to /dev/null (or outFile), standard
// error to a file shown when the run fails.
Run runOnce(const std::vector<std::string>& args, const fs::path& errFile, const fs::path& outFile = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "blockhost_scale_benchmark: cannot start %s: %s\n", argv[0], std::strerror(spawned));
        std::error_code ignored;
        fs::remove_all(errFile.parent_path(), ignored);
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("blockhost_scale_benchmark: wait4");
            std::exit(1);
        }
    }
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream err(errFile);
        const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "blockhost_scale_benchmark: %s %s ended with status %d:\n%s", args[0].c_str(),
                     args[1].c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.c_str());
        std::error_code ignored;
        fs::remove_all(errFile.parent_path(), ignored);  // the scratch folder, with its model files
        std::exit(1);
    }
    return Run{std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss};
}

// The fastest time and the lowest peak of the repetitions: what the program
// needs, with the least of the machine's other load in it.
Run bestOf(int repetitions, const std::vector<std::string>& args, const fs::path& errFile) {
    Run best = runOnce(args, errFile);
    for (int i = 1; i < repetitions; ++i) {
        const Run run = runOnce(args, errFile);
        best.seconds = std::min(best.seconds, run.seconds);
        best.peakKb = std::min(best.peakKb, run.peakKb);
    }
    return best;
}

struct Measured {
    long blocks;
    Run text;
    Run json;
    double recordBytes;  // the record file of the model
};

// What a model adds to the one-block model, per block it adds.
double perBlock(double value, double baseValue, long blocks) {
    return blocks > 1 ? (value - baseValue) / static_cast<double>(blocks - 1) : 0.0;
}
double bytesPerBlock(long peakKb, long basePeakKb, long blocks) {
    return perBlock(static_cast<double>(peakKb) * 1024.0, static_cast<double>(basePeakKb) * 1024.0, blocks);
}

// A comparison that is not positive (a model too small for memory to show
// above the one-block run) gives no ratio.
void goalRow(const std::string& what, const std::string& comparison, double value, double compared, double goal) {
    if (!(compared > 0)) {
        std::printf("| %s | %s | - | <= %.2f | not measurable |\n", what.c_str(), comparison.c_str(), goal);
        return;
    }
    const double ratio = value / compared;
    std::printf("| %s | %s | %.2f | <= %.2f | %s |\n", what.c_str(), comparison.c_str(), ratio, goal,
                ratio <= goal ? "met" : "not met");
}

std::string figure(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double mib(long kb) {
    return static_cast<double>(kb) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes{1000, 10000, 100000};
    int repetitions = 3;
    std::string blockhost = BLOCKHOST_EXE;
    if (argc >= 2 && std::string(argv[1]) == "--write-model") {
        if (argc != 4) usage("--write-model needs a block count and a file");
        writeModel(argv[3], positive(argv[2], "--write-model"));
        return 0;
    }
    bool million = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::printf("%s\n%s", USAGE, HELP);
            return 0;
        }
        if (option == "--million") {
            million = true;
            continue;
        }
        if (option != "--sizes" && option != "--repetitions" && option != "--blockhost") {
            usage("unknown option " + option);
        }
        if (i + 1 >= argc) usage(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--sizes") {
            sizes.clear();
            size_t start = 0;
            while (start <= value.size()) {
                const size_t comma = std::min(value.find(',', start), value.size());
                sizes.push_back(positive(value.substr(start, comma - start), "--sizes"));
                start = comma + 1;
            }
        } else if (option == "--repetitions") {
            repetitions = static_cast<int>(positive(value, "--repetitions"));
        } else if (option == "--blockhost") {
            blockhost = value;
        } else {
            usage("unknown option " + option);
        }
    }
    if (million) sizes.push_back(MILLION);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

    char pattern[] = "/tmp/blockhost_scale_XXXXXX";
    if (mkdtemp(pattern) == nullptr) usage("cannot make a scratch directory in /tmp");
    const fs::path scratch(pattern);
    const fs::path errFile = scratch / "stderr.txt";
    const fs::path record = scratch / "record.rtw";
    const auto measure = [&](long blocks) {
        const fs::path model = scratch / ("model_" + std::to_string(blocks) + ".json");
        writeModel(model, blocks);
        Measured m{blocks, {}, {}, 0};
        const int runs = blocks < SMALL_MODEL_BLOCKS ? repetitions * SMALL_MODEL_RUNS : repetitions;
        m.text = bestOf(runs, {blockhost, "model", model.string(), "--rtw", record.string()}, errFile);
        m.recordBytes = static_cast<double>(fs::file_size(record));
        m.json = bestOf(runs, {blockhost, "model", model.string(), "--rtw", record.string(), "--json"}, errFile);
        fs::remove(model);
        return m;
    };

    // The document's size per block, pretty and compact.
    const fs::path documentModel = scratch / "model_document.json";
    const fs::path document = scratch / "document.json";
    writeModel(documentModel, DOCUMENT_BLOCKS);
    double documentBytes[2];
    for (int compact = 0; compact < 2; ++compact) {
        std::vector<std::string> args{blockhost, "model", documentModel.string(), "--json"};
        if (compact == 1) args.push_back("--compact");
        runOnce(args, errFile, document);
        documentBytes[compact] = static_cast<double>(fs::file_size(document)) / DOCUMENT_BLOCKS;
    }
    fs::remove(documentModel);
    fs::remove(document);

    const Measured base = measure(1);
    std::vector<Measured> rows;
    for (long blocks : sizes) rows.push_back(measure(blocks));
    fs::remove_all(scratch);
    const double settings = settingsBytesPerBlock(sizes.back());

    std::printf(
        "blockhost %s; best of %d runs each (%d below %ld blocks), --rtw to a file, standard output to "
        "/dev/null\n",
        blockhost.c_str(), repetitions, repetitions * SMALL_MODEL_RUNS, SMALL_MODEL_BLOCKS);
    std::printf("one-block model: text %.3f s, %ld KB; --json %.3f s, %ld KB\n", base.text.seconds, base.text.peakKb,
                base.json.seconds, base.json.peakKb);
    std::printf("settings per block (the heap of %ld BlockSettings of the model's kinds): %.0f B\n\n", sizes.back(),
                settings);
    std::printf(
        "| Blocks | Output | Time s | us per block | Peak RSS MiB | Bytes per block | Record bytes per block |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|\n");
    for (const Measured& m : rows) {
        for (const auto& [name, run, baseRun] :
             {std::tuple{"text", m.text, base.text}, std::tuple{"--json", m.json, base.json}}) {
            std::printf("| %ld | %s | %.3f | %.2f | %.1f | %.0f | %.0f |\n", m.blocks, name, run.seconds,
                        perBlock(run.seconds, baseRun.seconds, m.blocks) * 1e6, mib(run.peakKb),
                        bytesPerBlock(run.peakKb, baseRun.peakKb, m.blocks),
                        m.recordBytes / static_cast<double>(m.blocks));
        }
    }

    std::printf("\n| What | Comparison | Ratio | Goal | Met |\n|---|---|---:|---:|---|\n");
    const Measured& smallest = rows.front();
    const Measured& largest = rows.back();
    for (const auto& [name, pick] : {std::pair{"text", &Measured::text}, std::pair{"--json", &Measured::json}}) {
        const Run& baseRun = base.*pick;
        for (const Measured& m : rows) {
            if (m.blocks != PEAK_GOAL_BLOCKS) continue;
            goalRow(std::string(name) + " peak RSS with --rtw to a file, " + std::to_string(m.blocks) +
                        " blocks: " + figure("%.1f MiB", mib((m.*pick).peakKb)),
                    figure("%.0f MiB", PEAK_GOAL_MIB), mib((m.*pick).peakKb), PEAK_GOAL_MIB, 1.0);
        }
        const double large = bytesPerBlock((largest.*pick).peakKb, baseRun.peakKb, largest.blocks);
        const double growth = bytesPerBlock((largest.*pick).peakKb, (smallest.*pick).peakKb,
                                            largest.blocks - smallest.blocks + 1);
        goalRow(std::string(name) + " memory growth, " + std::to_string(smallest.blocks) + " to " +
                    std::to_string(largest.blocks) + " blocks: " + figure("%.0f B per block", growth),
                figure("%.0f B per block", GROWTH_GOAL_BYTES), growth, GROWTH_GOAL_BYTES, 1.0);
        const double small = bytesPerBlock((smallest.*pick).peakKb, baseRun.peakKb, smallest.blocks);
        goalRow(std::string(name) + " memory per block, " + std::to_string(largest.blocks) + " blocks",
                std::to_string(smallest.blocks) + " blocks: " + figure("%.0f B", small), large, small, FLAT_GOAL);
        const double fast = perBlock((smallest.*pick).seconds, baseRun.seconds, smallest.blocks) * 1e6;
        const double slow = perBlock((largest.*pick).seconds, baseRun.seconds, largest.blocks) * 1e6;
        goalRow(std::string(name) + " time per block, " + std::to_string(largest.blocks) +
                    " blocks: " + figure("%.2f us", slow),
                std::to_string(smallest.blocks) + " blocks: " + figure("%.2f us", fast), slow, fast, FLAT_GOAL);
    }
    for (const Measured& m : rows) {
        goalRow("--json time, " + std::to_string(m.blocks) + " blocks: " + figure("%.3f s", m.json.seconds),
                "text time " + figure("%.3f s", m.text.seconds), m.json.seconds, m.text.seconds, JSON_TIME_GOAL);
    }
    const std::string documentBlocks = std::to_string(DOCUMENT_BLOCKS);
    goalRow("--json document, " + documentBlocks + " blocks: " + figure("%.0f B per block", documentBytes[0]),
            figure("%.0f B", PRETTY_BYTES_GOAL), documentBytes[0], PRETTY_BYTES_GOAL, 1.0);
    goalRow("--json --compact document, " + documentBlocks + " blocks: " + figure("%.0f B per block", documentBytes[1]),
            figure("%.0f B", COMPACT_BYTES_GOAL), documentBytes[1], COMPACT_BYTES_GOAL, 1.0);
    return 0;
}
