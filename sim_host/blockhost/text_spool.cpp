// The spool: a string while the text is small, then an unnamed temporary
// file read back in pieces cut at line breaks.
#include "text_spool.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "record_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace blockhost {

namespace {

constexpr size_t SPOOL_MEMORY_BYTES = 1024 * 1024;  // held in memory up to this much
constexpr size_t SPOOL_PIECE_BYTES = 65536;         // written and read back in pieces of about this size
constexpr int TEMPORARY_NAME_TRIES = 100;           // names already taken before giving up

constexpr const char* MSG_SPOOL_FAILED =
    "--json: the record could not be kept for the end of the document: a temporary file could not be written";

// Made with exclusive creation in the system's folder for temporary files,
// so that it is never a file that was there; it leaves no name behind.
std::FILE* unnamedTemporaryFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return nullptr;
    std::mt19937 random(std::random_device{}());
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        std::string tag;
        for (int i = 0; i < 12; ++i) tag += digits[random() % 36];
        const std::string path = (folder / ("blockhost-record-" + tag + ".tmp")).string();
#ifdef _WIN32
        const int descriptor = _open(
            path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
#else
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
#ifndef _WIN32
        ::unlink(path.c_str());
#endif
#ifdef _WIN32
        std::FILE* file = _fdopen(descriptor, "w+b");
#else
        std::FILE* file = fdopen(descriptor, "w+b");
#endif
        if (file == nullptr) {
#ifdef _WIN32
            _close(descriptor);
#else
            ::close(descriptor);
#endif
        }
        return file;
    }
    return nullptr;
}

}  // namespace

TextSpool::~TextSpool() {
    if (file_ != nullptr) std::fclose(file_);
}

void TextSpool::append(std::string_view text) {
    held_ += text;
    if (file_ != nullptr) {
        if (held_.size() >= SPOOL_PIECE_BYTES) writeHeld();
    } else if (held_.size() > SPOOL_MEMORY_BYTES && !noFile_) {
        noFile_ = !spill();
    }
}

bool TextSpool::spill() {
    file_ = unnamedTemporaryFile();
    if (file_ == nullptr) return false;
    writeHeld();
    held_.shrink_to_fit();
    return true;
}

void TextSpool::writeHeld() {
    if (!failed_ && std::fwrite(held_.data(), 1, held_.size(), file_) != held_.size()) failed_ = true;
    held_.clear();
}

// A piece is cut after the last line break of what was read; the rest goes
// in front of the next piece.
void TextSpool::replay(const std::function<void(std::string_view)>& take) {
    if (file_ == nullptr) {
        if (!held_.empty()) take(held_);
        return;
    }
    writeHeld();
    if (failed_ || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) throw OutputError(MSG_SPOOL_FAILED);
    std::string piece;
    std::string read(SPOOL_PIECE_BYTES, '\0');
    while (true) {
        const size_t count = std::fread(read.data(), 1, read.size(), file_);
        if (count == 0) break;
        piece.append(read, 0, count);
        const size_t lastBreak = piece.rfind('\n');
        if (lastBreak == std::string::npos) continue;
        take(std::string_view(piece).substr(0, lastBreak + 1));
        piece.erase(0, lastBreak + 1);
    }
    if (std::ferror(file_)) throw OutputError(MSG_SPOOL_FAILED);
    if (!piece.empty()) take(piece);
}

}  // namespace blockhost
