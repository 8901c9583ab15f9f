// Text kept to be written out later, in the order it came: the record of a
// model for the end of its JSON document, which comes after the blocks whose
// road made it. Up to a megabyte is held in memory; past that the text goes
// to a temporary file that has no name in any folder (removed as soon as it
// is made, or on Windows when it is closed), so that a model of many blocks
// costs disk, not memory. When no such file can be made the text stays in
// memory, which costs memory but loses nothing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace blockhost {

class TextSpool {
public:
    TextSpool() = default;
    ~TextSpool();
    TextSpool(const TextSpool&) = delete;
    TextSpool& operator=(const TextSpool&) = delete;

    void append(std::string_view text);

    // Hands the whole text to take in pieces, in order. Each piece but the
    // last ends just after a line break (a line longer than the pieces'
    // size is one piece). Throws OutputError when the temporary file could
    // not be written or read back.
    void replay(const std::function<void(std::string_view)>& take);

    // Whether the text went to a temporary file.
    bool inFile() const { return file_ != nullptr; }

private:
    bool spill();
    void writeHeld();

    std::string held_;           // in memory: all of the text, or once spilt what is not yet in the file
    std::FILE* file_ = nullptr;  // the temporary file, once the text outgrew memory
    bool failed_ = false;        // writing the temporary file failed
    bool noFile_ = false;        // no temporary file could be made: everything stays in memory
};

}  // namespace blockhost
