// blockhost on models of many blocks: the wall time and the peak resident
// memory of `blockhost model FILE` with text output and with --json, per
// block, at several model sizes, and the goals beside their
// comparisons, all from one run. Each figure is the best of a few
// repetitions; output goes to /dev/null, so the disk is not measured.
//
// Memory per block is what a model adds to a model of one block (same
// output), over the blocks it adds, so that the program's own fixed memory
// (libraries, the module) does not count. The record text per block is
// measured once per size with --rtw.
//
// Usage: blockhost_scale_benchmark [--sizes N,N,...] [--repetitions R] [--blockhost PATH]
//   defaults: --sizes 1000,10000,100000 --repetitions 3, the blockhost of this build
// Exits 0 when every run ended with status 0 (whether or not goals are met),
// 1 when one did not, 2 on a usage error.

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

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The goals the figures are held to.
constexpr double JSON_TIME_GOAL = 1.5;         // --json time / text time
constexpr double JSON_MEMORY_GOAL = 1.5;       // --json peak memory / text peak memory
constexpr double FLAT_GOAL = 1.25;             // memory per block, largest model / smallest: "flat"
constexpr double BYTES_PER_BLOCK_GOAL = 2048;  // memory per block beyond the record text

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "blockhost_scale_benchmark: %s\n", problem.c_str());
    std::fprintf(stderr, "usage: blockhost_scale_benchmark [--sizes N,N,...] [--repetitions R] [--blockhost PATH]\n");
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
void writeModel(const fs::path& path, long blocks) {
    static const char* const kinds[] = {
        R"("module": 1, "sampleTime": 0.01, "txMode": 3, "buffers": [0, 1, 2], "fifoQueueLength": 10, "input": "standard")",
        R"("module": 1, "sampleTime": [0.02, 0.005], "txMode": 1, "buffers": [3], "fifoQueueLength": 4, "input": "extended")",
        R"("module": 2, "sampleTime": 0.1, "txMode": 2, "buffers": [], "fifoQueueLength": 0, "input": "standard")",
    };
    std::ofstream out(path, std::ios::binary);
    out << "{\"name\": \"scale\", \"blocks\": [\n";
    for (long i = 0; i < blocks; ++i) {
        out << (i == 0 ? "" : ",\n") << "{\"name\": \"tx_" << i << "\", " << kinds[i % 3] << '}';
    }
    out << "\n]}\n";
    if (!out.flush()) usage("cannot write the model file " + path.string());
}

struct Run {
    double seconds = 0;
    long peakKb = 0;  // ru_maxrss: kilobytes on Linux
};

// One blockhost run, standard output to /dev/null, standard error to a file
// shown when the run fails.
Run runOnce(const std::vector<std::string>& args, const fs::path& errFile) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "blockhost_scale_benchmark: cannot start %s: %s\n", argv[0], std::strerror(spawned));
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

