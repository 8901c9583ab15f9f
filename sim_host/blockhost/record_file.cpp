// The record file: a temporary file made with exclusive creation (so that
// it can never be a file that was already there), written whole, then
// renamed over the target, which on one file system replaces it in one
// step.
#include "record_file.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "block_settings.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace blockhost {

namespace fs = std::filesystem;

namespace {

constexpr int TEMPORARY_NAME_TRIES = 100;  // names already taken before giving up

std::string cannotWrite(const std::string& path) {
    return "--rtw: cannot write the record file " + path;
}

// --- The few file operations, for both systems ------------------------------

#ifdef _WIN32
int createExclusive(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int openForWriting(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_BINARY);
}
long writeSome(int descriptor, const char* data, size_t size) {
    return _write(descriptor, data, static_cast<unsigned>(size < 0x40000000 ? size : 0x40000000));
}
int closeFile(int descriptor) {
    return _close(descriptor);
}
void removeFile(const std::string& path) {
    _unlink(path.c_str());
}
bool replaceWith(const std::string& temporary, const std::string& target) {
    return MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
void copyPermissions(int, const std::string&) {}  // a read-only target was refused when opened
#else
int createExclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int openForWriting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}
long writeSome(int descriptor, const char* data, size_t size) {
    return ::write(descriptor, data, size);
}
int closeFile(int descriptor) {
    return ::close(descriptor);
}
void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}
bool replaceWith(const std::string& temporary, const std::string& target) {
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}
// The record replaces the file, so it takes the file's permissions, as
// writing into the file did.
void copyPermissions(int descriptor, const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) (void)::fchmod(descriptor, info.st_mode & 07777);
}
#endif

constexpr size_t RECORD_BUFFER_BYTES = 65536;  // pieces are written once they add up to this much

bool writeAll(int descriptor, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const long written = writeSome(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

std::string temporaryBeside(const std::string& target, std::mt19937& random) {
    const fs::path file(target);
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (int i = 0; i < 8; ++i) tag += digits[random() % 36];
    return (file.parent_path() / ("." + file.filename().string() + "." + tag + ".tmp")).string();
}

}  // namespace

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    const bool same = fs::equivalent(first, second, error);
    return !error && same;
}

RecordFile::RecordFile(const std::string& path) : path_(path), target_(path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) throw InputError(cannotWrite(path));
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        isDirect_ = true;
        direct_.open(path, std::ios::binary | std::ios::trunc);
        if (!direct_) throw InputError(cannotWrite(path));
        return;
    }
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        target_ = fs::weakly_canonical(path, error).string();
        if (error) throw InputError(cannotWrite(path));
    }
    // A file that could not be written into is not replaced either.
    if (fs::exists(status)) {
        const int probe = openForWriting(target_);
        if (probe < 0) throw InputError(cannotWrite(path));
        closeFile(probe);
    }
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES && descriptor_ < 0; ++attempt) {
        const std::string name = temporaryBeside(target_, random);
        descriptor_ = createExclusive(name);
        if (descriptor_ >= 0) {
            temporary_ = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (descriptor_ < 0) throw InputError(cannotWrite(path));
    if (fs::exists(status)) copyPermissions(descriptor_, target_);
}

RecordFile::~RecordFile() {
    discardTemporary();
}

void RecordFile::discardTemporary() {
    if (descriptor_ >= 0) closeFile(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) removeFile(temporary_);
    temporary_.clear();
}

void RecordFile::write(std::string_view chunk) {
    if (failed_) return;
    buffer_ += chunk;
    if (buffer_.size() >= RECORD_BUFFER_BYTES) writeBuffer();
}

void RecordFile::writeBuffer() {
    if (!failed_) {
        if (isDirect_) {
            direct_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            failed_ = !direct_;
        } else {
            failed_ = !writeAll(descriptor_, buffer_);
        }
    }
    buffer_.clear();
}

void RecordFile::commit() {
    writeBuffer();
    if (isDirect_) {
        direct_.flush();
        if (failed_ || !direct_) throw OutputError("--rtw: writing the record file " + path_ + " failed");
        return;
    }
    const bool closed = closeFile(descriptor_) == 0;
    descriptor_ = -1;
    if (failed_ || !closed || !replaceWith(temporary_, target_)) {
        discardTemporary();
        throw OutputError("--rtw: writing the record file " + path_ + " failed; it is left as it was");
    }
    temporary_.clear();
}

}  // namespace blockhost
