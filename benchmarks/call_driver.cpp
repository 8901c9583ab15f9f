// Repeats one kind of call a given number of times inside measuredCalls, so
// that valgrind's callgrind, collecting only there, counts the instructions
// of those calls and nothing of the set-up (scripts/callgrind.sh). The calls
// and their floors are those of module_benchmark.
//
// Usage: module_call_driver CALL COUNT [ARGUMENT...]
//   registration-command-line [NRHS]      floor-sizes38-command-line [NRHS]
//   floor-empty-command-line [NRHS]       floor-required-work-command-line [NRHS]
//   registration-host    floor-sizes38-host
//   mdlInitializeSizes    floor-sizes-host-services
//   negotiation           floor-negotiation-host-services
//   dispatch FLAG         floor-empty-dispatch    floor-error-status-dispatch
//   direct-slot-call      direct-error-status-method    direct-mdlRTW
//   mdlRTW TXMODE BUFFERS [int32|double]    floor-host-writers TXMODE BUFFERS
// Exits 0 after the calls, 2 on a usage error.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "can_tx_block/can_message.h"
#include "scenarios.h"

// The one function callgrind collects in (--toggle-collect=measuredCalls).
extern "C" __attribute__((noinline)) void measuredCalls(const std::function<void()>& call, long count) {
    for (long i = 0; i < count; ++i) call();
}

namespace {

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr, "module_call_driver: %s\n", problem);
    std::fprintf(stderr, "usage: module_call_driver CALL COUNT [ARGUMENT...] (see the source for the calls)\n");
    std::exit(2);
}

double numberArg(const std::vector<std::string>& args, size_t index, double fallback) {
    if (index >= args.size()) return fallback;
    char* end = nullptr;
    const double value = std::strtod(args[index].c_str(), &end);
    if (end == args[index].c_str() || *end != '\0') usage(("not a number: " + args[index]).c_str());
    return value;
}

// A block whose record carries the port index and the standard type id, as
// the host sets them before a call by flag 113.
std::unique_ptr<scenarios::Block> blockForDispatch() {
    auto block = scenarios::registeredBlock();
    block->record().sizes.callArg = 0;
    block->record().modelInfo->portMethodArg = block->registry.idOf(CAN_MESSAGE_STANDARD);
    return block;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) usage("a call and a count are needed");
    const std::string call = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    if (count < 1) usage("the count must be at least 1");
    const std::vector<std::string> args(argv + 3, argv + argc);

    // Everything a call needs lives here, made before the measured calls.
    std::unique_ptr<scenarios::Block> block;
    scenarios::EntryArgs entryArgs;
    std::function<void()> once;

    const auto withLogsForgotten = [&block](std::function<void()> action) {
        return [&block, action] {
            action();
            scenarios::forgetHostLogs(*block);
        };
    };
    const auto commandLine = [&](const simhost::LoadedModule& entry) {
        entryArgs = scenarios::commandLineArgs(static_cast<size_t>(numberArg(args, 0, 9)));
        once = [&entry, &entryArgs] { scenarios::registrationCall(entry, entryArgs); };
    };
    const auto hostForm = [&](const simhost::LoadedModule& entry) {
        block = scenarios::registeredBlock();
        entryArgs = scenarios::hostRegistrationArgs(*block);
        once = withLogsForgotten([&entry, &entryArgs] { scenarios::registrationCall(entry, entryArgs); });
    };
    const auto byFlag = [&](const simhost::LoadedModule& entry, double flag) {
        block = blockForDispatch();
        entryArgs = scenarios::dispatchArgs(flag);
        once = withLogsForgotten([&entry, &block, &entryArgs] { scenarios::dispatchCall(entry, *block, entryArgs); });
    };
    const auto codeGeneration = [&](bool throughModule) {
        const double txMode = numberArg(args, 0, 3);
        const auto buffers = static_cast<size_t>(numberArg(args, 1, 3));
        const bool asDouble = args.size() > 2 && args[2] == "double";
        if (args.size() > 2 && !asDouble && args[2] != "int32") usage("Buffers are int32 or double");
        block = scenarios::registeredBlock(
            txMode, asDouble ? scenarios::doubleBuffers(buffers) : scenarios::int32Buffers(buffers));
        SFcnRecord* record = &block->record();
        if (throughModule) {
            once = withLogsForgotten([record] { record->methods.mdlRTW(record); });
        } else {
            once = withLogsForgotten([&block] { scenarios::codeGenerationHostWriters(*block); });
        }
    };

    if (call == "registration-command-line") {
        commandLine(scenarios::module());
    } else if (call == "floor-sizes38-command-line") {
        commandLine(scenarios::floorSizes38());
    } else if (call == "floor-empty-command-line") {
        commandLine(scenarios::floorEmpty());
    } else if (call == "floor-required-work-command-line") {
        commandLine(scenarios::floorRequiredWork());
    } else if (call == "registration-host") {
        hostForm(scenarios::module());
    } else if (call == "floor-sizes38-host") {
        hostForm(scenarios::floorSizes38());
    } else if (call == "mdlInitializeSizes") {
        block = scenarios::registeredBlock();
        SFcnRecord* record = &block->record();
        once = withLogsForgotten([record] { record->methods.mdlInitializeSizes(record); });
    } else if (call == "floor-sizes-host-services") {
        block = scenarios::registeredBlock();
        once = withLogsForgotten([&block] { scenarios::sizesHostServices(*block); });
    } else if (call == "negotiation") {
        block = scenarios::registeredBlock();
        SFcnRecord* record = &block->record();
        const int32_t standard = block->registry.idOf(CAN_MESSAGE_STANDARD);
        once = withLogsForgotten([record, standard] { record->methods.mdlSetInputPortDataType(record, 0, standard); });
    } else if (call == "floor-negotiation-host-services") {
        block = scenarios::registeredBlock();
        const int32_t standard = block->registry.idOf(CAN_MESSAGE_STANDARD);
        once = withLogsForgotten([&block, standard] { scenarios::negotiationHostServices(*block, standard); });
    } else if (call == "dispatch") {
        byFlag(scenarios::module(), numberArg(args, 0, 113));
    } else if (call == "floor-empty-dispatch") {
        byFlag(scenarios::floorEmpty(), 113);
    } else if (call == "floor-error-status-dispatch") {
        byFlag(scenarios::floorErrorStatus(), 111);
    } else if (call == "direct-slot-call") {
        block = blockForDispatch();
        SFcnRecord* record = &block->record();
        once = withLogsForgotten([record] {
            record->methods.mdlSetInputPortDataType(record, record->sizes.callArg, record->modelInfo->portMethodArg);
        });
    } else if (call == "direct-error-status-method") {
        block = blockForDispatch();
        SFcnRecord* record = &block->record();
        once = withLogsForgotten([record] { record->methods.mdlGetTimeOfNextVarHit(record); });
    } else if (call == "direct-mdlRTW") {
        block = blockForDispatch();
        SFcnRecord* record = &block->record();
        once = withLogsForgotten([record] { record->methods.mdlRTW(record); });
    } else if (call == "mdlRTW") {
        codeGeneration(true);
    } else if (call == "floor-host-writers") {
        codeGeneration(false);
    } else {
        usage(("unknown call: " + call).c_str());
    }

    once();  // first-call effects (host vectors growing, lazy set-up) stay out of the count
    measuredCalls(once, count);
    return 0;
}
