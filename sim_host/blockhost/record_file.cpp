// The record file's target and the way of writing to it (record_file.h). A
// temporary file is made with exclusive creation, so that it can never be a
// file that was already there, and renamed over the target, which on one
// file system replaces it in one step; every other target gets the record
// from a scratch file no stop leaves behind. Every refusal carries the
// system's reason.
#include "record_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "output.h"
#include "platform.h"
#include "process_guard.h"
#include "value_text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace blockhost {

namespace fs = std::filesystem;

namespace {

constexpr const char* RTW_OPTION = "--rtw";
constexpr const char* MSG_CANNOT_WRITE = "cannot write the record file ";
constexpr const char* MSG_WRITE_FAILED = "--rtw: writing the record file ";
constexpr const char* MSG_LEFT_AS_IT_WAS = "; it is left as it was";
constexpr const char* MSG_IS_AN_INPUT = "; the record may not replace an input";
constexpr const char* MSG_SHARES_THE_DOCUMENT =
    "standard output, which holds the --json document; the record cannot go there too";
constexpr const char* MSG_NO_SCRATCH = ": no scratch file for the record can be made in ";
constexpr const char* MSG_STREAM_REFUSED = " failed: the stream refused the write";
constexpr const char* STANDARD_OUTPUT_NAME = "standard output";

// ".NAME.TAG.tmp": what the temporary name adds to the target's.
constexpr size_t TEMPORARY_NAME_OVERHEAD = 1 + 1 + FRESH_TAG_LENGTH + 4;
constexpr size_t DEFAULT_NAME_MAX = 255;  // bytes in one name, where the system cannot say
constexpr int LINK_HOPS_MAX = 40;         // links followed before giving up, as the system's own lookup does
constexpr size_t GATHER_BYTES = 65536;    // the record's pieces are written once they add up to this much

// One file, however it is reached: the same device and file number (on
// Windows the volume serial number and file index).
struct Identity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const Identity&) const = default;
};

// What the target is, as the system says with links followed.
struct Facts {
    bool directory = false;
    std::optional<Identity> identity;  // absent where the system has none (a Windows device)
    uint64_t links = 1;                // hard links to the file
    unsigned owner = 0;                // Linux: user, group and permission bits, which a replacement keeps
    unsigned group = 0;
    unsigned mode = 0;
    bool nullDevice = false;  // the null device, which keeps nothing
};

// --- What only the record file asks of the system, on both systems ------------

#ifdef _WIN32

std::optional<Identity> identityOfHandle(HANDLE handle, uint64_t* links = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    if (links != nullptr) *links = info.nNumberOfLinks;
    return Identity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Opened for no access at all, so that a file in use (a loaded DLL, the
// running program) can be looked at too.
std::optional<Identity> identityOf(const std::string& path, uint64_t* links = nullptr) {
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<Identity> identity = identityOfHandle(handle, links);
    CloseHandle(handle);
    return identity;
}

std::optional<Identity> identityOfDescriptor(int descriptor) {
    return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
}

int factsOf(const std::string& path, Facts& facts) {
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0) return errno;
    facts.directory = (info.st_mode & _S_IFDIR) != 0;
    facts.identity = identityOf(path, &facts.links);
    return 0;
}

// The device a name means, for the names the system keeps for its devices
// in any folder and with any extension ("nul.rtw" too): NUL, CON, AUX, PRN,
// COM1 to COM9, LPT1 to LPT9, and the console's own CONIN$ and CONOUT$;
// empty for any other name.
std::string deviceOfName(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (name == "CONIN$" || name == "CONOUT$") return name;
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name == "NUL" || name == "CON" || name == "AUX" || name == "PRN") return name;
    const bool numbered = name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
                          name[3] >= '1' && name[3] <= '9';
    return numbered ? name : std::string();
}

int createExclusive(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
bool isRegularFile(int descriptor) {
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) == FILE_TYPE_DISK;
}
int emptyFile(int descriptor) {
    return _chsize(descriptor, 0);
}
int syncFile(int descriptor) {
    return _commit(descriptor);
}
// MoveFileEx reports a system error code; the message wants errno's words.
int replaceWith(const std::string& temporary, const std::string& target) {
    if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EACCES; break;
    }
    return -1;
}
size_t nameMaxIn(const fs::path&) {
    return DEFAULT_NAME_MAX;
}
// A symbolic link's target is replaced, the link left in place.
std::string followLinks(const std::string& path, int& error) {
    std::error_code status;
    error = 0;
    if (!fs::is_symlink(fs::symlink_status(path, status))) return path;
    const fs::path target = fs::weakly_canonical(path, status);
    if (status) error = status.value();
    return status ? path : target.string();
}
// The new file takes the folder's permissions, as any file made there; a
// read-only target was refused when it was opened.
bool keepOwnerAndMode(int, const Facts&) {
    return true;
}
bool mayReplace(const Facts&) {
    return true;
}

