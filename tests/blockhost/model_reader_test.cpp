// blockhost's reading of its input, in process: model texts read into block
// settings with every problem and warning as data, the one number reader,
// the names it refuses, and the bounds of the stream it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "sim_host/blockhost/block_settings.h"
#include "sim_host/blockhost/diagnostics.h"
#include "sim_host/blockhost/model_file.h"
#include "sim_host/blockhost/value_text.h"
#include "sim_host/blockhost/report.h"

namespace blockhost_test {
namespace {

using blockhost::Diagnostic;
using blockhost::DiagnosticCode;
using blockhost::Model;

// What reading a model text gave, each problem as the program writes it.
struct Reading {
    // readText fills this only when parseModel returns. On a throw it stays empty, so a test must
    // check it, with ASSERT_TRUE say, before it reads a block through it.
    std::optional<Model> model;         // when the text has no error
    std::vector<std::string> errors;    // "m.json:1:13: blocks[0]: ..."
    std::vector<std::string> warnings;  // the same for warnings
    // Runs parallel to errors: collect pushes one text and one code per diagnostic, so
    // errorCodes[i] is the code of errors[i]. warningCodes stands to warnings in the same way.
    std::vector<DiagnosticCode> errorCodes;
    std::vector<DiagnosticCode> warningCodes;
    // How many errors the program's list counted but did not keep. It is set from the thrown list,
    // so it stays 0 for a text that gives a model.
    size_t omittedErrors = 0;
};

// Appends the text and the code of each diagnostic in list order and clears nothing, so the two
// vectors stay aligned index by index as long as the caller passes them as a pair.
void collect(const blockhost::DiagnosticList& list, std::vector<std::string>& texts,
             std::vector<DiagnosticCode>& codes) {
    for (const Diagnostic& diagnostic : list.items()) {
        texts.push_back(blockhost::diagnosticText(diagnostic));
        codes.push_back(diagnostic.code);
    }
}

// Turns both outcomes of parseModel into one value a test can compare. Warnings come from the
// model when the text is good and from the exception when it is not, so they are seen either way.
// The messages start with the fixed file name "m.json"; defaultName is what a model without a
// "name" of its own is called.
Reading readText(const std::string& text, const std::string& defaultName = "m") {
    Reading reading;
    try {
        reading.model = blockhost::parseModel(text, "m.json", defaultName);
        collect(reading.model->warnings, reading.warnings, reading.warningCodes);
    } catch (const blockhost::InputErrors& errors) {
        collect(errors.errors(), reading.errors, reading.errorCodes);
        // Errors do not hide the warnings: the exception carries both lists, and a test can check
        // the warnings of a text that was refused.
        collect(errors.warnings(), reading.warnings, reading.warningCodes);
        reading.omittedErrors = errors.errors().omitted();
    }
    return reading;
}

// Works on whole strings, so a part of several bytes, such as a two-byte UTF-8 character, is
// repeated intact. A count of 0 gives an empty string.
std::string repeated(const std::string& part, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += part;
    return text;
}

// open, then count levels of nesting, then close: "[[...]]" and the like.
std::string nested(const std::string& open, const std::string& close, size_t levels) {
    // Nothing stands between the last opening and the first closing part. For lists that is still
    // JSON, as "[[]]" for 2 levels, but for objects it gives {"a": {"a": }}, whose innermost value
    // is absent. The object case therefore relies on the depth limit stopping the reader before it
    // gets there.
    return repeated(open, levels) + repeated(close, levels);
}

// A model of one block "a" with these members after its name.
std::string oneBlock(const std::string& members) {
    // The text before the members is 26 characters long, so members start at column 27 and the
    // expected columns follow from that. In "txMode": "3" the key and the blank take 10
    // characters, which puts the value at column 37. Changing this prefix shifts the columns
    // expected in every test that uses it.
    return R"({"blocks": [{"name": "a", )" + members + "}]}";
}

// Model texts with one problem each (or the few one mistake makes): the
// exact problems, each at the line and column of what it is about.
TEST(BlockhostModelReader, EachProblemIsNamedWithItsEntryLineAndColumn) {
    struct Case {
        const char* intent;
        std::string text;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"an empty file", "", {"m.json:1:1: not valid JSON: the text ends where a value should be"}},
        {"a trailing comma",
         R"({"blocks": [{"name": "a",}]})",
         {"m.json:1:26: not valid JSON: unexpected '}'; expected a key in double quotes"}},
        {"not an object", "[1, 2]", {"m.json:1:1: expected an object with a \"blocks\" list, got [1,2]"}},
        {"no blocks", R"({"name": "m"})", {"m.json:1:1: no \"blocks\" list"}},
        {"an empty block list", R"({"blocks": []})", {"m.json:1:12: blocks: the model has no block"}},
        {"blocks that are not a list",
         R"({"blocks": {"name": "a"}})",
         {"m.json:1:12: blocks: expected a list of blocks, got {\"name\":\"a\"}"}},
        {"an unknown top-level key",
         R"({"blocks": [{"name": "a"}], "solver": "fixed"})",
         {"m.json:1:29: solver: unknown key (known: name, blocks)"}},
        {"a block that is not an object",
         R"({"blocks": [3]})",
         {"m.json:1:13: blocks[0]: expected an object describing a block, got 3"}},
        {"a block without a name",
         R"({"blocks": [{"txMode": 3}]})",
         {"m.json:1:13: blocks[0]: the block has no \"name\""}},
        {"a misspelt parameter",
         oneBlock(R"("txmode": 3)"),
         {"m.json:1:27: blocks[0].txmode: unknown key (known: name, module, sampleTime, txMode, buffers, "
          "fifoQueueLength, input); did you mean txMode?"}},
        {"a mode given as text",
         oneBlock(R"("txMode": "3")"),
         {"m.json:1:37: blocks[0].txMode: expected a number, got \"3\""}},
        {"buffers that are not a list",
         oneBlock(R"("buffers": 3)"),
         {"m.json:1:38: blocks[0].buffers: expected a list of numbers, got 3"}},
        {"a buffer given as text",
         oneBlock(R"("buffers": [1, "2"])"),
         {"m.json:1:42: blocks[0].buffers[1]: expected a number, got \"2\""}},
        {"a sample time holding text",
         oneBlock(R"("sampleTime": [0.1, "x"])"),
         {"m.json:1:47: blocks[0].sampleTime[1]: expected a number, got \"x\""}},
        {"an unknown input source",
         oneBlock(R"("input": "grounded")"),
         {"m.json:1:36: blocks[0].input: unknown input source 'grounded' (expected standard, extended, inherited, "
          "double or unconnected)"}},
        {"two blocks of one name",
         R"({"blocks": [{"name": "a"}, {"name": "a"}]})",
         {"m.json:1:37: blocks[1].name: a second block named 'a'"}},
        {"a block named twice after a block without a name",
         R"({"blocks": [{"txMode": 1}, {"name": "a"}, {"name": "a"}]})",
         {"m.json:1:13: blocks[0]: the block has no \"name\"",
          "m.json:1:52: blocks[2].name: a second block named 'a'"}},
        {"an empty name", R"({"blocks": [{"name": ""}]})", {"m.json:1:22: blocks[0].name: a name may not be empty"}},
        {"a name with a line break",
         R"({"blocks": [{"name": "a\nb"}]})",
         {"m.json:1:22: blocks[0].name: a name may not hold control characters"}},
        // Numbers the grammar allows but no double holds: named like any other bad value.
        {"a module number beyond a double",
         oneBlock(R"("module": 1e309)"),
         {"m.json:1:37: blocks[0].module: 1e309 is out of the range of a double"}},
        {"a sample time beyond a double",
         oneBlock(R"("sampleTime": [0.01, -1e400])"),
         {"m.json:1:48: blocks[0].sampleTime[1]: -1e400 is out of the range of a double"}},
        {"a whole file that is a number beyond a double",
         "1e309",
         {"m.json:1:1: 1e309 is out of the range of a double",
          "m.json:1:1: expected an object with a \"blocks\" list, got 1e309"}},
        // A repeated key would silently replace what came first.
        {"a second blocks list",
         R"({"blocks": [{"name": "a"}], "blocks": [{"name": "b"}]})",
         {"m.json:1:29: blocks: a second 'blocks' (each key is given once)"}},
        {"a second model name",
         R"({"name": "m", "blocks": [{"name": "a"}], "name": "n"})",
         {"m.json:1:42: name: a second 'name' (each key is given once)"}},
        {"a parameter given twice",
         oneBlock(R"("txMode": 1, "txMode": 3)"),
         {"m.json:1:40: blocks[0].txMode: a second 'txMode' (each key is given once)"}},
        {"a key repeated in an object the model does not read",
         oneBlock(R"("buffers": {"x": 1, "x": 2})"),
         {"m.json:1:38: blocks[0].buffers: expected a list of numbers, got {\"x\":1,\"x\":2}",
          "m.json:1:47: blocks[0].buffers.x: a second 'x' (each key is given once)"}},
        // Text of the file that a message quotes shows its control characters
        // as JSON writes them, so that a message stays one line and sends a
        // terminal nothing but text.
        {"an unknown key holding a line break",
         oneBlock(R"("tx\nMode": 3)"),
         {"m.json:1:27: blocks[0].tx\\nMode: unknown key (known: name, module, sampleTime, txMode, buffers, "
          "fifoQueueLength, input); did you mean txMode?"}},
        {"an unknown top-level key holding an escape and a delete",
         R"({"\u001b[2J\u007f": 1, "blocks": []})",
         {"m.json:1:2: \\u001b[2J\\u007f: unknown key (known: name, blocks)",
          "m.json:1:34: blocks: the model has no block"}},
        {"a key given twice holding a tab",
         oneBlock(R"("buffers": {"x\ty": 1, "x\ty": 2})"),
         {"m.json:1:38: blocks[0].buffers: expected a list of numbers, got {\"x\\ty\":1,\"x\\ty\":2}",
          "m.json:1:50: blocks[0].buffers.x\\ty: a second 'x\\ty' (each key is given once)"}},
        {"a number beyond a double under a key holding a carriage return",
         oneBlock(R"("b\r": 1e309)"),
         {"m.json:1:27: blocks[0].b\\r: unknown key (known: name, module, sampleTime, txMode, buffers, "
          "fifoQueueLength, input)",
          "m.json:1:34: blocks[0].b\\r: 1e309 is out of the range of a double"}},
        {"an input source holding a line break",
         oneBlock(R"("input": "stand\nard")"),
         {"m.json:1:36: blocks[0].input: unknown input source 'stand\\nard' (expected standard, extended, inherited, "
          "double or unconnected); did you mean standard?"}},
        {"text that is not JSON after a name holding deletes",
         "{\"blocks\": [{\"name\": \"a\x7f\x7f\" x}]}",
         {"m.json:1:22: blocks[0].name: a name may not hold control characters",
          "m.json:1:28: not valid JSON: unexpected 'x'; expected ',' or '}'"}},
        {"a mode given as text holding a delete",
         oneBlock("\"txMode\": \"3\x7f\""),
         {"m.json:1:37: blocks[0].txMode: expected a number, got \"3\\u007f\""}},
        {"a long value, cut where a character starts",
         oneBlock(R"("txMode": ")" + repeated("\xc3\xa9", 30) + "\""),
         {"m.json:1:37: blocks[0].txMode: expected a number, got \"" + repeated("\xc3\xa9", 19) + "..."}},
        // Deep nesting is refused where it passes 32 levels, whatever holds it,
        // and nothing after it is read.
        {"lists nested 100000 deep",
         nested("[", "]", 100000),
         {"m.json:1:33: " + repeated("[0]", 32) + ": nested more than 32 levels deep"}},
        {"objects nested 100000 deep",
         nested("{\"a\": ", "}", 100000),
         {"m.json:1:2: a: unknown key (known: name, blocks)",
          "m.json:1:193: a" + repeated(".a", 31) + ": nested more than 32 levels deep"}},
        {"lists nested 100000 deep in a block's buffers",
         oneBlock(R"("buffers": )" + nested("[", "]", 100000)),
         {"m.json:1:67: blocks[0].buffers" + repeated("[0]", 29) + ": nested more than 32 levels deep"}},
        {"lists nested 100000 deep as a block's name",
         R"({"blocks": [{"name": )" + nested("[", "]", 100000) + "}]}",
         {"m.json:1:51: blocks[0].name" + repeated("[0]", 29) + ": nested more than 32 levels deep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const Reading reading = readText(c.text);
        EXPECT_FALSE(reading.model) << "a text with a problem gives no model";
        EXPECT_EQ(reading.errors, c.errors);
    }
}

// A model with several mistakes on several lines: every one in one reading,
// in file order, the warnings beside them.
TEST(BlockhostModelReader, EveryProblemOfAFileInFileOrder) {
    const std::string text = R"({
  "name": "can_model",
  "blocks": [
    {"name": "tx_queued", "txMode": "3", "buffers": [0, 1.5, 2]},
    {"name": "tx_direct", "txmode": 1, "input": "grounded"},
    {"name": "tx_queued", "module": 1e309, "fifoQueueLength": 2.7},
    {"sampleTime": [0.1, "x"]}
  ]
}
)";
    const Reading reading = readText(text);
    EXPECT_FALSE(reading.model);
    const std::vector<std::string> errors = {
        "m.json:4:37: blocks[0].txMode: expected a number, got \"3\"",
        "m.json:5:27: blocks[1].txmode: unknown key (known: name, module, sampleTime, txMode, buffers, "
        "fifoQueueLength, input); did you mean txMode?",
        "m.json:5:49: blocks[1].input: unknown input source 'grounded' (expected standard, extended, inherited, "
        "double or unconnected)",
        "m.json:6:14: blocks[2].name: a second block named 'tx_queued'",
        "m.json:6:37: blocks[2].module: 1e309 is out of the range of a double",
        "m.json:7:5: blocks[3]: the block has no \"name\"",
        "m.json:7:26: blocks[3].sampleTime[1]: expected a number, got \"x\"",
    };
    EXPECT_EQ(reading.errors, errors);
    EXPECT_EQ(reading.errorCodes,
              (std::vector<DiagnosticCode>{DiagnosticCode::WrongKind, DiagnosticCode::UnknownKey,
                                           DiagnosticCode::UnknownInputSource, DiagnosticCode::DuplicateBlockName,
                                           DiagnosticCode::OutOfDoubleRange, DiagnosticCode::BlockWithoutName,
                                           DiagnosticCode::WrongKind}));
    const std::vector<std::string> warnings = {
        "m.json:4:57: blocks[0].buffers[1]: Buffers[1] 1.5 is read as 1",
        "m.json:6:63: blocks[2].fifoQueueLength: FifoQueueLength 2.7 is read as 2",
    };
    EXPECT_EQ(reading.warnings, warnings);
    EXPECT_EQ(reading.omittedErrors, 0u);
}

// The first DIAGNOSTIC_BOUND problems in file order are kept, the rest
// counted; a name given twice takes its place in that order like any other.
TEST(BlockhostModelReader, ProblemsPastTheBoundAreCounted) {
    std::string text = "{\"blocks\": [\n";
    const size_t blocks = 150;
    for (size_t i = 0; i < blocks; ++i) {
        // Block 1 is named as block 0.
        text += std::string(i == 0 ? "" : ",\n") + R"({"name": "b)" + std::to_string(i == 1 ? 0 : i) +
                R"(", "txMode": "x"})";
    }
    text += "\n]}\n";
    const Reading reading = readText(text);
    ASSERT_EQ(reading.errors.size(), blockhost::DIAGNOSTIC_BOUND);
    EXPECT_EQ(reading.omittedErrors, blocks + 1 - blockhost::DIAGNOSTIC_BOUND) << "every problem is counted";
    EXPECT_EQ(reading.errors[0], "m.json:2:26: blocks[0].txMode: expected a number, got \"x\"");
    EXPECT_EQ(reading.errors[1], "m.json:3:10: blocks[1].name: a second block named 'b0'") << "kept in its place";
    EXPECT_EQ(reading.errors[2], "m.json:3:26: blocks[1].txMode: expected a number, got \"x\"");
    EXPECT_EQ(reading.errors.back(), "m.json:100:27: blocks[98].txMode: expected a number, got \"x\"");
}

