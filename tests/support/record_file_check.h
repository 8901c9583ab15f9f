// For tests that run blockhost: a record file the run wrote must read back
// strictly (record_reader.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/record_reader.h"

namespace record_file_check {

// Every "--rtw FILE" of a blockhost command line whose file the run wrote:
// it did when it ended with status 0, or 1 (a block stopped on an error, so
// its record may be cut short). With any other status blockhost wrote no
// record, and whatever is at FILE is not its to read (an input it refused to
// replace, or an earlier file left as it was).
inline void expectRecordFilesReadBack(const std::vector<std::string>& args, int exitStatus) {
    if (exitStatus != 0 && exitStatus != 1) return;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--rtw" || !std::filesystem::exists(args[i + 1])) continue;
        std::ifstream file(args[i + 1], std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        const record_reader::Record record = record_reader::read(text.str(), exitStatus != 0);
        EXPECT_TRUE(record.ok) << "the record blockhost wrote to " << args[i + 1]
                               << " does not read back: " << record.error;
    }
}

}  // namespace record_file_check
