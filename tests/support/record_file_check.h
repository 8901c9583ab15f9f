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
// it did when it ended with status 0. With any other status blockhost wrote
// no record, and whatever is at FILE is not its to read (an input it refused
// to replace, or an earlier file left as it was, since a block stopped). Only a plain file holds a
// record alone: not a device or a FIFO, not a name of the run's own streams
// (/dev/stdout, /proc/self/fd/1, which name other files in this process),
// and not one of ownStreams, the files the run's output went to.
inline void expectRecordFilesReadBack(const std::vector<std::string>& args, int exitStatus,
                                      const std::vector<std::string>& ownStreams = {}) {
    namespace fs = std::filesystem;
    if (exitStatus != 0) return;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& path = args[i + 1];
        if (args[i] != "--rtw" || !fs::is_regular_file(path)) continue;
        if (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0) continue;
        bool isStream = false;
        for (const std::string& stream : ownStreams) {
            std::error_code error;
            isStream = isStream || fs::equivalent(path, stream, error);
        }
        if (isStream) continue;
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        const record_reader::Record record = record_reader::read(text.str(), false);
        EXPECT_TRUE(record.ok) << "the record blockhost wrote to " << path << " does not read back: " << record.error;
    }
}

}  // namespace record_file_check