#else

// The null device as the system numbers it, however a path reaches it.
bool isNullDevice(const struct stat& info) {
    struct stat null {};
    return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           info.st_rdev == null.st_rdev;
}

Identity identityOfStat(const struct stat& info) {
    return Identity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<Identity> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return identityOfStat(info);
}

std::optional<Identity> identityOfDescriptor(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return std::nullopt;
    return identityOfStat(info);
}

int factsOf(const std::string& path, Facts& facts) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    facts.nullDevice = isNullDevice(info);
    facts.directory = S_ISDIR(info.st_mode);
    facts.identity = identityOfStat(info);
    facts.links = info.st_nlink;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.mode = info.st_mode & 07777;
    return 0;
}

std::string deviceOfName(const std::string&) {
    return {};  // Linux's devices are files in /dev, found as such
}

int createExclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
bool isRegularFile(int descriptor) {
    struct stat info {};
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}
int emptyFile(int descriptor) {
    return ::ftruncate(descriptor, 0);
}
int syncFile(int descriptor) {
    return ::fsync(descriptor);
}
int replaceWith(const std::string& temporary, const std::string& target) {
    return ::rename(temporary.c_str(), target.c_str());
}
size_t nameMaxIn(const fs::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : DEFAULT_NAME_MAX;
}

// The name the record is renamed onto or created as: path with the symbolic
// links of its last part followed, each read relative to the folder that
// holds it, up to a name that is no link (or nothing at all: a dangling
// link's target is made). Links in the folders on the way are the system's
// to follow. The name is read, not asked of /proc, so that a link into a
// missing folder gives that folder's name in the refusal.
std::string followLinks(const std::string& path, int& error) {
    error = 0;
    std::string name = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        if (hops == LINK_HOPS_MAX) {
            error = ELOOP;
            return name;
        }
        std::error_code status;
        const fs::path link = fs::read_symlink(name, status);
        if (status) {
            error = status.value();
            return name;
        }
        name = (fs::path(name).parent_path() / link).string();
    }
}

// The replacement is the same file to its owner: its user and group (which
// only a privileged run can give another user's file) and its permission
// bits, set after the owner, which clears the set-id bits.
bool keepOwnerAndMode(int temporary, const Facts& facts) {
    struct stat made {};
    if (::fstat(temporary, &made) != 0) return false;
    if ((made.st_uid != facts.owner || made.st_gid != facts.group) &&
        ::fchown(temporary, facts.owner, facts.group) != 0) {
        return false;
    }
    return ::fchmod(temporary, facts.mode) == 0;
}

// Whether a replacement can be the same file to its owner and can take its
// place at all: an unprivileged run replaces only its own files. Another
// user's file could not be given back to its owner, and in a sticky folder
// (/tmp, say) only the file's owner (or the folder's) may rename over it;
// both are found here, before the road, not by a rename that fails after it.
// The group is tried when the temporary file is made (keepOwnerAndMode).
bool mayReplace(const Facts& facts) {
    const uid_t me = ::geteuid();
    return me == 0 || facts.owner == me;
}

#endif

// ".NAME.TAG.tmp" beside target. A long NAME is cut (at a character
// boundary of UTF-8) so that the whole fits the folder's limit for one name:
// a target whose own name just fits is still written.
std::string temporaryBeside(const std::string& target, const std::string& tag) {
    const fs::path file(target);
    std::string name = file.filename().string();
    const size_t nameMax = nameMaxIn(file.parent_path());
    const size_t room = nameMax > TEMPORARY_NAME_OVERHEAD ? nameMax - TEMPORARY_NAME_OVERHEAD : 0;
    if (name.size() > room) {
        size_t keep = room;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return (file.parent_path() / ("." + name + "." + tag + ".tmp")).string();
}

// where: after the reason, the file that failed when it is not the target
// (" (its scratch file in /tmp)"); leftAsItWas: the target was not touched.
[[noreturn]] void writeFailed(const std::string& path, int error, bool leftAsItWas, const std::string& where = "") {
    throw OutputError(MSG_WRITE_FAILED + printablePath(path) + " failed: " + std::strerror(error) + where +
                          (leftAsItWas ? MSG_LEFT_AS_IT_WAS : ""),
                      DiagnosticCode::RecordWriteFailed);
}

}  // namespace

