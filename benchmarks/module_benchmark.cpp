// What the module costs its host, call by call, against floors measured in
// the same run: an entry that only returns a filled 38-by-1 vector for the
// registration calls, the host services a method asks for when the block's
// set-up and negotiation run, a direct call of the method a flag reaches for
// a method call by flag, and the host's writer functions called directly
// with the same arguments for code generation. After the usual table it
// prints each call's time as a ratio to its floor. Run the built binary by
// hand; nothing here is a test.
//
// Every benchmark runs five repetitions unless told otherwise, and a ratio
// uses the fastest repetition of each side: on a shared machine the fastest
// is the one least disturbed by others.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "can_tx_block/can_message.h"
#include "scenarios.h"

namespace {

using scenarios::Block;
using scenarios::EntryArgs;

// --- Registration calls ----------------------------------------------------

void registrationCommandLine(benchmark::State& state) {
    const EntryArgs args = scenarios::commandLineArgs();
    for (auto _ : state) scenarios::registrationCall(scenarios::module(), args);
}
BENCHMARK(registrationCommandLine);

void floorSizes38CommandLine(benchmark::State& state) {
    const EntryArgs args = scenarios::commandLineArgs();
    for (auto _ : state) scenarios::registrationCall(scenarios::floorSizes38(), args);
}
BENCHMARK(floorSizes38CommandLine);

void floorRequiredWorkCommandLine(benchmark::State& state) {
    const EntryArgs args = scenarios::commandLineArgs();
    for (auto _ : state) scenarios::registrationCall(scenarios::floorRequiredWork(), args);
}
BENCHMARK(floorRequiredWorkCommandLine);

void floorEmptyCommandLine(benchmark::State& state) {
    const EntryArgs args = scenarios::commandLineArgs();
    for (auto _ : state) scenarios::registrationCall(scenarios::floorEmpty(), args);
}
BENCHMARK(floorEmptyCommandLine);

void registrationHost(benchmark::State& state) {
    auto block = scenarios::registeredBlock();
    const EntryArgs args = scenarios::hostRegistrationArgs(*block);
    for (auto _ : state) {
        scenarios::registrationCall(scenarios::module(), args);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(registrationHost);

void floorSizes38Host(benchmark::State& state) {
    auto block = scenarios::registeredBlock();
    const EntryArgs args = scenarios::hostRegistrationArgs(*block);
    for (auto _ : state) {
        scenarios::registrationCall(scenarios::floorSizes38(), args);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(floorSizes38Host);

// --- Set-up and negotiation through the record's slots ----------------------

void mdlInitializeSizes(benchmark::State& state) {
    auto block = scenarios::registeredBlock();
    SFcnRecord& record = block->record();
    for (auto _ : state) {
        record.methods.mdlInitializeSizes(&record);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(mdlInitializeSizes);

void floorSizesHostServices(benchmark::State& state) {
    auto block = scenarios::registeredBlock();
    for (auto _ : state) {
        scenarios::sizesHostServices(*block);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(floorSizesHostServices);

void negotiation(benchmark::State& state) {
    auto block = scenarios::registeredBlock();
    SFcnRecord& record = block->record();
    const int32_t standard = block->registry.idOf(CAN_MESSAGE_STANDARD);
    for (auto _ : state) {
        record.methods.mdlSetInputPortDataType(&record, 0, standard);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(negotiation);

void floorNegotiationHostServices(benchmark::State& state) {
    auto block = scenarios::registeredBlock();
    const int32_t standard = block->registry.idOf(CAN_MESSAGE_STANDARD);
    for (auto _ : state) {
        scenarios::negotiationHostServices(*block, standard);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(floorNegotiationHostServices);

// --- Method calls by flag -----------------------------------------------------

// A block whose record carries the port index and the standard type id, as
// the host sets them before a call by flag 113.
std::unique_ptr<Block> blockForDispatch() {
    auto block = scenarios::registeredBlock();
    block->record().sizes.callArg = 0;
    block->record().modelInfo->portMethodArg = block->registry.idOf(CAN_MESSAGE_STANDARD);
    return block;
}

void dispatchFlag(benchmark::State& state, const simhost::LoadedModule& entry, double flag) {
    auto block = blockForDispatch();
    const EntryArgs args = scenarios::dispatchArgs(flag);
    for (auto _ : state) {
        scenarios::dispatchCall(entry, *block, args);
        scenarios::forgetHostLogs(*block);
    }
}

void dispatchSlotCall(benchmark::State& state) {
    dispatchFlag(state, scenarios::module(), 113);
}
BENCHMARK(dispatchSlotCall);
void dispatchRefusal(benchmark::State& state) {
    dispatchFlag(state, scenarios::module(), 111);
}
BENCHMARK(dispatchRefusal);
void dispatchInvalidFlag(benchmark::State& state) {
    dispatchFlag(state, scenarios::module(), 102);
}
BENCHMARK(dispatchInvalidFlag);
void dispatchMdlRTW(benchmark::State& state) {
    dispatchFlag(state, scenarios::module(), 119);
}
BENCHMARK(dispatchMdlRTW);
// The host's own part of a call by flag: the same call into an entry that
// does nothing.
void floorEmptyDispatch(benchmark::State& state) {
    dispatchFlag(state, scenarios::floorEmpty(), 113);
}
BENCHMARK(floorEmptyDispatch);
// The floor of a refusal or an invalid flag with the host's entry call
// included: the same call into an entry that only sets the error status.
void floorErrorStatusDispatch(benchmark::State& state) {
    dispatchFlag(state, scenarios::floorErrorStatus(), 111);
}
BENCHMARK(floorErrorStatusDispatch);

void directSlotCall(benchmark::State& state) {
    auto block = blockForDispatch();
    SFcnRecord& record = block->record();
    for (auto _ : state) {
        record.methods.mdlSetInputPortDataType(&record, record.sizes.callArg, record.modelInfo->portMethodArg);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(directSlotCall);

// A refusal and an invalid flag reach no method: they only set the error
// status. Their floor is the direct call of an installed method that does
// just that, the one in the mdlGetTimeOfNextVarHit slot.
void directErrorStatusMethod(benchmark::State& state) {
    auto block = blockForDispatch();
    SFcnRecord& record = block->record();
    for (auto _ : state) {
        record.methods.mdlGetTimeOfNextVarHit(&record);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(directErrorStatusMethod);

void directMdlRTW(benchmark::State& state) {
    auto block = blockForDispatch();
    SFcnRecord& record = block->record();
    for (auto _ : state) {
        record.methods.mdlRTW(&record);
        scenarios::forgetHostLogs(*block);
    }
}
BENCHMARK(directMdlRTW);

// --- Code generation ------------------------------------------------------------

void codeGeneration(benchmark::State& state, double txMode, bool throughModule) {
    auto block = scenarios::registeredBlock(txMode);
    SFcnRecord& record = block->record();
    for (auto _ : state) {
        if (throughModule) {
            record.methods.mdlRTW(&record);
        } else {
            scenarios::codeGenerationHostWriters(*block);
        }
        scenarios::forgetHostLogs(*block);
    }
}

void mdlRTWMode1(benchmark::State& state) {
    codeGeneration(state, 1, true);
}
BENCHMARK(mdlRTWMode1);
void floorHostWritersMode1(benchmark::State& state) {
    codeGeneration(state, 1, false);
}
BENCHMARK(floorHostWritersMode1);
void mdlRTWMode3(benchmark::State& state) {
    codeGeneration(state, 3, true);
}
BENCHMARK(mdlRTWMode3);
void floorHostWritersMode3(benchmark::State& state) {
    codeGeneration(state, 3, false);
}
BENCHMARK(floorHostWritersMode3);

// --- Ratios -------------------------------------------------------------------------

struct Pairing {
    const char* call;
    const char* floor;
    const char* hostEntry;  // the host's own entry-call cost, or null
    const char* goal;       // the ratio to stay within, or ""
};

const Pairing PAIRINGS[] = {
    {"registrationCommandLine", "floorSizes38CommandLine", nullptr, "1.7"},
    {"registrationCommandLine", "floorRequiredWorkCommandLine", nullptr, "1.03"},
    {"registrationHost", "floorSizes38Host", nullptr, ""},
    {"mdlInitializeSizes", "floorSizesHostServices", nullptr, ""},
    {"negotiation", "floorNegotiationHostServices", nullptr, ""},
    {"dispatchSlotCall", "directSlotCall", "floorEmptyDispatch", "1.5"},
    {"dispatchRefusal", "directErrorStatusMethod", "floorEmptyDispatch", "1.5"},
    {"dispatchRefusal", "floorErrorStatusDispatch", nullptr, "1.5"},
    {"dispatchInvalidFlag", "directErrorStatusMethod", "floorEmptyDispatch", "1.5"},
    {"dispatchInvalidFlag", "floorErrorStatusDispatch", nullptr, "1.5"},
    {"dispatchMdlRTW", "directMdlRTW", "floorEmptyDispatch", "1.5"},
    {"mdlRTWMode1", "floorHostWritersMode1", nullptr, ""},
    {"mdlRTWMode3", "floorHostWritersMode3", nullptr, "1.08"},
};

// The console table as usual (aggregates only, when there are repetitions),
// and the fastest repetition of every benchmark, in nanoseconds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const double ns = run.GetAdjustedRealTime() * nanosecondsPer(run.time_unit);
                auto [it, fresh] = fastest_.emplace(run.run_name.function_name, ns);
                if (!fresh) it->second = std::min(it->second, ns);
            }
            if (run.repetitions <= 1 || run.run_type == Run::RT_Aggregate) shown.push_back(run);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void printRatios() const {
        std::printf("\nRatios to the floors (fastest repetition of each):\n");
        std::printf("%-24s %10s  %-29s %10s %7s %6s %4s %14s\n", "call", "ns", "floor", "ns", "ratio", "goal", "met",
                    "minus entry");
        for (const Pairing& pairing : PAIRINGS) {
            const double call = timeOf(pairing.call);
            const double floor = timeOf(pairing.floor);
            if (call < 0 || floor <= 0) continue;  // filtered out of this run
            const char* met = pairing.goal[0] == '\0' ? "" : call / floor <= std::atof(pairing.goal) ? "yes" : "no";
            std::printf("%-24s %10.1f  %-29s %10.1f %7.2f %6s %4s", pairing.call, call, pairing.floor, floor,
                        call / floor, pairing.goal, met);
            // The call's own part: what it costs beyond the host's bare entry
            // call, against the floor.
            const double entry = pairing.hostEntry != nullptr ? timeOf(pairing.hostEntry) : -1;
            if (entry > 0) {
                std::printf(" %14.2f", (call - entry) / floor);
            }
            std::printf("\n");
        }
        std::printf("minus entry: (call - %s) / floor, the host's bare call by flag taken out\n", "floorEmptyDispatch");
    }

private:
    static double nanosecondsPer(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }

    double timeOf(const char* name) const {
        const auto it = fastest_.find(name);
        return it == fastest_.end() ? -1 : it->second;
    }

    std::map<std::string, double> fastest_;
};

}  // namespace

int main(int argc, char** argv) {
    scenarios::checkFloorsMatchTheirCalls();

    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    bool color = isatty(STDOUT_FILENO) != 0;  // no colour codes in a file or a pipe
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
        if (std::strcmp(argv[i], "--benchmark_color=false") == 0) color = false;
    }
    char defaultRepetitions[] = "--benchmark_repetitions=5";
    if (!repetitionsGiven) args.push_back(defaultRepetitions);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    RatioReporter reporter(color);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
