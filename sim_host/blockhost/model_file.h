// Model files: several CAN Transmit block instances described in JSON,
//
//   {"name": "can_model",
//    "blocks": [{"name": "tx_queued", "module": 1, "sampleTime": [0.01, 0],
//                "txMode": 3, "buffers": [0, 1, 2], "fifoQueueLength": 10,
//                "input": "standard"}, ...]}
//
// Every key of a block but "name" may be left out and takes the value that
// `blockhost run` takes without options. A key that is not known is refused,
// so a misspelt parameter never silently takes its default.
#pragma once

#include <string>
#include <vector>

#include "block_settings.h"

namespace blockhost {

struct Model {
    std::string name;               // "name" of the file, or the file's base name
    std::vector<BlockSettings> blocks;  // in the file's order, at least one
};

// Reads and checks a model file. Throws InputError naming the file and the
// offending entry ("model.json: blocks[1].txMode: expected a number, got \"3\"").
Model loadModelFile(const std::string& path);

// The same for model text already read; origin names it in messages.
Model parseModel(const std::string& text, const std::string& origin, const std::string& defaultName);

}  // namespace blockhost