// In a model of many blocks every block after the first of a name is found,
// however far apart they stand, and no name is taken for another that
// shares its start or its length.
TEST(BlockhostModelReader, EverySecondBlockOfANameIsFoundAmongManyBlocks) {
    const size_t distinct = 3000;
    std::vector<std::string> names;
    for (size_t i = 0; i < distinct; ++i) names.push_back("b" + std::to_string(i));
    for (const size_t again : {0, 2999, 1500, 0, 10}) names.push_back("b" + std::to_string(again));
    std::string text = "{\"blocks\": [\n";
    for (size_t i = 0; i < names.size(); ++i) {
        text += std::string(i == 0 ? "" : ",\n") + R"({"name": ")" + names[i] + "\"}";
    }
    text += "\n]}\n";
    const Reading reading = readText(text);
    std::vector<std::string> expected;
    for (size_t i = distinct; i < names.size(); ++i) {
        expected.push_back("m.json:" + std::to_string(i + 2) + ":10: blocks[" + std::to_string(i) +
                           "].name: a second block named '" + names[i] + "'");
    }
    EXPECT_EQ(reading.errors, expected);
}

// What a model holds of each block is what its file gives, number for
// number, however long its name or lists: a long name, long lists, the
// sign of zero, the smallest and largest doubles.
TEST(BlockhostModelReader, EveryBlockIsHeldAsItWasRead) {
    using blockhost::BlockSettings;
    using blockhost::InputSource;
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    std::vector<BlockSettings> blocks = {
        {"a", 1, {0.01}, 3, {0, 1, 2}, 10, InputSource::Standard},
        {std::string(100000, 'n'), -0.0, {}, 2, {}, 0, InputSource::Extended},
        {"c", 1e-300, {0.02, 0.005}, 1, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, -4, InputSource::Inherited},
        {"d\xc3\xa9", huge, {tiny, -tiny, 0.1, 0.2, 0.3}, 2.5, {-0.0}, 2147483648.0, InputSource::Double},
        {"e", 0, {1, 2, 3, 4}, 0, {1e15, 123456789012345.6}, 1, InputSource::Unconnected},
    };
    for (int copy = 0; copy < 2000; ++copy) {  // enough blocks for the model's storage to grow many times
        blocks.push_back({"f" + std::to_string(copy), 1, {0.1 * copy}, 3, {1.0 * copy}, 2, InputSource::Standard});
    }
    const auto list = [](const std::vector<double>& numbers) {
        std::string text = "[";
        for (size_t i = 0; i < numbers.size(); ++i) text += (i == 0 ? "" : ", ") + blockhost::numberText(numbers[i]);
        return text + "]";
    };
    std::string text = "{\"blocks\": [";
    for (size_t i = 0; i < blocks.size(); ++i) {
        const BlockSettings& block = blocks[i];
        text += std::string(i == 0 ? "" : ",\n") + "{\"name\": \"" + block.name +
                "\", \"module\": " + blockhost::numberText(block.module) +
                ", \"sampleTime\": " + list(block.sampleTime) + ", \"txMode\": " + blockhost::numberText(block.txMode) +
                ", \"buffers\": " + list(block.buffers) +
                ", \"fifoQueueLength\": " + blockhost::numberText(block.fifoQueueLength) + ", \"input\": \"" +
                blockhost::inputSourceName(block.input) + "\"}";
    }
    text += "]}";
    const Reading reading = readText(text);
    ASSERT_TRUE(reading.model) << (reading.errors.empty() ? "" : reading.errors[0]);
    const auto same = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
    const auto sameList = [&](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
    };
    ASSERT_EQ(reading.model->blocks.size(), blocks.size());
    size_t i = 0;
    for (const BlockSettings& held : reading.model->blocks) {
        SCOPED_TRACE(i);
        const BlockSettings& given = blocks[i];
        EXPECT_EQ(held.name, given.name);
        EXPECT_TRUE(same(held.module, given.module)) << held.module;
        EXPECT_TRUE(sameList(held.sampleTime, given.sampleTime)) << list(held.sampleTime);
        EXPECT_TRUE(same(held.txMode, given.txMode)) << held.txMode;
        EXPECT_TRUE(sameList(held.buffers, given.buffers)) << list(held.buffers);
        EXPECT_TRUE(same(held.fifoQueueLength, given.fifoQueueLength)) << held.fifoQueueLength;
        EXPECT_EQ(held.input, given.input);
        ++i;
    }
    EXPECT_EQ(i, blocks.size()) << "the blocks are visited in order, each once";
}

