// blockhost's JSON output: documents written piece by piece as they are
// made, byte for byte as a dump of the whole document would be.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace blockhost {

using Json = nlohmann::ordered_json;

// A JSON document written piece by piece as it is made, in exactly the bytes
// that dumping it whole gives (indent 2; text that is not UTF-8 carries
// U+FFFD in place of each bad sequence), so that no part of it has to be held
// longer than it takes to write. The writer keeps the objects and lists that
// are open; the document itself is the outermost object.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out);  // opens the document

    // Members of the innermost open object.
    void member(std::string_view key, const Json& value);
    // The same for a long text, written in pieces instead of copied into a Json.
    void textMember(std::string_view key, const std::string& text);
    void beginList(std::string_view key);
    // Entries of the innermost open list.
    void beginObjectEntry();
    // Closes the innermost open object or list; the document's own close
    // ends its line and flushes.
    void end();

    // Hands what is made so far to the stream and flushes it. The stream is
    // checked each time: once it refuses a write, lost() is true and nothing
    // more is written.
    void flush();
    bool lost() const { return lost_; }

private:
    struct Level {
        bool isList;
        bool hasContent;  // the next member or entry is preceded by a comma
    };
    void startItem();
    void appendKey(std::string_view key);
    void appendNested(const std::string& text);
    void appendIndent(size_t levels);
    void writeOut();

    std::ostream& out_;
    std::string pending_;  // made and not yet handed to the stream: up to 64 KiB and the value last added
    std::vector<Level> levels_;
    bool lost_ = false;
};

// A whole document as text, as JsonWriter writes one.
std::string jsonText(const Json& document);

}  // namespace blockhost
