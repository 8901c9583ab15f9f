// blockhost's JSON output: a document written piece by piece as it is made,
// from typed values, so that no part of it is held longer than it takes to
// write. Pretty (two spaces per level, a member or an entry on each line) or
// compact (one line, no space between the tokens).
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "output.h"

namespace blockhost {

// The writer keeps the objects and lists that are open; the document itself
// is the outermost object. A value goes into the innermost open object after
// key(), or is the next entry of the innermost open list. A double goes out
// as the shortest text that reads back as the same double
// (Output::writeShortest: "1", "0.01", "1e+300"), one that is not finite,
// which JSON cannot hold, as null. Keys and texts are escaped; text that is
// not UTF-8 carries one U+FFFD in place of each longest start of a sequence
// that cannot go on, as Unicode recommends for a substitution.
class JsonWriter {
public:
    JsonWriter(Output& out, bool compact);  // opens the document

    JsonWriter& key(std::string_view name);

    void value(std::nullptr_t);
    void value(bool flag);
    void value(double number);
    void value(float number);  // the shortest text that reads back as the same single
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> &&
                                                     !std::is_same_v<Integer, char>,
                                                 int> = 0>
    void value(Integer number) {
        startValue();
        out_ << number;
    }

    // key(k) and value(v) in one.
    template <typename Value>
    void member(std::string_view k, const Value& v) {
        key(k);
        value(v);
    }

    void beginObject();
    void beginList();
    // Closes the innermost open object or list; the document's own close
    // ends its line and flushes the output.
    void end();

    // Gives a key its value (null) and closes every object and list left
    // open but the document's own, so that a document whose writing stopped
    // halfway can still be ended whole.
    void closeOpenLevels();

    // A block's part of the document is complete (see Output::endOfBlock).
    void endOfBlock() { out_.endOfBlock(); }
    bool lost() const { return out_.lost(); }

private:
    struct Level {
        bool isList;
        bool hasContent;  // the next member or entry is preceded by a comma
    };
    void startValue();
    void startItem();
    void lineBreak();  // pretty: a line break and the indent of the open levels
    void escaped(std::string_view text);

    Output& out_;
    bool compact_;
    std::vector<Level> levels_;
    bool keyWritten_ = false;  // key() came, and the value that follows it has not
};

}  // namespace blockhost