// The text is read a chunk of 64 KiB at a time, and most values where they
// stand in it: a key, text or number that a chunk's end cuts in two reads
// as the same one whole, with the same problems at the same places.
TEST(BlockhostModelReader, ValuesCutByTheEndOfAChunkReadAsWhole) {
    const size_t chunk = 64 * 1024;
    const std::string start = "{\"blocks\": [";
    const std::vector<std::string> blocks = {
        // read, with a warning for each of txMode and a buffer
        "{\"name\": \"tx\xc3\xa9 \\\"7\\u0041\", \"module\": 2, \"sampleTime\": [0.02, -5e-3], \"txMode\": 1.5, "
        "\"buffers\": [3, 12345678901234567890], \"fifoQueueLength\": 4, \"input\": \"extended\"}",
        // refused: a problem at each key, the last of them not JSON
        "{\"name\": \"b\", \"modul\": 1, \"name\": \"c\", \"txMode\": true, \"buffers\": [1e999, 2], "
        "\"input\": \"nope\", \"sampleTime\": -01}",
    };
    for (const std::string& block : blocks) {
        SCOPED_TRACE(block);
        // The block on a line of its own, so that what stands before it moves
        // no column, and a chunk's worth of blanks after it, so that the next
        // chunk overwrites every byte of the one the cut ends.
        const auto text = [&](size_t before) {
            return start + std::string(before, ' ') + "\n" + block + std::string(chunk, ' ') + "]}";
        };
        const Reading whole = readText(text(0));
        for (size_t cut = 0; cut <= block.size(); ++cut) {
            SCOPED_TRACE(cut);
            const Reading reading = readText(text(chunk - start.size() - 1 - cut));
            EXPECT_EQ(reading.errors, whole.errors);
            EXPECT_EQ(reading.warnings, whole.warnings);
            ASSERT_EQ(reading.model.has_value(), whole.model.has_value());
            if (!whole.model) continue;
            const blockhost::BlockSettings& held = reading.model->blocks[0];
            const blockhost::BlockSettings& given = whole.model->blocks[0];
            EXPECT_EQ(held.name, given.name);
            EXPECT_EQ(held.module, given.module);
            EXPECT_EQ(held.sampleTime, given.sampleTime);
            EXPECT_EQ(held.txMode, given.txMode);
            EXPECT_EQ(held.buffers, given.buffers);
            EXPECT_EQ(held.fifoQueueLength, given.fifoQueueLength);
            EXPECT_EQ(held.input, given.input);
        }
    }
}

