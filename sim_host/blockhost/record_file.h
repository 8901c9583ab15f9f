// The code-generation record file that --rtw names. It never replaces an
// input and never leaves a half-written record: the record is written to a
// temporary file beside its target, piece by piece as the road makes it, and
// renamed into place only when all of it is there.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace blockhost {

// Output that could not be written: caught in main and turned into
// EXIT_OUTPUT_LOST.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when both paths name one existing file, however each is spelt: the
// same device and file number (on Windows the volume serial number and file
// index), so a hard link or a symbolic link counts too.
bool sameFile(const std::string& first, const std::string& second);

class RecordFile {
public:
    // Checks that a record can go to path and makes the temporary file, so
    // that a path that cannot be written is found before any work is done.
    // Throws InputError when it cannot. A path that names a device or a pipe
    // (/dev/stdout, say) has no file to replace and is written directly; a
    // symbolic link is left in place and the file it names is replaced.
    explicit RecordFile(const std::string& path);
    // Removes the temporary file unless the record was put in place.
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Appends the next piece of the record. A write that fails is
    // remembered, and the rest is not written; commit() reports it.
    void write(std::string_view chunk);
    // Puts the whole record in place. Throws OutputError when that or a
    // write before it failed; the target is then left as it was.
    void commit();

private:
    void discardTemporary();
    void writeBuffer();

    std::string path_;       // as the person named it, for messages
    std::string target_;     // the file replaced: path_, or the file a symbolic link names
    std::string temporary_;  // beside target_; empty once renamed or removed
    int descriptor_ = -1;    // the open temporary file
    std::ofstream direct_;   // a device or a pipe, written in place
    bool isDirect_ = false;
    std::string buffer_;   // pieces not yet written: up to 64 KiB, so that a block's piece is not a system call
    bool failed_ = false;  // a write failed
};

}  // namespace blockhost
