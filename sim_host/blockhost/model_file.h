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
// The file is read as a stream straight into block settings, and checked
// whole before any block runs: every problem is named, in file order (up to
// DIAGNOSTIC_BOUND), until the end of the file or a problem after which
// nothing more can be read (text that is not JSON, nesting past the bound).
#pragma once

#include <cstddef>
#include <deque>
#include <istream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The blocks of a model in file order, as the model holds them while it
// runs: each block's settings packed into the bytes they need (its name, its
// numbers, its source), in chunks that never move, so that a model of a
// million blocks takes about half of what as many BlockSettings would, and
// no more while it grows. A block is unpacked into BlockSettings as it is
// visited.
class BlockList {
public:
    // Visits the blocks in order, each unpacked.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = BlockSettings;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = BlockSettings;

        Iterator(const BlockList& list, size_t index) : list_(&list), index_(index) {}
        BlockSettings operator*() const { return (*list_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

    private:
        const BlockList* list_;  // the list visited, not owned
        size_t index_;           // the block visited next
    };

    void push_back(const BlockSettings& block);
    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // Block index, unpacked.
    BlockSettings operator[](size_t index) const;
    // Block index's name, without unpacking the rest.
    std::string_view name(size_t index) const;
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }

private:
    std::vector<std::unique_ptr<char[]>> chunks_;  // the packed blocks; a block never spans two chunks
    size_t chunkSize_ = 0;                         // bytes of the last chunk
    size_t chunkUsed_ = 0;                         // bytes of the last chunk that hold blocks
    std::deque<const char*> starts_;               // where each block starts, in chunks_
};

struct Model {
    std::string name;         // "name" of the file, or the file's base name
    BlockList blocks;         // in the file's order, at least one
    DiagnosticList warnings;  // values the module will read differently, in file order
};

// Reads and checks a model file, or standard input for STANDARD_INPUT_PATH.
// Throws InputErrors with every problem, each naming the file, the entry
// and its line and column ("model.json:4:17: blocks[1].txMode: expected a
// number, got \"3\""), and the warnings found beside them.
Model loadModelFile(const std::string& path, std::istream& standardInput, size_t bound = MODEL_FILE_BOUND);

// The same for model text from a stream; origin names it in messages, and
// defaultName is the model's name when it has no "name" (it is checked as
// "name" is).
Model readModel(std::istream& in, const std::string& origin, const std::string& defaultName,
                size_t bound = MODEL_FILE_BOUND);
Model parseModel(const std::string& text, const std::string& origin, const std::string& defaultName);

// "16 MiB", "1 GiB", "1000 bytes": a bound as --help and messages state it.
std::string sizeText(size_t bytes);

}  // namespace blockhost