// Text that is not JSON, as RFC 8259 has it, stops the reading where it
// stands; what JSON allows is read, a byte order mark before it too.
TEST(BlockhostModelReader, TextIsReadAsJsonOrRefusedWhereItStops) {
    struct Case {
        const char* intent;
        std::string text;
        std::string error;  // "" when the text is a model
    };
    const std::string nameIs = R"({"blocks": [{"name": )";
    const std::vector<Case> cases = {
        {"a byte order mark", "\xef\xbb\xbf" + oneBlock(R"("txMode": 1)"), ""},
        {"half a byte order mark", "\xef\xbb{}", "m.json:1:1: not valid JSON: a byte order mark is the bytes EF BB BF"},
        {"escapes of every kind", nameIs + R"("\"\\\/\u00e9\ud83d\ude00" }]})", ""},
        {"escapes of control characters", nameIs + R"("\b\f\n\r\t" }]})",
         "m.json:1:22: blocks[0].name: a name may not hold control characters"},
        {"a surrogate pair's first half alone", nameIs + R"("\ud83d" }]})",
         "m.json:1:23: not valid JSON: a \\u escape of half a surrogate pair needs the other half"},
        {"a surrogate pair's second half alone", nameIs + R"("a\ude00" }]})",
         "m.json:1:24: not valid JSON: a \\u escape of half a surrogate pair needs the other half"},
        {"a \\u escape short of digits", nameIs + R"("\u12" }]})",
         "m.json:1:23: not valid JSON: a \\u escape takes four hexadecimal digits"},
        {"an escape JSON has not", nameIs + R"("\x41" }]})",
         "m.json:1:23: not valid JSON: '\\x' is not an escape of JSON (\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\uXXXX are)"},
        {"a raw tab inside quotes", nameIs + "\"a\tb\" }]}",
         "m.json:1:24: not valid JSON: a control character '\\u0009' inside quotes; write it as an escape (\\t)"},
        {"a line break inside quotes", nameIs + "\"a\nb\" }]}",
         "m.json:1:24: not valid JSON: a control character '\\u000a' inside quotes; write it as an escape (\\n)"},
        {"quotes without their end", nameIs + "\"abc",
         "m.json:1:22: not valid JSON: the text in quotes that starts "
         "here has no closing quote"},
        {"an overlong form of '/'", nameIs + "\"\xc0\xaf\" }]}",
         "m.json:1:23: not valid JSON: the text in quotes is not UTF-8"},
        {"a surrogate written in UTF-8", nameIs + "\"\xed\xa0\x80\" }]}",
         "m.json:1:24: not valid JSON: the text in quotes is not UTF-8"},
        {"a code point past U+10FFFF", nameIs + "\"\xf4\x90\x80\x80\" }]}",
         "m.json:1:24: not valid JSON: the text in quotes is not UTF-8"},
        {"a sequence cut short", nameIs + "\"\xe2\x82\" }]}",
         "m.json:1:24: not valid JSON: the text in quotes is not UTF-8"},
        {"a typographic quote for a straight one",
         nameIs + "\xe2\x80\x9c"
                  "a\" }]}",
         "m.json:1:22: not valid JSON: unexpected '\xe2\x80\x9c'; expected a value"},
        {"a number with a leading zero", oneBlock(R"("txMode": 01)"),
         "m.json:1:37: not valid JSON: '01' is not a JSON number"},
        {"a number ending in a point", oneBlock(R"("txMode": 1.)"),
         "m.json:1:37: not valid JSON: '1.' is not a JSON number"},
        {"a number with a leading plus", oneBlock(R"("txMode": +1)"),
         "m.json:1:37: not valid JSON: unexpected '+'; expected a value"},
        {"numbers JSON writes", oneBlock(R"("txMode": -0, "module": 1E+2, "fifoQueueLength": 0.5e-0)"), ""},
        {"NaN", oneBlock(R"("txMode": NaN)"),
         "m.json:1:37: not valid JSON: 'NaN' is not a JSON value: JSON has no NaN or infinity"},
        {"-Infinity", oneBlock(R"("txMode": -Infinity)"), "m.json:1:37: not valid JSON: '-' is not a JSON number"},
        {"a word JSON has not", oneBlock(R"("txMode": True)"),
         "m.json:1:37: not valid JSON: 'True' is not a JSON value (true, false and null are the words JSON has)"},
        {"the words JSON has, where a number belongs", oneBlock(R"("txMode": true)"),
         "m.json:1:37: blocks[0].txMode: expected a number, got true"},
        {"a colon missing", R"({"blocks" [{"name": "a"}]})",
         "m.json:1:11: not valid JSON: unexpected '['; expected ':' after the key"},
        {"a comma missing between elements", R"({"blocks": [{"name": "a"} {"name": "b"}]})",
         "m.json:1:27: not valid JSON: unexpected '{'; expected ',' or ']'"},
        {"text after the model", R"({"blocks": [{"name": "a"}]} x)",
         "m.json:1:29: not valid JSON: unexpected 'x'; expected the end of the text after the value"},
        {"white space of every kind around the model", " \t\r\n" + oneBlock(R"("txMode": 1)") + "\r\n\t ", ""},
        {"a NUL byte", std::string("{\"blocks\": [\0]}", 15),
         "m.json:1:13: not valid JSON: unexpected '\\u0000'; expected a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const Reading reading = readText(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(reading.model) << (reading.errors.empty() ? "" : reading.errors[0]);
        } else {
            EXPECT_EQ(reading.errors, std::vector<std::string>{c.error});
        }
    }
    // Escapes read as the characters they stand for.
    const Reading escaped = readText(nameIs + R"("\"\\\/\u00e9\ud83d\ude00" }]})");
    ASSERT_TRUE(escaped.model);
    EXPECT_EQ(escaped.model->blocks[0].name, "\"\\/\xc3\xa9\xf0\x9f\x98\x80");
}

// The columns count characters, not bytes, and lines start again after a
// line break (a CRLF line end counts once).
TEST(BlockhostModelReader, ColumnsCountCharacters) {
    const Reading reading = readText(
        "{\"name\": \"caf\xc3\xa9\",\r\n \"blocks\": [{\"name\": \"\xe2\x82\xac\", \"txMode\": \"x\"}]}");
    EXPECT_EQ(reading.errors, std::vector<std::string>{"m.json:2:37: blocks[0].txMode: expected a number, got \"x\""});
}

