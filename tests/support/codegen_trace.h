// The host's writer calls as one line each, so that a test can state the
// exact sequence of calls a block makes and read a mismatch at a glance.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sim_host/codegen_record.h"

namespace codegen_trace {

// "text <raw text>" for the text writer and
// "<name> k<kind> dt<dtInfo in hex> <rows>x<cols> = <value as the host printed it>"
// for the pair writer. A call the host answered with anything but 1 shows
// " -> <answer>" in place of its value: nothing was written for it.
inline std::string describe(const simhost::CodeGenRecord::WriterCall& call) {
    std::string line;
    if (call.writer == simhost::CodeGenRecord::Writer::Str) {
        line = "text " + call.text;
    } else {
        char shape[64];
        std::snprintf(shape, sizeof shape, " k%d dt0x%X %dx%d", static_cast<int>(call.kind),
                      static_cast<unsigned>(call.dtInfo), static_cast<int>(call.nRows), static_cast<int>(call.nCols));
        line = call.name + shape;
        if (call.answer == 1) line += " = " + call.valueText;
    }
    if (call.answer != 1) line += " -> " + std::to_string(call.answer);
    return line;
}

inline std::vector<std::string> describeTrace(const simhost::CodeGenRecord& record) {
    std::vector<std::string> lines;
    for (const auto& call : record.trace()) lines.push_back(describe(call));
    return lines;
}

// Prints a sequence one call a line, for assertion messages.
inline std::string listing(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n    " + line;
    return text.empty() ? "\n    (no calls)" : text;
}

}  // namespace codegen_trace
