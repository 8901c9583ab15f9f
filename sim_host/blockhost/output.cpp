// The buffer of each output stream and the sinks it hands text to.
#include "output.h"

#include "platform.h"

namespace blockhost {

namespace {

// Handed over whole when it fills: one system call per 64 KiB of report.
constexpr size_t OUTPUT_BUFFER_BYTES = 65536;

class DescriptorSink : public OutputSink {
public:
    explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

    bool write(const char* data, size_t size) override { return writeAll(descriptor_, std::string_view(data, size)); }

private:
    int descriptor_;
};

class StreamSink : public OutputSink {
public:
    explicit StreamSink(std::ostream& stream) : stream_(stream) {}

    bool write(const char* data, size_t size) override {
        stream_.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(stream_);
    }
    bool flush() override {
        stream_.flush();
        return static_cast<bool>(stream_);
    }

private:
    std::ostream& stream_;
};

}  // namespace

std::unique_ptr<OutputSink> descriptorSink(int descriptor) {
    return std::make_unique<DescriptorSink>(descriptor);
}

std::unique_ptr<OutputSink> streamSink(std::ostream& stream) {
    return std::make_unique<StreamSink>(stream);
}

Output::Output(std::unique_ptr<OutputSink> sink, bool interactive)
    : sink_(std::move(sink)),
      interactive_(interactive),
      buffer_(OUTPUT_BUFFER_BYTES),
      next_(buffer_.data()),
      end_(buffer_.data() + buffer_.size()) {}

// The program flushes at its end and checks the outcome; this is for an
// Output left on another way out (an exception), so that what it holds is
// still written where it can be.
Output::~Output() {
    handOver();
}

void Output::repeat(char c, size_t count) {
    while (count > 0) {
        if (next_ == end_) handOver();
        const size_t part = std::min(count, static_cast<size_t>(end_ - next_));
        std::memset(next_, c, part);
        next_ += part;
        count -= part;
    }
}

void Output::writeLong(std::string_view text) {
    handOver();
    if (text.size() <= buffer_.size()) {
        std::memcpy(next_, text.data(), text.size());
        next_ += text.size();
    } else if (!lost_ && !sink_->write(text.data(), text.size())) {
        lost_ = true;
    }
}

void Output::putAfterHandOver(char c) {
    handOver();
    *next_++ = c;
}

void Output::handOver() {
    const auto used = static_cast<size_t>(next_ - buffer_.data());
    if (used > 0 && !lost_ && !sink_->write(buffer_.data(), used)) lost_ = true;
    next_ = buffer_.data();
}

void Output::flush() {
    handOver();
    if (!lost_ && !sink_->flush()) lost_ = true;
}

}  // namespace blockhost