// Each value the module reads differently from what the file gives is named
// once, with both values, and the settings keep what was given; the values
// it reads are the rule's: truncation toward zero, saturation at the ends of
// the int32 range, NaN as 0.
TEST(BlockhostModelReader, WarnsOfEachValueTheModuleReadsDifferently) {
    struct Case {
        const char* intent;
        std::string members;
        // Entry and message joined as "entry: message", without file, line and column; the place
        // is checked separately below.
        std::vector<std::string> warnings;
        std::vector<DiagnosticCode> codes;
    };
    // A number beyond the int32 range gets ReadAsOutOfInt32 even when it also has a fraction:
    // 2147483647.5 is above the top, although cutting its fraction would give a value in range.
    // The case without warnings holds values that pass unchanged: both ends of the range, -0, and
    // 1e-400, which is already 0 as a double before the module's rule applies.
    const std::vector<Case> cases = {
        {"a fractional mode",
         R"("txMode": 3.9)",
         {"blocks[0].txMode: TxMode 3.9 is read as 3"},
         {DiagnosticCode::ReadAsNotInteger}},
        {"a negative fraction, toward zero",
         R"("txMode": -3.9)",
         {"blocks[0].txMode: TxMode -3.9 is read as -3"},
         {DiagnosticCode::ReadAsNotInteger}},
        {"a fraction below one",
         R"("module": -0.5)",
         {"blocks[0].module: Module -0.5 is read as 0"},
         {DiagnosticCode::ReadAsNotInteger}},
        {"the smallest subnormal",
         R"("module": 5e-324)",
         {"blocks[0].module: Module 5e-324 is read as 0"},
         {DiagnosticCode::ReadAsNotInteger}},
        {"one past the int32 range",
         R"("fifoQueueLength": 2147483648)",
         {"blocks[0].fifoQueueLength: FifoQueueLength 2147483648 is read as 2147483647"},
         {DiagnosticCode::ReadAsOutOfInt32}},
        {"half past the top of the range",
         R"("fifoQueueLength": 2147483647.5)",
         {"blocks[0].fifoQueueLength: FifoQueueLength 2147483647.5 is read as 2147483647"},
         {DiagnosticCode::ReadAsOutOfInt32}},
        {"one below the int32 range",
         R"("txMode": -2147483649)",
         {"blocks[0].txMode: TxMode -2147483649 is read as -2147483648"},
         {DiagnosticCode::ReadAsOutOfInt32}},
        {"far beyond the range, both ways",
         R"("module": 1e300, "txMode": -1e300)",
         {"blocks[0].module: Module 1e+300 is read as 2147483647",
          "blocks[0].txMode: TxMode -1e+300 is read as -2147483648"},
         {DiagnosticCode::ReadAsOutOfInt32, DiagnosticCode::ReadAsOutOfInt32}},
        {"buffers, each element by itself",
         R"("buffers": [1.5, 2, -7.25, 4294967296])",
         {"blocks[0].buffers[0]: Buffers[0] 1.5 is read as 1", "blocks[0].buffers[2]: Buffers[2] -7.25 is read as -7",
          "blocks[0].buffers[3]: Buffers[3] 4294967296 is read as 2147483647"},
         {DiagnosticCode::ReadAsNotInteger, DiagnosticCode::ReadAsNotInteger, DiagnosticCode::ReadAsOutOfInt32}},
        {"whole numbers at the ends of the range, -0, and a number too small for a double",
         R"("module": -2147483648, "txMode": -0, "fifoQueueLength": 1e-400, "buffers": [2147483647, -0, 0])",
         {},
         {}},
        {"a sample time is read as given", R"("sampleTime": [0.015, 0.0025])", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const std::string text = oneBlock(c.members);
        const Reading reading = readText(text);
        // A value read differently is no error, so the text still has to give a model; its
        // warnings are read from that model next.
        ASSERT_TRUE(reading.model) << (reading.errors.empty() ? "" : reading.errors[0]);
        std::vector<std::string> withoutPlace;
        for (const Diagnostic& warning : reading.model->warnings.items())
            withoutPlace.push_back(warning.entry + ": " + warning.message);
        EXPECT_EQ(withoutPlace, c.warnings);
        EXPECT_EQ(reading.warningCodes, c.codes);
        // The value a warning is about starts where it says.
        for (const Diagnostic& warning : reading.model->warnings.items()) {
            EXPECT_EQ(warning.line, 1u);
            // Columns count from 1 and string positions from 0, hence the minus one. The texts are
            // plain ASCII, so column and byte position agree: for "txMode": 3.9 the column is 37
            // and text[36] is the 3.
            const std::string at = text.substr(warning.column - 1, 1);
            EXPECT_TRUE(at == "-" || (at[0] >= '0' && at[0] <= '9')) << warning.column << " in " << text;
        }
    }
}

// The header line shows what the module reads beside what was given, and
// for values it reads as given, what it always showed.
TEST(BlockhostModelReader, HeaderShowsWhatTheModuleReads) {
    struct Case {
        const char* intent;
        blockhost::BlockSettings settings;
        std::string header;
    };
    blockhost::BlockSettings fractions;
    fractions.module = 2.7;
    fractions.txMode = 3.9;
    fractions.buffers = {0, 1.5, -0.0, 3e9};
    fractions.fifoQueueLength = std::numeric_limits<double>::quiet_NaN();
    blockhost::BlockSettings whole;
    whole.module = -2147483648.0;
    whole.txMode = -0.0;
    whole.buffers = {2147483647, -1};
    whole.sampleTime = {0.02, 0.005};
    const std::vector<Case> cases = {
        {"the defaults", blockhost::BlockSettings{},
         "Module 1, SampleTime 0.01, TxMode 3, Buffers [0, 1, 2], FifoQueueLength 10"},
        {"values the module reads differently", fractions,
         "Module 2.7 (read as 2), SampleTime 0.01, TxMode 3.9 (read as 3), Buffers [0, 1.5 (read as 1), 0, 3e+09 (read "
         "as 2147483647)], FifoQueueLength nan (read as 0)"},
        {"whole values", whole,
         "Module -2147483648, SampleTime [0.02, 0.005], TxMode -0, Buffers [2147483647, -1], FifoQueueLength 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        std::ostringstream header;
        {
            blockhost::Output out(blockhost::streamSink(header), false);
            blockhost::writeParameters(out, c.settings);
        }
        EXPECT_EQ(header.str(), c.header);
    }
}

// One number reader for options and model files: a text beyond a double is
// refused in both, one too small reads as the nearest double in both, and
// the words nan and inf exist on the command line only.
TEST(BlockhostNumbers, OptionsAndModelFilesReadNumbersAlike) {
    // The smallest double above zero. Half of it is the border at which a decimal rounds either up
    // to it or down to 0.
    const double smallestSubnormal = std::numeric_limits<double>::denorm_min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        bool refused;     // out of the range of a double
        double expected;  // when read
        bool inJson;      // a number JSON writes
    };
    // Whether a number is out of range is decided by its value, not by its exponent alone. The two
    // cases with exponents 330 and -330 are beyond a double's exponents as written, but their
    // leading or trailing zeros bring them back to 1e300 and 1e-301. The exponents made of many
    // nines do not fit a signed 64-bit integer and must still end as 0 or as a refusal.
    const std::vector<Case> cases = {
        {"1e-400", false, 0.0, true},
        {"-1e-400", false, -0.0, true},
        {"1e-99999999999999999999", false, 0.0, true},
        {"4.9e-324", false, smallestSubnormal, true},
        {"2.4703282292062328e-324", false, smallestSubnormal, true},  // just past half of it: rounds up
        {"2.4703282292062327e-324", false, 0.0, true},                // just below: rounds to 0
        {"1.7976931348623157e308", false, std::numeric_limits<double>::max(), true},
        {"1.7976931348623159e308", true, 0, true},  // rounds past the largest double
        {"1e309", true, 0, true},
        {"-1e309", true, 0, true},
        {"1e99999999999999999999", true, 0, true},
        {"0.000000000000000000000000000001e330", false, 1e300, true},
        {"100000000000000000000000000000e-330", false, 1e-301, true},
        {"nan", false, nan, false},
        {"inf", false, inf, false},
        {"-Infinity", false, -inf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The command line.
        try {
            const double value = blockhost::parseNumber(c.text, "--sample-time");
            // Reached only when parseNumber did not throw, so a text that should be refused fails
            // here.
            EXPECT_FALSE(c.refused) << "read as " << value;
            // NaN is unequal to itself, so EXPECT_EQ would fail on a correct reading.
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(value));
            } else {
                EXPECT_EQ(value, c.expected);
                // -1e-400 must read as -0.0, which compares equal to 0.0; only the sign bit tells
                // them apart.
                EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << "the sign of zero is kept";
            }
        } catch (const blockhost::InputError& error) {
            // The other half of the check on refused: a number that should have been read must not
            // end in this handler.
            EXPECT_TRUE(c.refused) << error.what();
            EXPECT_EQ(error.diagnostic().code, DiagnosticCode::OutOfDoubleRange);
            // On the command line the message names the option and puts the text in single quotes;
            // in a model file it gives the place and the entry, with the number unquoted.
            EXPECT_EQ(std::string(error.what()), "--sample-time: '" + c.text + "' is out of the range of a double");
        }
        // A model file.
        const Reading reading = readText(oneBlock(R"("sampleTime": )" + c.text));
        if (!c.inJson) {
            // Ends the test here if there is not exactly one error, as the next line reads the
            // first code.
            ASSERT_EQ(reading.errorCodes.size(), 1u);
            EXPECT_EQ(reading.errorCodes[0], DiagnosticCode::NotJson) << "JSON has no " << c.text;
        } else if (c.refused) {
            // Column 41 is 27, where the members start, plus the 14 characters of "sampleTime":
            // and the blank after it.
            EXPECT_EQ(reading.errors, std::vector<std::string>{"m.json:1:41: blocks[0].sampleTime: " + c.text +
                                                               " is out of the range of a double"});
        } else {
            ASSERT_TRUE(reading.model) << (reading.errors.empty() ? "" : reading.errors[0]);
            // A sample time given as a bare number is held as a list of one element.
            const double value = reading.model->blocks[0].sampleTime[0];
            EXPECT_EQ(value, c.expected);
            EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
        }
    }
}