RecordFile::RecordFile(const std::string& path, const std::vector<InputFile>& inputs, Output& out, Output& err,
                       bool documentOnOutput)
    : path_(path), out_(&out) {
    const auto ownStream = [&](Output& stream) {
        if (&stream == &out && documentOnOutput) {
            refuseValue(DiagnosticCode::RecordUnwritable, RTW_OPTION,
                        printableText(path) + " is " + MSG_SHARES_THE_DOCUMENT);
        }
        way_ = RecordWay::OwnStream;
        ownStream_ = &stream;
        createScratch();
    };
    if (path == STANDARD_OUTPUT_PATH) {
        ownStream(out);
        return;
    }
    if (const std::string device = deviceOfName(path); !device.empty()) {
        way_ = RecordWay::Stream;
        descriptor_ = openToWrite(path);
        if (descriptor_ < 0) fail(errno);
        if (device != "NUL") createScratch();
        return;
    }
    Facts facts;
    if (const int error = factsOf(path, facts); error != 0) {
        if (error != ENOENT) fail(error);
        // Nothing there, or a dangling link: a new file, where the link leads.
        int linkError = 0;
        const std::string target = followLinks(path, linkError);
        if (linkError != 0) fail(linkError);
        createTemporaryBeside(target);
        return;
    }
    if (facts.directory) fail(EISDIR);
    if (facts.identity && !facts.nullDevice) {
        for (const InputFile& input : inputs) {
            if (identityOf(input.path) == facts.identity) {
                refuseValue(DiagnosticCode::RecordIsInput, RTW_OPTION,
                            printablePath(path) + " is " + input.what + MSG_IS_AN_INPUT);
            }
        }
        // The same open file as our own output (/dev/stdout, or the file
        // standard output was sent to): renaming over it would take the
        // report away, and writing into it beside the report would mix both.
        // A descriptor closed at start is the null device now, and was never
        // the target.
        const ClosedStreams& closed = closedAtStart();
        if (!closed.output && identityOfDescriptor(1) == facts.identity) {
            ownStream(out);
            return;
        }
        if (!closed.error && identityOfDescriptor(2) == facts.identity) {
            ownStream(err);
            return;
        }
    }
    // A file that cannot be written into is not replaced either.
    descriptor_ = openToWrite(path);
    if (descriptor_ < 0) fail(errno);
    if (!isRegularFile(descriptor_)) {
        way_ = RecordWay::Stream;
        if (!facts.nullDevice) createScratch();
        return;
    }
    // Written in place unless a rename puts the same file there: every hard
    // link must see the record, and a name that leads elsewhere than the file
    // opened (a /proc/self/fd link to a deleted file) has nothing to rename.
    int linkError = 0;
    const std::string target = followLinks(path, linkError);
    if (facts.links == 1 && linkError == 0 && identityOf(target) == facts.identity && mayReplace(facts)) {
        const int inPlace = std::exchange(descriptor_, -1);
        try {
            createTemporaryBeside(target);
        } catch (...) {
            closeFile(inPlace);
            throw;
        }
        if (keepOwnerAndMode(descriptor_, facts)) {
            closeFile(inPlace);
            return;
        }
        discardTemporary();
        descriptor_ = inPlace;
    }
    way_ = RecordWay::InPlace;
    createScratch();
}

RecordFile::~RecordFile() {
    abandon();
    if (scratch_ >= 0) closeFile(scratch_);
}

// Where the record waits until it is complete. Nothing to remove after a
// stop: it has no name that outlives the program.
void RecordFile::createScratch() {
    scratch_ = createScratchFile(scratchFolder_);
    if (scratch_ < 0) {
        const int error = errno;
        closeDescriptor();
        refuseValue(DiagnosticCode::RecordUnwritable, RTW_OPTION,
                    MSG_CANNOT_WRITE + targetName() + MSG_NO_SCRATCH + scratchFolder_ + ": " + std::strerror(error));
    }
}

