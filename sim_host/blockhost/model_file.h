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
// given twice in one object. A file of more than MODEL_FILE_BOUND bytes, or
// nested more than MODEL_FILE_MAX_NESTING levels deep, is refused too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "block_settings.h"

namespace blockhost {

// The largest model file read; a model of many blocks is a few kilobytes.
constexpr size_t MODEL_FILE_BOUND = 16 * 1024 * 1024;
constexpr const char* MODEL_FILE_BOUND_TEXT = "16 MiB";
// The deepest nesting read; the model itself needs 4: the file, "blocks", a block, a list.
constexpr size_t MODEL_FILE_MAX_NESTING = 32;

struct Model {
    std::string name;                   // "name" of the file, or the file's base name
    std::vector<BlockSettings> blocks;  // in the file's order, at least one
};

// Reads and checks a model file. Throws InputError naming the file and the
// offending entry ("model.json: blocks[1].txMode: expected a number, got \"3\"").
Model loadModelFile(const std::string& path);

// The same for model text already read; origin names it in messages, and
// defaultName is the model's name when it has no "name" (it is checked as
// "name" is).
Model parseModel(const std::string& text, const std::string& origin, const std::string& defaultName);

}  // namespace blockhost