// A decimal is read as the nearest double, however it is read: short ones
// as long ones, against the standard library's reading of the same text.
TEST(BlockhostNumbers, DecimalsReadAsTheNearestDouble) {
    // The fixed texts stand around 15 and 16 digits, where a decimal's digits come close to what a
    // double holds exactly. "1." is a number for this reader, although a model file may not write
    // it, because JSON wants a digit after the point.
    std::vector<std::string> texts = {"0.1",
                                      "0.3",
                                      "-0.0",
                                      "0.005",
                                      "2.675",
                                      "9007199254740.993",
                                      "123456789012345",
                                      "0.000000000000001",
                                      "999999999999999",
                                      "99999999999999.9",
                                      "1234567890123456",
                                      "0.1234567890123456",
                                      "1.",
                                      "-5e-1"};
    // A fixed start makes the texts the same in every run, so a failure can be repeated.
    uint64_t state = 12345;
    // A linear congruential generator. The multiplication is meant to overflow: unsigned
    // arithmetic wraps modulo 2^64. The low bits of such a state repeat after short periods, so
    // the shift by 33 returns the upper 31 bits.
    const auto random = [&] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 33;
    };
    for (int n = 0; n < 20000; ++n) {
        // 1 to 15 digits; taken as a whole number they stay below 2^53 and are exact in a double.
        const size_t digits = 1 + random() % 15;
        // How many of the digits stand behind the point, from none to all of them.
        const size_t fraction = random() % (digits + 1);
        std::string text = random() % 2 != 0 ? "-" : "";
        for (size_t k = 0; k < digits; ++k) {
            // Puts the point before the first digit of the fraction. With 3 digits and a fraction
            // of 1 it comes before the third, as in 12.3; when all digits are fraction it comes
            // first and gets a leading 0, as in 0.123.
            if (k == digits - fraction && fraction > 0) text += k == 0 ? "0." : ".";
            text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        // std::from_chars rounds to the nearest double and does not depend on the locale, which
        // makes it the yardstick for the program's reader.
        const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(result.ec, std::errc()) << text;
        // Starts at 1 where expected starts at 0, so a reader that reports success for a zero but
        // stores nothing is noticed.
        double value = 1;
        ASSERT_EQ(blockhost::readNumberText(text, value), blockhost::NumberReading::Number) << text;
        EXPECT_EQ(value, expected) << text;
        // The sign is compared apart because the texts include negative zeros, "-0.0" among them.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
    }
}

// Names hold no control character: C0, delete, and C1 (U+0080 to U+009F),
// which a terminal may take for the start of a command.
TEST(BlockhostNames, ControlCharactersOfEveryKindAreRefused) {
    struct Case {
        std::string json;  // the name as a model file writes it
        bool refused;
    };
    // The cases stand at the edges of the refused ranges: U+001F, U+007F, U+0080 and U+009F are
    // refused and U+00A0, the next one, is allowed. U+0085 is given as an escape and as the bytes
    // C2 85, since the rule applies to the character and not to how it is written. That literal is
    // split before the d, which would otherwise be read as a further hexadecimal digit.
    const std::vector<Case> cases = {
        {R"("m\u009b31m")", true},
        {R"("c\u0085d")", true},
        {"\"c\xc2\x85"
         "d\"",
         true},
        {R"("\u0080")", true},
        {R"("\u009f")", true},
        {R"("\u007f")", true},
        {R"("\u001f")", true},
        {R"("a\u0000")", true},
        {R"("\u00a0")", false},
        {R"("caf\u00e9")", false},
        {"\"\xe2\x80\xa8\"", false},
        {R"("tx 1")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The rule is the same for the model's own name and for a block's name, so each case is
        // tried in both places.
        for (const bool modelName : {false, true}) {
            const std::string text = modelName ? R"({"name": )" + c.json + R"(, "blocks": [{"name": "a"}]})"
                                               : R"({"blocks": [{"name": )" + c.json + "}]}";
            const Reading reading = readText(text);
            if (c.refused) {
                ASSERT_EQ(reading.errors.size(), 1u);
                // The message points at the opening quote of the name, column 10 for the model and
                // 22 for the block, not at the character inside it.
                EXPECT_EQ(reading.errors[0], modelName ? "m.json:1:10: name: a name may not hold control characters"
                                                       : "m.json:1:22: blocks[0].name: a name may not hold control "
                                                         "characters");
            } else {
                EXPECT_TRUE(reading.model);
            }
        }
    }
    // A model named after its file, and a message that quotes a C1 control.
    EXPECT_EQ(
        readText(R"({"blocks": [{"name": "a"}]})",
                 "m\xc2\x9b"
                 "31m")
            .errors,
        std::vector<std::string>{
            "m.json: a model without a \"name\" is named after its file, and a name may not hold control characters"});
    EXPECT_EQ(blockhost::printableText("m\xc2\x9b"
                                       "31m c\xc2\x85"
                                       "d caf\xc3\xa9"),
              "m\\u009b31m c\\u0085d caf\xc3\xa9");
}

// A stream that never ends, counting what was taken from it.
class EndlessSpaces : public std::streambuf {
public:
    // Counts what was handed out by either route, underflow or xsgetn, so it holds whichever way
    // the reader takes its bytes.
    size_t taken = 0;

protected:
    // Called when the get area is used up. It refills the whole chunk and returns its first
    // character, never the end-of-file value, so the stream has no end.
    int_type underflow() override {
        std::fill(std::begin(chunk_), std::end(chunk_), ' ');
        setg(chunk_, chunk_, chunk_ + sizeof chunk_);
        // The full chunk counts as taken even if the reader then uses a single byte of it, so the
        // count may run up to 4096 ahead of what was really consumed.
        taken += sizeof chunk_;
        return traits_type::to_int_type(' ');
    }
    // Serves block reads straight into the caller's memory and reports the full count, so a read
    // never comes back short. It passes over whatever is left in the chunk, which makes no
    // difference as everything is blanks.
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        std::fill(out, out + count, ' ');
        taken += static_cast<size_t>(count);
        return count;
    }

private:
    // The get area points into this array. Its size is also the allowance of 4096 in the check of
    // taken, and the two must change together.
    char chunk_[4096];
};

