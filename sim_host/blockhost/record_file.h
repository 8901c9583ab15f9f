// The code-generation record file that --rtw names. What the target is
// decides, once and before the road, how the record is written to it (the
// table "Where the record goes" in README.md says the rule per kind):
//   - a plain file, or a new one, is replaced through a temporary file beside
//     it, renamed into place only when the whole record is there;
//   - a plain file that a rename would change into another file (one with
//     other hard links, another owner or group that cannot be kept, one in a
//     sticky folder that may not be renamed over) is written in place;
//   - a device, a FIFO, a pipe is written as a stream;
//   - the file already open as blockhost's standard output or error is that
//     stream: the record follows the report there;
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
    InPlace,    // the target's own file, emptied by the first write and written over
    Stream,     // a device or a FIFO, written as the record comes
    OwnStream,  // blockhost's standard output or error: held, then written after the report
};

class RecordFile {
public:
    // Decides how the record goes to path and opens what it writes to (the
    // temporary file, the target, the device), so that a target that cannot
    // be written is found before any work is done. Throws InputError, with
    // the system's reason, for a path that cannot be written, a directory, or
    // one of inputs. out and err are the program's standard output and error:
    // a target that is the same open file as descriptor 1 or 2 is written
    // through them, after the report (writeAfterReport).
    RecordFile(const std::string& path, const std::vector<InputFile>& inputs, Output& out, Output& err);
    // Removes the temporary file unless commit() put it in place.
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // The next part of the record; called as often as the record is produced.
    // Pieces are gathered up to 64 KiB before they are written, so that a
    // block's piece is not a system call of its own; a larger piece is
    // written as it stands. A write that fails is
    // remembered and the rest is not written: the road goes on, and commit()
    // reports it.
    void write(std::string_view chunk);
    // The record is complete: flushed to the disk and renamed into place, or
    // its file closed. Throws OutputError when that or a write before it
    // failed; a replaced target is then left as it was.
    void commit();
    // For RecordWay::OwnStream, writes the committed record to the stream it
    // holds; nothing for the other ways. Called once the report is complete;
    // a failed write shows in that stream's state, as the report's would.
    void writeAfterReport();

    RecordWay way() const { return way_; }

private:
    void createTemporaryBeside(const std::string& target);
    void discardTemporary();
    void closeDescriptor();
    void closeChecked();
    void writeGathered();
    void writeOut(std::string_view text);
    [[noreturn]] void fail(int error) const;

    std::string path_;  // as the person named it, for messages
    RecordWay way_ = RecordWay::Replace;
    std::string target_;           // Replace: the file renamed over (path_, or where its links lead)
    std::string temporary_;        // Replace: beside target_; empty once renamed or removed
    int descriptor_ = -1;          // the temporary file, the target or the device written to
    bool emptied_ = false;         // InPlace: the target's old content is gone
    Output* ownStream_ = nullptr;  // OwnStream: standard output or error
    std::string held_;             // OwnStream: the record until the report is complete
    std::string gathered_;         // pieces not yet written, up to 64 KiB
    int writeError_ = 0;           // the reason of the first write that failed; 0: none
    bool committed_ = false;
};

}  // namespace blockhost
