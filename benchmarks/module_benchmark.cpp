// How long the host waits on the module for the calls it makes most: the
// registration call of a block (once per instance and model update), the
// command-line sizes query, a negotiation call, and code generation of one
// block into the host's record. Run the built binary by hand; nothing here
// is a test.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "can_tx_block/can_message.h"
#include "sim_host/codegen_record.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"

namespace {

const simhost::LoadedModule& module() {
    static std::unique_ptr<simhost::LoadedModule> loaded = [] {
        std::string error;
        auto opened = simhost::LoadedModule::open(MODULE_FILE, error);
        if (!opened) {
            std::cerr << "cannot load " << MODULE_FILE << ": " << error << "\n";
            std::exit(1);
        }
        return opened;
    }();
    return *loaded;
}

std::vector<simhost::ArrayPtr> queuedModeParams() {
    std::vector<simhost::ArrayPtr> params;
    params.push_back(simhost::makeDouble(1));
    params.push_back(simhost::makeDouble(0.01));
    params.push_back(simhost::makeDouble(3));
    params.push_back(simhost::makeInt32Row({0, 1, 2}));
    params.push_back(simhost::makeDouble(10));
    return params;
}

struct Block {
    simhost::DataTypeRegistry registry;
    simhost::CodeGenRecord codegen;
    simhost::HostBlock host{module().baseName(), &registry, &codegen};
};

std::unique_ptr<Block> registeredBlock() {
    auto block = std::make_unique<Block>();
    block->host.setParams(queuedModeParams());
    simhost::registerBlock(module(), block->host);
    return block;
}

void hostRegistrationCall(benchmark::State& state) {
    auto block = registeredBlock();
    for (auto _ : state) {
        simhost::RegistrationResult result = simhost::registerBlock(module(), block->host);
        benchmark::DoNotOptimize(result.sizes.get());
    }
}
BENCHMARK(hostRegistrationCall);

void commandLineSizesQuery(benchmark::State& state) {
    const std::vector<simhost::ArrayPtr> params = queuedModeParams();
    const simhost::ArrayPtr empty = simhost::makeEmptyDouble();
    const simhost::ArrayPtr flag = simhost::makeDouble(0);
    std::vector<const mxArray*> rhs{empty.get(), empty.get(), empty.get(), flag.get()};
    for (const simhost::ArrayPtr& param : params) rhs.push_back(param.get());
    for (auto _ : state) {
        simhost::RegistrationResult result = simhost::commandLineCall(module(), 1, rhs);
        benchmark::DoNotOptimize(result.sizes.get());
    }
}
BENCHMARK(commandLineSizesQuery);

void inputDataTypeNegotiation(benchmark::State& state) {
    auto block = registeredBlock();
    SFcnRecord& record = block->host.record;
    const int32_t standard = block->registry.idOf(CAN_MESSAGE_STANDARD);
    for (auto _ : state) {
        record.methods.mdlSetInputPortDataType(&record, 0, standard);
        benchmark::DoNotOptimize(record.inputPorts[0].dataTypeId);
    }
}
BENCHMARK(inputDataTypeNegotiation);

void codeGenerationOfOneBlock(benchmark::State& state) {
    auto block = registeredBlock();
    SFcnRecord& record = block->host.record;
    for (auto _ : state) {
        block->codegen.clear();
        record.methods.mdlRTW(&record);
        benchmark::DoNotOptimize(block->codegen.text().data());
    }
}
BENCHMARK(codeGenerationOfOneBlock);

}  // namespace

BENCHMARK_MAIN();