// The text is read as a stream up to its bound and no further: one byte
// more is refused, and so is a text without end, which is not read past the
// bound but one byte.
TEST(BlockhostModelReader, ReadsNoFurtherThanOneBytePastTheBound) {
    const std::string model = R"({"blocks": [{"name": "a"}]})";
    const size_t bound = 100000;  // more than one chunk of the reader
    std::istringstream atBound(model + std::string(bound - model.size(), ' '));
    EXPECT_NO_THROW(blockhost::readModel(atBound, "m.json", "m", bound)) << "a text of exactly the bound is read";

    std::istringstream pastBound(model + std::string(bound + 1 - model.size(), ' '));
    try {
        blockhost::readModel(pastBound, "m.json", "m", bound);
        ADD_FAILURE() << "a text one byte past the bound is refused";
    } catch (const blockhost::InputErrors& errors) {
        ASSERT_EQ(errors.errors().items().size(), 1u);
        EXPECT_EQ(blockhost::diagnosticText(errors.errors().items()[0]),
                  "m.json: larger than 100000 bytes, the most a model file may hold (see --max-model-size)");
        EXPECT_EQ(errors.errors().items()[0].code, DiagnosticCode::TooLarge);
    }

    std::istringstream largest(model);
    EXPECT_NO_THROW(blockhost::readModel(largest, "m.json", "m", std::numeric_limits<size_t>::max()))
        << "the largest bound there is bounds nothing";

    EndlessSpaces spaces;
    std::istream endless(&spaces);
    EXPECT_THROW(blockhost::readModel(endless, "m.json", "m", bound), blockhost::InputErrors);
    EXPECT_EQ(spaces.taken, bound + 1) << "read no further than one byte past the bound";
}

#ifndef _WIN32
// A named file is read as the system's reads take it, no further than one
// byte past the bound either: a FIFO whose writer counts what was taken,
// the file held open by the test so that what is left stays there.
TEST(BlockhostModelReader, ANamedFileIsReadNoFurtherThanOneBytePastTheBound) {
    const std::string fifo = std::string(::testing::TempDir()) + "/model_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // Linux: holds both ends, so no open waits
    ASSERT_GE(writer, 0) << std::strerror(errno);
    const std::string text = "{\"blocks\": [" + std::string(4096, ' ');
    ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const size_t bound = 100;
    std::istringstream unused;
    try {
        blockhost::loadModelFile(fifo, unused, bound);
        ADD_FAILURE() << "a text past the bound is refused";
    } catch (const blockhost::InputErrors& errors) {
        ASSERT_EQ(errors.errors().items().size(), 1u);
        EXPECT_EQ(errors.errors().items()[0].code, DiagnosticCode::TooLarge);
    }
    int left = 0;
    ASSERT_EQ(ioctl(writer, FIONREAD, &left), 0);
    EXPECT_EQ(text.size() - static_cast<size_t>(left), bound + 1) << "taken from the FIFO";
    close(writer);
    unlink(fifo.c_str());
}
#endif

// Text handed over as it is asked for, then a read the system refuses
// (std::system_error, as DescriptorInput throws it) or the end.
class ScriptedInput : public std::streambuf {
public:
    ScriptedInput(std::string text, int error) : text_(std::move(text)), error_(error) {}

protected:
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        const size_t given = std::min(static_cast<size_t>(count), text_.size() - at_);
        std::copy_n(text_.data() + at_, given, out);
        at_ += given;
        // As sgetn promises, less than asked for only at the end, or a refusal.
        if (given < static_cast<size_t>(count) && error_ != 0) throw std::system_error(error_, std::generic_category());
        return static_cast<std::streamsize>(given);
    }
    int_type underflow() override { return traits_type::eof(); }

private:
    std::string text_;
    int error_;  // 0: the text ends
    size_t at_ = 0;
};

