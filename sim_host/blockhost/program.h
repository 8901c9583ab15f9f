// blockhost as a whole, from its arguments to its exit status, with the
// streams it writes to given: main passes standard output and error, and
// the fuzz target (fuzz/fuzz_blockhost_model.cpp) runs the same program in
// its own process with streams of its own.
#pragma once

#include <istream>
#include <ostream>

#include "output.h"

namespace blockhost {

// Parses argv (argv[0] is the program, as main gets it), runs the command
// and answers the exit status (exit_status.h). Reports go to out, messages
// to err; a stream that could not be written is lost output, whatever the
// command ended with. Both are flushed before it returns. `model -` reads
// the model from in.
int runBlockhost(int argc, const char* const argv[], std::istream& in, Output& out, Output& err);

// The same with C++ streams, which are written as no one watches them: when
// a buffer fills and at the end.
int runBlockhost(int argc, const char* const argv[], std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace blockhost
