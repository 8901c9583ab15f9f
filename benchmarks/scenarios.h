// The calls the benchmarks and the instruction-count driver make, and their
// floors, set up once so that the two measure exactly the same work.
//
// Every call goes through the project's host (sim_host): the module and the
// floor entries are opened with dlopen and called through callMexFunction,
// or through the method slots and writer functions of a host block record,
// as the host calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim_host/codegen_record.h"
#include "sim_host/data_type_registry.h"
#include "sim_host/host_block.h"
#include "sim_host/mx_array.h"

namespace scenarios {

// The module and the floor entries, each loaded once.
const simhost::LoadedModule& module();
const simhost::LoadedModule& floorEmpty();         // returns nothing
const simhost::LoadedModule& floorSizes38();       // returns a filled 38-by-1 vector
const simhost::LoadedModule& floorRequiredWork();  // the host calls a command-line registration needs
const simhost::LoadedModule& floorErrorStatus();   // by flag: only sets the error status

simhost::ArrayPtr int32Buffers(size_t count);   // 0, 1, 2, ... as int32
simhost::ArrayPtr doubleBuffers(size_t count);  // the same numbers as doubles

// Module 1, SampleTime 0.01, the given TxMode and Buffers, FifoQueueLength 10.
std::vector<simhost::ArrayPtr> dialogParams(double txMode, simhost::ArrayPtr buffers);

// A block instance of the host, registered through the module's host
// registration call. Never moves: the module holds its record's address.
struct Block : simhost::BlockOnHost {
    Block();
};
std::unique_ptr<Block> registeredBlock(double txMode, simhost::ArrayPtr buffers);
inline std::unique_ptr<Block> registeredBlock(double txMode = 3) {
    return registeredBlock(txMode, int32Buffers(3));
}

// Right-hand arguments of an entry call, kept alive for repeated calls.
using EntryArgs = simhost::CallArguments;
// The command-line form with nrhs arguments (at least 4): three empty
// arrays, the flag 0, then the five dialog parameters of TxMode 3 and, past
// nine arguments, further zeros.
EntryArgs commandLineArgs(size_t nrhs = 9);
// The host's registration call for the block: its record address and the
// record version in the second argument, then its dialog parameters.
EntryArgs hostRegistrationArgs(Block& block);
// A method call by flag: three empty arrays and the flag.
EntryArgs dispatchArgs(double flag);

// One registration call (nlhs 1); the returned vector is destroyed.
void registrationCall(const simhost::LoadedModule& entry, const EntryArgs& args);
// One method call by flag on the block's record (nlhs -1).
void dispatchCall(const simhost::LoadedModule& entry, Block& block, const EntryArgs& args);

// The host's side of the block's calls, without the module: the host
// services that mdlInitializeSizes and mdlSetInputPortDataType call, and
// the writer calls that mdlRTW makes, each with the same arguments.
void sizesHostServices(Block& block);
void negotiationHostServices(Block& block, int32_t dataTypeId);
void codeGenerationHostWriters(Block& block);

// Host logs that grow with every call are emptied (without freeing) by every
// loop, module and floor alike, so that a long run measures a steady state.
inline void forgetHostLogs(Block& block) {
    block.registry.clearCalls();
    block.codegen.clear();
}

}  // namespace scenarios

namespace scenarios {

// Exits with a message unless every floor does the same host work as the
// call it stands for: the 38-by-1 floor returns the module's sizes vector,
// the required-work floor returns it too and asks for the same mxCalloc
// blocks, the writer floor writes the module's record text, the
// error-status floor leaves the status of a refusal, and the flags used by
// the benchmarks reach what they are meant to reach.
void checkFloorsMatchTheirCalls();

}  // namespace scenarios