// Peak memory a model adds to the one-block model, per block it adds.
double bytesPerBlock(long peakKb, long basePeakKb, long blocks) {
    return blocks > 1 ? (static_cast<double>(peakKb - basePeakKb) * 1024.0) / static_cast<double>(blocks - 1) : 0.0;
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes{1000, 10000, 100000};
    int repetitions = 3;
    std::string blockhost = BLOCKHOST_EXE;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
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
    std::sort(sizes.begin(), sizes.end());

    char pattern[] = "/tmp/blockhost_scale_XXXXXX";
    if (mkdtemp(pattern) == nullptr) usage("cannot make a scratch directory in /tmp");
    const fs::path scratch(pattern);
    const fs::path errFile = scratch / "stderr.txt";
    const auto measure = [&](long blocks) {
        const fs::path model = scratch / ("model_" + std::to_string(blocks) + ".json");
        writeModel(model, blocks);
        Measured m{blocks, {}, {}, 0};
        m.text = bestOf(repetitions, {blockhost, "model", model.string()}, errFile);
        m.json = bestOf(repetitions, {blockhost, "model", model.string(), "--json"}, errFile);
        const fs::path record = scratch / "record.rtw";
        runOnce({blockhost, "model", model.string(), "--rtw", record.string()}, errFile);
        m.recordBytes = static_cast<double>(fs::file_size(record));
        fs::remove(model);
        return m;
    };

    const Measured base = measure(1);
    std::vector<Measured> rows;
    for (long blocks : sizes) rows.push_back(measure(blocks));
    fs::remove_all(scratch);

    std::printf("blockhost %s; best of %d runs each, standard output to /dev/null\n", blockhost.c_str(), repetitions);
    std::printf("one-block model: text %.3f s, %ld KB; --json %.3f s, %ld KB\n\n", base.text.seconds, base.text.peakKb,
                base.json.seconds, base.json.peakKb);
    std::printf(
        "| Blocks | Output | Time s | us per block | Peak RSS MB | Bytes per block | Record bytes per block | Beyond the record |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Measured& m : rows) {
        const double record = m.recordBytes / static_cast<double>(m.blocks);
        for (const auto& [name, run, baseRun] :
             {std::tuple{"text", m.text, base.text}, std::tuple{"--json", m.json, base.json}}) {
            const double perBlock = bytesPerBlock(run.peakKb, baseRun.peakKb, m.blocks);
            std::printf("| %ld | %s | %.3f | %.1f | %.1f | %.0f | %.0f | %.0f |\n", m.blocks, name, run.seconds,
                        run.seconds * 1e6 / static_cast<double>(m.blocks), static_cast<double>(run.peakKb) / 1024.0,
                        perBlock, record, perBlock - record);
        }
    }

    std::printf("\n| What | Comparison | Ratio | Goal | Met |\n|---|---|---:|---:|---|\n");
    for (const Measured& m : rows) {
        const std::string blocks = std::to_string(m.blocks) + " blocks";
        goalRow("--json time, " + blocks + ": " + figure("%.3f s", m.json.seconds),
                "text time " + figure("%.3f s", m.text.seconds), m.json.seconds, m.text.seconds, JSON_TIME_GOAL);
        goalRow("--json peak RSS, " + blocks + ": " + figure("%.1f MB", static_cast<double>(m.json.peakKb) / 1024.0),
                "text peak RSS " + figure("%.1f MB", static_cast<double>(m.text.peakKb) / 1024.0),
                static_cast<double>(m.json.peakKb), static_cast<double>(m.text.peakKb), JSON_MEMORY_GOAL);
    }
    const Measured& smallest = rows.front();
    const Measured& largest = rows.back();
    for (const auto& [name, pick] : {std::pair{"text", &Measured::text}, std::pair{"--json", &Measured::json}}) {
        const Run& baseRun = base.*pick;
        const double small = bytesPerBlock((smallest.*pick).peakKb, baseRun.peakKb, smallest.blocks);
        const double large = bytesPerBlock((largest.*pick).peakKb, baseRun.peakKb, largest.blocks);
        goalRow(std::string(name) + " memory per block, " + std::to_string(largest.blocks) +
                    " blocks: " + figure("%.0f B", large),
                std::to_string(smallest.blocks) + " blocks: " + figure("%.0f B", small), large, small, FLAT_GOAL);
    }
    for (const Measured& m : rows) {
        for (const auto& [name, pick] : {std::pair{"text", &Measured::text}, std::pair{"--json", &Measured::json}}) {
            const double beyond = bytesPerBlock((m.*pick).peakKb, (base.*pick).peakKb, m.blocks) -
                                  m.recordBytes / static_cast<double>(m.blocks);
            goalRow(std::string(name) + " memory per block beyond the record, " + std::to_string(m.blocks) +
                        " blocks: " + figure("%.0f B", beyond),
                    figure("%.0f B", BYTES_PER_BLOCK_GOAL), beyond, BYTES_PER_BLOCK_GOAL, 1.0);
        }
    }
    return 0;
}
