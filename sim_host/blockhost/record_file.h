// The code-generation record file that --rtw names. What the target is
// decides, once and before the road, how the record is written to it (the
// table "Where `--rtw` puts the record" in README.md says the rule per kind). The
// target receives the record only once every block completed; until then
// it is written where no one reads it, and a stopped model leaves the
// target as it was:
//   - a plain file, or a new one, is replaced through a temporary file beside
//     it, renamed into place at the end;
//   - a plain file that a rename would change into another file (one with
//     other hard links, another owner or group that cannot be kept, one in a
//     sticky folder that may not be renamed over) is written in place at the
//     end, from a scratch file;
//   - a device, a FIFO, a pipe is written as a stream at the end, from a
//     scratch file; the null device at once, since it keeps nothing;
//   - "-", or the file already open as blockhost's standard output or error,
//     is that stream, written at the end from a scratch file, before the
//     report's end (with the record on standard output the text report goes
//     to standard error; a --json document and the record cannot share it);
//   - a directory, an input, a file blockhost has loaded, or a path that
//     cannot be written is refused with the reason, before any work is done.
// A symbolic link is followed, dangling or not: the file it names is the
// target, and the link stays.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "output.h"

namespace blockhost {

// A file the record may never replace, however the target is spelt (a hard
// or a symbolic link to it counts too).
struct InputFile {
    std::string path;  // as the program knows it
    std::string what;  // for the message: "the module file", "the model file", ...
};

// How the record reaches its target.
enum class RecordWay {
    Replace,    // a temporary file beside the target, renamed over it by commit()
    InPlace,    // the target's own file, emptied and written over by commit()
    Stream,     // a device or a FIFO, written by commit() (the null device as the record comes)
    OwnStream,  // blockhost's standard output or error, written by commit()
};

// "-" for --rtw: standard output, as `model -` reads standard input.
constexpr const char* STANDARD_OUTPUT_PATH = "-";

class RecordFile {
public:
    // Decides how the record goes to path (above) and opens what it writes
    // to (the temporary file, the target, the device, the scratch file);
    // throws InputError for a target refused. out and err are the program's
    // standard output and error, through which "-" and a target that is the
    // same open file as descriptor 1 or 2 are written; documentOnOutput:
    // standard output holds the --json document. The null device is never
    // one of them, nor a descriptor that was closed at start.
    RecordFile(const std::string& path, const std::vector<InputFile>& inputs, Output& out, Output& err,
               bool documentOnOutput);
    // Removes the temporary file unless commit() put it in place.
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // The next part of the record; called as often as the record is produced.
    // Pieces are gathered up to 64 KiB before they are written, so that a
    // block's piece is not a system call of its own; a larger piece is
    // written as it stands. A write that fails is remembered and the rest is
    // not written: the road goes on, and commit() reports it.
    void write(std::string_view chunk);
    // The record is complete (every block completed): it goes to its
    // target, flushed to the disk and renamed into place, written into the
    // file or the stream. Throws OutputError when that or a write before it
    // failed; a replaced target is then left as it was. One of commit() and
    // abandon() is called, once.
    void commit();
    // The record is not complete: the target is left as it was (a new file
    // is not made, a stream gets nothing).
    void abandon();

    RecordWay way() const { return way_; }
    // Whether the record goes to blockhost's standard output.
    bool toStandardOutput() const { return ownStream_ == out_; }
    // The target for a message: the path as named, "standard output" for "-".
    std::string targetName() const;

private:
    void createTemporaryBeside(const std::string& target);
    void discardTemporary();
    void closeDescriptor();
    void closeChecked();
    void createScratch();
    void writeGathered();
    void writeOut(std::string_view text);
    [[noreturn]] void fail(int error) const;

    std::string path_;  // as the person named it, for messages
    RecordWay way_ = RecordWay::Replace;
    std::string target_;           // Replace: the file renamed over (path_, or where its links lead)
    std::string temporary_;        // Replace: beside target_; empty once renamed or removed
    int descriptor_ = -1;          // the temporary file, the target or the device; -1 for OwnStream
    int scratch_ = -1;             // InPlace, Stream and OwnStream: the record until commit(); -1: none
    std::string scratchFolder_;    // where scratch_ is, for messages
    Output* out_ = nullptr;        // standard output
    Output* ownStream_ = nullptr;  // OwnStream: standard output or error
    std::string gathered_;         // pieces not yet written, up to 64 KiB
    int writeError_ = 0;           // the reason of the first write that failed; 0: none
};

}  // namespace blockhost