std::string RecordFile::targetName() const {
    return path_ == STANDARD_OUTPUT_PATH ? STANDARD_OUTPUT_NAME : path_;
}

// Made with the stop signals held, so that from the moment the file exists
// a stop by signal removes it.
void RecordFile::createTemporaryBeside(const std::string& target) {
    const HeldSignals held;
    std::string name;
    const int descriptor = createUnderFreshName(
        [&target](const std::string& tag) { return temporaryBeside(target, tag); }, createExclusive, name);
    if (descriptor < 0) fail(errno);
    way_ = RecordWay::Replace;
    target_ = target;
    temporary_ = std::move(name);
    descriptor_ = descriptor;
    publishTemporary(temporary_.c_str(), descriptor_);
}

void RecordFile::discardTemporary() {
    if (temporary_.empty()) return;
    const HeldSignals held;
    withdrawTemporary();
    closeDescriptor();
    removeFile(temporary_.c_str());
    temporary_.clear();
}

void RecordFile::closeDescriptor() {
    if (descriptor_ >= 0) closeFile(descriptor_);
    descriptor_ = -1;
}

// A file whose close fails may not hold what was written (a full disk over
// the network, say).
void RecordFile::closeChecked() {
    const int closed = closeFile(descriptor_);
    const int error = errno;
    descriptor_ = -1;
    if (closed != 0) writeFailed(path_, error, way_ == RecordWay::Replace);
}

void RecordFile::fail(int error) const {
    refuseValue(DiagnosticCode::RecordUnwritable, RTW_OPTION,
                MSG_CANNOT_WRITE + printablePath(path_) + ": " + std::strerror(error));
}

void RecordFile::write(std::string_view chunk) {
    if (writeError_ != 0) return;
    // A chunk as large as a gathering goes out as it is, not copied: one
    // block's record may be a hundred megabytes.
    if (gathered_.size() + chunk.size() < GATHER_BYTES) {
        gathered_.append(chunk);
        return;
    }
    writeGathered();
    writeOut(chunk);
}

void RecordFile::writeGathered() {
    writeOut(gathered_);
    gathered_.clear();
}

void RecordFile::writeOut(std::string_view text) {
    const int to = scratch_ >= 0 ? scratch_ : descriptor_;
    if (writeError_ == 0 && !text.empty() && !writeAll(to, text)) writeError_ = errno;
}

void RecordFile::commit() {
    writeGathered();
    const std::string inScratch = " (its scratch file in " + scratchFolder_ + ")";
    // The record could not be written where it waits: the target is as it was.
    if (writeError_ != 0) {
        writeFailed(targetName(), writeError_, way_ == RecordWay::Replace || scratch_ >= 0,
                    scratch_ >= 0 ? inScratch : "");
    }
    switch (way_) {
    case RecordWay::OwnStream: {
        Output& stream = *ownStream_;
        const bool read = readFileFromStart(scratch_, [&stream](std::string_view piece) {
            stream.write(piece);
            return !stream.lost();
        });
        const int error = errno;
        // The report's end follows only once the stream has taken the record.
        if (read) stream.flush();
        if (stream.lost()) {
            throw OutputError(MSG_WRITE_FAILED + targetName() + MSG_STREAM_REFUSED, DiagnosticCode::RecordWriteFailed);
        }
        if (!read) writeFailed(targetName(), error, true, inScratch);
        break;
    }
    case RecordWay::InPlace:
    case RecordWay::Stream:
        if (scratch_ >= 0) {
            if (way_ == RecordWay::InPlace && emptyFile(descriptor_) != 0) writeFailed(path_, errno, true);
            if (!readFileFromStart(scratch_, [this](std::string_view piece) { return writeAll(descriptor_, piece); })) {
                writeFailed(path_, errno, false);
            }
        }
        closeChecked();
        break;
    case RecordWay::Replace: {
        // Only a replacement is made durable before it takes the target's
        // place; a device or a file written in place is as durable as the
        // writes into it.
        if (syncFile(descriptor_) != 0) writeFailed(path_, errno, true);
        const HeldSignals held;
        publishTemporary(temporary_.c_str(), -1);
        closeChecked();
        if (replaceWith(temporary_, target_) != 0) writeFailed(path_, errno, true);
        withdrawTemporary();
        temporary_.clear();
        break;
    }
    }
}

void RecordFile::abandon() {
    discardTemporary();
    closeDescriptor();
}

}  // namespace blockhost
