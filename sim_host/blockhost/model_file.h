// Model files: several CAN Transmit block instances described in JSON,
//
//   {"name": "can_model",
//    "blocks": [{"name": "tx_queued", "module": 1, "sampleTime": [0.01, 0],
//                "txMode": 3, "buffers": [0, 1, 2], "fifoQueueLength": 10,
//                "input": "standard"}, ...]}
//
// Every key of a block but "name" may be left out and takes the value that
// `blockhost run` takes without options. A key that is not known is refused,
// so a misspelt parameter never silently takes its default, and so is a key
// given twice in one object. A file larger than its bound (--max-model-size,
// MODEL_FILE_BOUND by default) or nested more than MODEL_FILE_MAX_NESTING
// levels deep is refused too.
//
// The file is read as a stream, each value straight into the block settings
// it sets, so that what a model costs is its settings and never its text.
// It is checked whole before any block runs, so that a bad entry late in the
// file leaves no half-run model behind: every problem is named, in file
// order (up to DIAGNOSTIC_BOUND), until the end of the file or a problem
// after which nothing more can be read (text that is not JSON, nesting past
// the bound).
#pragma once

#include <cstddef>
#include <deque>
#include <istream>
#include <streambuf>
#include <string>

#include "block_settings.h"
#include "diagnostics.h"

namespace blockhost {

// The largest model file read by default (--max-model-size sets another).
// What blockhost holds of a model is its block settings, not the file, so
// the bound is one of memory for the settings: a block in the example's
// shape is some hundred bytes of JSON, and the default takes millions.
constexpr size_t MODEL_FILE_BOUND = size_t{1} << 30;
// The deepest nesting read; the model itself needs 4: the file, "blocks", a block, a list.
constexpr size_t MODEL_FILE_MAX_NESTING = 32;
// The model file's name that means standard input, and how messages name it.
constexpr const char* STANDARD_INPUT_PATH = "-";
constexpr const char* STANDARD_INPUT_NAME = "<stdin>";
// The name of a model read from standard input that has no "name".
constexpr const char* STANDARD_INPUT_MODEL_NAME = "stdin";

struct Model {
    std::string name;                  // "name" of the file, or the file's base name
    std::deque<BlockSettings> blocks;  // in the file's order, at least one; a block never moves
    DiagnosticList warnings;           // values the module will read differently, in file order
};

// Reads and checks a model file, or standard input for STANDARD_INPUT_PATH.
// Throws InputErrors with every problem, each naming the file, the entry
// and its line and column ("model.json:4:17: blocks[1].txMode: expected a
// number, got \"3\""), and the warnings found beside them.
Model loadModelFile(const std::string& path, std::istream& standardInput, size_t bound = MODEL_FILE_BOUND);

// The same for model text from a stream; origin names it in messages
// (STANDARD_INPUT_NAME: standard input, as its refusals say), and
// defaultName is the model's name when it has no "name" (it is checked as
// "name" is).
Model readModel(std::istream& in, const std::string& origin, const std::string& defaultName,
                size_t bound = MODEL_FILE_BOUND);
Model parseModel(const std::string& text, const std::string& origin, const std::string& defaultName);

// A file descriptor as the model reader reads it, with the system's own
// read calls: a read takes no more than it is asked for, so that nothing is
// taken from a pipe past the reader's bound; input that is not there yet is
// waited for; and a read the system refuses throws std::system_error with
// its reason, which the reader names ("cannot read standard input: Is a
// directory"). main reads standard input through one.
class DescriptorInput : public std::streambuf {
public:
    // closedAtStart: the descriptor was closed when the program started and
    // has been opened on the null device since; it reads as the closed
    // descriptor did (EBADF), not as an empty input.
    explicit DescriptorInput(int descriptor, bool closedAtStart = false)
        : descriptor_(descriptor), closed_(closedAtStart) {}

protected:
    std::streamsize xsgetn(char* data, std::streamsize count) override;
    int_type underflow() override;

private:
    int descriptor_;  // not owned
    bool closed_;
    char byte_ = 0;  // what underflow read last
};

// "16 MiB", "1 GiB", "1000 bytes": a bound as --help and messages state it.
std::string sizeText(size_t bytes);

}  // namespace blockhost