// A read the system refuses stops the reading with the system's reason,
// whether it is refused at once or halfway, for a file as for standard
// input; a closed standard input is refused as closed, not read as empty.
TEST(BlockhostModelReader, ARefusedReadIsNamedWithTheSystemsReason) {
    struct Case {
        const char* intent;
        std::string text;  // handed over before the refusal
        bool standardInput;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a file refused at once", "", false, "m.json: cannot read the model file: Input/output error"},
        {"a file refused halfway", "{\"blocks\": [", false, "m.json: cannot read the model file: Input/output error"},
        {"standard input refused", "{", true, "<stdin>: cannot read standard input: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        ScriptedInput input(c.text, EIO);
        std::istream in(&input);
        try {
            if (c.standardInput) {
                blockhost::loadModelFile(blockhost::STANDARD_INPUT_PATH, in);
            } else {
                blockhost::readModel(in, "m.json", "m");
            }
            ADD_FAILURE() << "a refused read is no model";
        } catch (const blockhost::InputErrors& errors) {
            ASSERT_EQ(errors.errors().items().size(), 1u);
            EXPECT_EQ(blockhost::diagnosticText(errors.errors().items()[0]), c.expected);
            EXPECT_EQ(errors.errors().items()[0].code, DiagnosticCode::Unreadable);
        }
    }

    blockhost::DescriptorInput closed(0, true);
    std::istream in(&closed);
    try {
        blockhost::loadModelFile(blockhost::STANDARD_INPUT_PATH, in);
        ADD_FAILURE() << "a closed standard input is no model";
    } catch (const blockhost::InputErrors& errors) {
        ASSERT_EQ(errors.errors().items().size(), 1u);
        EXPECT_EQ(blockhost::diagnosticText(errors.errors().items()[0]),
                  "<stdin>: cannot read standard input: " + std::string(std::strerror(EBADF)));
    }
}

// What stopped the reading is always among the errors kept, however many
// came before it: past the bound it takes the place of the last of them,
// which is counted with the rest.
TEST(BlockhostModelReader, TheStopOfTheReadingIsKeptPastTheBound) {
    std::string before = "{\"blocks\": [\n";
    const size_t blocks = 150;  // each with an unknown key, and more than a chunk of the reader, for "too large"
    for (size_t i = 0; i < blocks; ++i) {
        before += R"({"name": "b)" + std::to_string(i) + R"(", "x": 1},)" + std::string(500, ' ') + "\n";
    }
    struct Case {
        const char* intent;
        std::string after;  // what follows the blocks, at line 152
        size_t bound;
        int error;                // a read refused after the text; 0: none
        DiagnosticCode code;      // of the stop
        std::string expectedEnd;  // the end of its text
        bool whole;               // every block is read before the stop
    };
    const size_t large = std::numeric_limits<size_t>::max();
    const std::vector<Case> cases = {
        {"not JSON", "@", large, 0, DiagnosticCode::NotJson,
         "m.json:152:1: not valid JSON: unexpected '@'; expected a value", true},
        {"too deep", std::string(40, '['), large, 0, DiagnosticCode::TooDeep, "nested more than 32 levels deep", true},
        {"too large", std::string(100, ' '), before.size() + 10, 0, DiagnosticCode::TooLarge,
         "m.json: larger than " + std::to_string(before.size() + 10) +
             " bytes, the most a model file may hold (see --max-model-size)",
         false},
        {"unreadable", "", large, EIO, DiagnosticCode::Unreadable,
         "m.json: cannot read the model file: Input/output error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        ScriptedInput input(before + c.after, c.error);
        std::istream in(&input);
        try {
            blockhost::readModel(in, "m.json", "m", c.bound);
            ADD_FAILURE() << "the model is refused";
        } catch (const blockhost::InputErrors& errors) {
            const std::vector<Diagnostic>& kept = errors.errors().items();
            ASSERT_EQ(kept.size(), blockhost::DIAGNOSTIC_BOUND);
            std::vector<std::string> others;
            size_t stops = 0;
            for (const Diagnostic& diagnostic : kept) {
                if (diagnostic.code != c.code) {
                    others.push_back(blockhost::diagnosticText(diagnostic));
                    continue;
                }
                ++stops;
                EXPECT_TRUE(blockhost::diagnosticText(diagnostic).ends_with(c.expectedEnd))
                    << blockhost::diagnosticText(diagnostic);
            }
            EXPECT_EQ(stops, 1u) << "the stop is shown";
            ASSERT_EQ(others.size(), blockhost::DIAGNOSTIC_BOUND - 1);
            for (size_t i = 0; i < others.size(); ++i) {
                const size_t column = 15 + std::to_string(i).size();  // {"name": "bI", "x"
                EXPECT_EQ(others[i], "m.json:" + std::to_string(i + 2) + ":" + std::to_string(column) + ": blocks[" +
                                         std::to_string(i) +
                                         "].x: unknown key (known: name, module, sampleTime, txMode, buffers, "
                                         "fifoQueueLength, input)")
                    << "the first unknown keys, in file order";
            }
            // The whole text was read where the stop has a place; elsewhere
            // the stop came at a chunk's end, some blocks earlier.
            if (c.whole) {
                EXPECT_EQ(errors.errors().omitted(), blocks + 1 - blockhost::DIAGNOSTIC_BOUND)
                    << "every problem counted";
            } else {
                EXPECT_GT(errors.errors().omitted(), 0u) << "the one the stop displaced is counted";
            }
        }
    }
}

// One rule for every text a message shows from its input: control
// characters escaped, a value cut after 40 bytes at a character's start and
// quoted with its quotes escaped, a path cut only where no system path
// reaches.
TEST(BlockhostQuoting, EveryShownTextIsEscapedAndCut) {
    const std::string forty(40, 'v');
    struct Case {
        const char* intent;
        std::string shown;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"an escape sequence", blockhost::printableText("a\x1b[2Jb"), "a\\u001b[2Jb"},
        {"a line break and a tab", blockhost::printableText("a\nb\tc\r"), "a\\nb\\tc\\r"},
        {"a C1 control",
         blockhost::printableText("\xc2\x9b"
                                  "31m"),
         "\\u009b31m"},
        {"a quote in a value", blockhost::quotedForMessage("it's"), "'it\\'s'"},
        {"a value of 40 bytes", blockhost::quotedForMessage(forty), "'" + forty + "'"},
        {"a value of 41 bytes", blockhost::quotedForMessage(forty + "w"), "'" + forty + "...'"},
        {"a cut inside a character", blockhost::quotedForMessage(forty.substr(1) + "\xc3\xa9"),
         "'" + forty.substr(1) + "...'"},
        {"a value cut before it is escaped", blockhost::quotedForMessage(std::string(50, '\n')),
         "'" + repeated("\\n", 40) + "...'"},
        {"a path of a folder and a line break", blockhost::printablePath("dir/new\nline"), "dir/new\\nline"},
        {"a path is not cut as a value is", blockhost::printablePath(std::string(4096, 'p')), std::string(4096, 'p')},
        {"a path past what a system opens", blockhost::printablePath(std::string(5000, 'p')),
         std::string(4096, 'p') + "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected) << c.intent;
}

// Every message about a model file quotes what it read by that rule: one
// line of bounded length, whatever the file holds.
TEST(BlockhostQuoting, ModelMessagesQuoteByTheOneRule) {
    const std::string huge(1 << 20, 'n');
    const std::string cut = std::string(40, 'n') + "...";
    struct Case {
        const char* intent;
        std::string text;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"a megabyte name given twice",
         R"({"blocks": [{"name": ")" + huge + R"("}, {"name": ")" + huge + "\"}]}",
         {"m.json:1:" + std::to_string(huge.size() + 36) + ": blocks[1].name: a second block named '" + cut + "'"}},
        {"a megabyte key",
         R"({"blocks": [{"name": "a", ")" + huge + "\": 1}]}",
         {"m.json:1:27: blocks[0]." + cut +
          ": unknown key (known: name, module, sampleTime, txMode, buffers, "
          "fifoQueueLength, input)"}},
        {"a key with a quote, given twice",
         R"({"blocks": [{"name": "a"}], "it's": 1, "it's": 2})",
         {"m.json:1:29: it's: unknown key (known: name, blocks)",
          "m.json:1:40: it's: a second 'it\\'s' (each key is given once)"}},
        {"an escape sequence in a key",
         R"({"blocks": [{"name": "a"}], "\u001b[2J": 1})",
         {"m.json:1:29: \\u001b[2J: unknown key (known: name, blocks)"}},
        {"a C1 control outside quotes",
         "\xc2\x9b",
         {"m.json:1:1: not valid JSON: unexpected '\\u009b'; expected a value"}},
        {"a byte that starts no character",
         "\xff",
         {"m.json:1:1: not valid JSON: unexpected byte 0xff; expected a value"}},
        {"a long word",
         std::string(100, 'w'),
         {"m.json:1:1: not valid JSON: '" + std::string(40, 'w') +
          "...' is not a JSON value (true, false and null are the words JSON has)"}},
        {"a long number",
         "1" + std::string(100, '.'),
         {"m.json:1:1: not valid JSON: '1" + std::string(39, '.') + "...' is not a JSON number"}},
        {"a long value of the wrong kind",
         oneBlock(R"("txMode": ")" + huge + "\""),
         {"m.json:1:37: blocks[0].txMode: expected a number, got \"" + std::string(39, 'n') + "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        EXPECT_EQ(readText(c.text).errors, c.errors);
    }
}

}  // namespace
}  // namespace blockhost_test
