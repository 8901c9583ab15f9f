// blockhost's two output streams, standard output and standard error, each
// written through one buffer: the reports append to it, and it is handed to
// the stream when it fills, at the end of each block when someone watches
// the stream at a terminal, and at the end of the program. Every hand-over
// is checked; once the stream refuses one, the output is lost, nothing more
// is written to it, and the program ends with EXIT_OUTPUT_LOST.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "diagnostics.h"

namespace blockhost {

// Output that could not be written: reported with its code (OutputLost, or
// RecordWriteFailed for the record file) and turned into EXIT_OUTPUT_LOST.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const std::string& text, DiagnosticCode code = DiagnosticCode::OutputLost)
        : std::runtime_error(text), code_(code) {}
    DiagnosticCode code() const { return code_; }

private:
    DiagnosticCode code_;
};

// Where an Output's buffer goes.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all of it; false when the stream refused any of it.
    virtual bool write(const char* data, size_t size) = 0;
    // Pushes what was written on to the device, where the sink keeps a
    // buffer of its own; false when that failed.
    virtual bool flush() { return true; }
};

// A file descriptor of this process (1 for standard output, 2 for standard
// error), written with the system's own write calls.
std::unique_ptr<OutputSink> descriptorSink(int descriptor);
// A C++ stream: what the program writes to when it runs inside another
// program (the fuzz target, tests) with streams of its own.
std::unique_ptr<OutputSink> streamSink(std::ostream& stream);

class Output {
public:
    // interactive: someone watches the stream (a terminal), so each block's
    // report is handed over as soon as the block is done.
    Output(std::unique_ptr<OutputSink> sink, bool interactive);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view text) {
        if (text.size() <= static_cast<size_t>(end_ - next_)) {
            std::memcpy(next_, text.data(), text.size());
            next_ += text.size();
        } else {
            writeLong(text);
        }
    }
    // The hand-over in a call of its own, the last thing put() does: a
    // writer that ends with put() then makes no call it comes back from.
    void put(char c) {
        if (next_ == end_) return putAfterHandOver(c);
        *next_++ = c;
    }
    // count copies of c (an indent).
    void repeat(char c, size_t count);

    // For a writer that puts several short pieces together: room for size
    // bytes (at most ROOM_LIMIT) at the end of the buffer, which it fills and
    // then adds with advance(size), or advanceTo(the end of what it wrote).
    // spare() is the room there is without a hand-over.
    static constexpr size_t ROOM_LIMIT = 4096;
    char* room(size_t size) {
        if (spare() < size) handOver();
        return next_;
    }
    void advance(size_t size) { next_ += size; }
    void advanceTo(char* end) { next_ = end; }
    size_t spare() const { return static_cast<size_t>(end_ - next_); }

    Output& operator<<(std::string_view text) {
        write(text);
        return *this;
    }
    Output& operator<<(char c) {
        put(c);
        return *this;
    }
    // The one way blockhost writes a double, in its reports, its documents
    // and its record alike (simhost::numberText): the shortest text that
    // reads back as the same double, as std::to_chars writes it ("0.01",
    // "10", "1e+06", "inf").
    // A single goes out in its own shortest digits, as the record writes it.
    // shortest() writes it at `at`, where there is room for 32 bytes, and
    // answers where it ends.
    template <typename Floating, std::enable_if_t<std::is_floating_point_v<Floating>, int> = 0>
    void writeShortest(Floating value) {
        advanceTo(shortest(room(32), value));
    }
    template <typename Floating, std::enable_if_t<std::is_floating_point_v<Floating>, int> = 0>
    static char* shortest(char* at, Floating value) {
        return std::to_chars(at, at + 32, value).ptr;
    }

    // Whole numbers in decimal. Doubles have no operator: a report says
    // which of them it writes (the JSON writer: no infinities).
    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> &&
                                                     !std::is_same_v<Integer, char>,
                                                 int> = 0>
    Output& operator<<(Integer value) {
        char* at = room(24);
        advance(static_cast<size_t>(std::to_chars(at, at + 24, value).ptr - at));
        return *this;
    }

    // A block's report is complete: handed over now when someone watches.
    void endOfBlock() {
        if (interactive_) flush();
    }
    // Hands everything to the stream and has the sink push it on.
    void flush();
    // The stream refused a write: what was not handed over is dropped, and
    // so is everything written from now on.
    bool lost() const { return lost_; }

private:
    void writeLong(std::string_view text);
    void putAfterHandOver(char c);
    void handOver();

    std::unique_ptr<OutputSink> sink_;
    bool interactive_;
    std::vector<char> buffer_;
    char* next_;  // in buffer_: where the next byte goes; the bytes before it are not yet handed over
    char* end_;   // the end of buffer_
    bool lost_ = false;
};

}  // namespace blockhost
