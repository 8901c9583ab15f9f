// The strict reader of code-generation records: what it takes, what it
// refuses and why, and the golden records read back to the values the tests
// that made them wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/record_reader.h"

namespace {

using record_reader::Line;
using record_reader::Record;
using record_reader::Value;

// Gives a number's value, not its spelling: an integer token is shown exactly, any other as a
// double with 17 significant digits, enough to tell any two doubles apart. So 1.5e-07 is seen as
// 1.4999999999999999e-07, the nearest double at that precision, and the expected lists must spell
// it that way.
std::string numberView(const record_reader::Number& number) {
    auto part = [](const std::string& token) {
        // The integer reader must come first. It refuses "-0", which then goes on to the double
        // reader and keeps its sign in the view, while 4294967295 is printed as a whole number.
        if (const auto whole = record_reader::integer(token)) return std::to_string(*whole);
        const auto real = record_reader::realNumber(token);
        // A token neither reader takes is shown behind a question mark, so the comparison fails
        // with the token in view and the empty optional is not dereferenced.
        if (!real) return std::string("?") + token;
        // NaN is spelled here by hand because the C library may add more to its own spelling.
        // Infinities need no such care and go through the format below as inf or -inf.
        if (std::isnan(*real)) return std::string(std::signbit(*real) ? "-nan" : "nan");
        // The longest text of this format has 24 characters (sign, 17 digits, point and an
        // exponent such as e-308), so 40 bytes hold it with its terminator.
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", *real);
        return std::string(buffer);
    };
    // The two parts are set apart by a space, with no plus sign: 1+5i is shown as "1 5i" and 2-6i
    // as "2 -6i".
    return number.isComplex() ? part(number.real) + " " + part(number.imag) + "i" : part(number.real);
}

// One line per entry, "path: what was read", each number as the integer or
// the double it reads as, texts unescaped: independent of how the writer
// spells them.
std::vector<std::string> view(const Record& record) {
    std::vector<std::string> lines;
    // The names of the blocks open at the current line, outermost first. An Open line pushes its
    // name and a Close line pops it, so the pairs between them get the block's name in their path.
    std::vector<std::string> path;
    // Captures the path by reference, so each call sees the blocks open at that moment: with Block
    // and S open, the name B gives "Block/S/B".
    auto joined = [&](const std::string& name) {
        std::string text;
        for (const std::string& part : path) text += part + "/";
        return text + name;
    };
    for (const Line& line : record.lines) {
        // A Close line adds nothing to the view. The pop needs an open block, which holds for an
        // accepted record because the reader refuses a closing brace with nothing open.
        if (line.kind == Line::Kind::Close) {
            path.pop_back();
            continue;
        }
        // The block's own line is added before its name is pushed. In the other order block B
        // inside A would be shown as "A/B/B" and not "A/B". This line is also the one trace an
        // empty block leaves.
        if (line.kind == Line::Kind::Open) {
            lines.push_back(joined(line.name) + ": block");
            path.push_back(line.name);
            continue;
        }
        const Value& v = line.value;
        std::string what;
        // Each kind has its own leading word, so a bare S-Function and a quoted "S-Function" give
        // different lines. The angle brackets make an empty text visible and show where a text
        // with spaces or line breaks ends.
        switch (v.kind) {
        case Value::Kind::Word: what = "word " + v.text; break;
        case Value::Kind::Text: what = "text <" + v.text + ">"; break;
        case Value::Kind::Texts:
            what = "texts";
            for (const std::string& t : v.texts) what += " <" + t + ">";
            break;
        case Value::Kind::Number: what = "number " + numberView(v.number); break;
        // The size comes first because the elements follow in one flat run, row by row as the text
        // has them: [1, 3; -2, 4] gives "matrix 2x2 1 3 -2 4". An empty list has no element to
        // tell texts from numbers and is shown as "matrix 0x0".
        case Value::Kind::Matrix:
            what = "matrix " + std::to_string(v.rows) + "x" + std::to_string(v.columns);
            for (const auto& element : v.elements) what += " " + numberView(element);
            break;
        }
        lines.push_back(joined(line.name) + ": " + what);
    }
    return lines;
}

// A record the reader must accept, with the complete view expected of it, in order.
struct GoodCase {
    const char* intent;
    const char* text;
    std::vector<std::string> read;
};

TEST(RecordReader, ReadsWhatTheWriterEmits) {
    // The texts pass through two levels of escapes: \\n in a literal is a backslash and an n in
    // the record, while \n ends a record line. In the expected texts \033d is one control
    // character and then a d, since an octal escape takes three digits at most. A hex escape has
    // no such limit: the space after \xA9 is what ends it.
    const GoodCase cases[] = {
        {"an empty record", "", {}},
        {"blocks, nested and empty", "A {\n  B {\n  }\n}\n", {"A: block", "A/B: block"}},
        {"quoted text with its two escapes, and the empty text",
         "T  \"say \\\"hi\\\" \\\\ bye\"\nE  \"\"\nU  \"caf\xC3\xA9 {}[]\"\n",
         {"T: text <say \"hi\" \\ bye>", "E: text <>", "U: text <caf\xC3\xA9 {}[]>"}},
        {"a list of texts, and the empty list",
         "L  [\"a\", \"b\\\"c\"]\nN  []\n",
         {"L: texts <a> <b\"c>", "N: matrix 0x0"}},
        {"integers",
         "A  0\nB  -2147483648\nC  4294967295\n",
         {"A: number 0", "B: number -2147483648", "C: number 4294967295"}},
        {"shortest doubles and singles",
         "A  0.01\nB  -2.5\nC  1e+300\nD  5e-324\nE  1.5e-07\nF  -0\nG  1e+100\n",
         {"A: number 0.01", "B: number -2.5", "C: number 1.0000000000000001e+300", "D: number 4.9406564584124654e-324",
          "E: number 1.4999999999999999e-07", "F: number -0", "G: number 1e+100"}},
        {"infinities and not-a-number",
         "A  inf\nB  -inf\nC  nan\nD  -nan\n",
         {"A: number inf", "B: number -inf", "C: number nan", "D: number -nan"}},
        {"complex numbers, either sign, special parts",
         "A  1+5i\nB  2-6i\nC  -0+0i\nD  nan-infi\nE  1e+20-1e-05i\n",
         {"A: number 1 5i", "B: number 2 -6i", "C: number -0 0i", "D: number nan -infi",
          "E: number 1e+20 -1.0000000000000001e-05i"}},
        {"a vector is one row, a matrix rows by \"; \"",
         "V  [1, -2, 3]\nM  [1, 3; -2, 4]\nC  [1; 2]\n",
         {"V: matrix 1x3 1 -2 3", "M: matrix 2x2 1 3 -2 4", "C: matrix 2x1 1 2"}},
        {"a complex vector", "V  [1+5i, 2-6i]\n", {"V: matrix 1x2 1 5i 2 -6i"}},
        {"the writer's escapes: quote, backslash, n, r, t, other control characters in octal",
         "T  \"q\\\"b\\\\n\\nr\\rt\\te\\033d\\177\"\n",
         {"T: text <q\"b\\n\nr\rt\te\033d\177>"}},
        {"a bare word, as text written as given",
         "Type  S-Function\nW  a.b_c-1\n",
         {"Type: word S-Function", "W: word a.b_c-1"}},
        {"pairs inside blocks",
         "Block {\n  Module  1\n  S {\n    B  [0, 1]\n  }\n  Name  \"x\"\n}\n",
         {"Block: block", "Block/Module: number 1", "Block/S: block", "Block/S/B: matrix 1x2 0 1",
          "Block/Name: text <x>"}},
    };
    // Both checks let the loop go on after a failure, so one run reports every failing row under
    // its intent.
    for (const GoodCase& c : cases) {
        const Record record = record_reader::read(c.text);
        EXPECT_TRUE(record.ok) << c.intent << ": " << record.error;
        EXPECT_EQ(view(record), c.read) << c.intent;
    }
}

// A record the reader must refuse, with its whole message: the line number counted from 1, the
// reason, then the offending line as it stands, leading spaces included.
struct BadCase {
    const char* intent;
    const char* text;
    const char* error;
};

TEST(RecordReader, RefusesAnythingElseSayingWhereAndWhy) {
    const BadCase cases[] = {
        // Lines and blocks.
        {"no newline at the end", "A  1", "line 1: the last line has no newline: A  1"},
        {"a block left open", "A {\n  B  1\n", "line 3: 1 block(s) still open at the end: <end of record>"},
        {"a brace with nothing open", "}\n", "line 1: a } with no block open: }"},
        {"indented one space", "A {\n B  1\n}\n", "line 2: indented 1 spaces, not 2:  B  1"},
        {"indented too deep", "A  1\n  B  2\n", "line 2: indented 2 spaces, not 0:   B  2"},
        {"a closing brace not back at its block's depth", "A {\n  B  1\n  }\n",
         "line 3: indented 2 spaces, not 0:   }"},
        {"a tab for indentation", "A {\n\tB  1\n}\n", "line 2: indented 0 spaces, not 2: \tB  1"},
        {"a carriage return before the newline", "A  1\r\n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1\r"},
        {"an empty line", "A  1\n\nB  2\n",
         "line 2: neither \"Name {\", \"}\" nor \"Name  value\" with Name an identifier: "},
        {"a block without its space", "A{\n}\n",
         "line 1: neither \"Name {\", \"}\" nor \"Name  value\" with Name an identifier: A{"},
        {"a name that is no identifier", "2A  1\n",
         "line 1: neither \"Name {\", \"}\" nor \"Name  value\" with Name an identifier: 2A  1"},
        {"one space between name and value", "A 1\n",
         "line 1: neither \"Name {\", \"}\" nor \"Name  value\" with Name an identifier: A 1"},
        {"three spaces", "A   1\n",
         "line 1: not a value: a quoted text, a number, a matrix, a list of texts or a bare word: A   1"},
        {"a space after the value", "A  1 \n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1 "},
        {"no value", "A  \n",
         "line 1: not a value: a quoted text, a number, a matrix, a list of texts or a bare word: A  "},
        // Quoted text.
        {"an escape the writer never writes", "A  \"a\\xb\"\n",
         "line 1: a backslash in quoted text escapes only \", \\, n, r, t or a control character in octal: A  \"a\\xb\""},
        {"a printable character in octal", "A  \"\\101\"\n",
         "line 1: a backslash in quoted text escapes only \", \\, n, r, t or a control character in octal: A  \"\\101\""},
        {"a line break in octal: the writer writes \\n", "A  \"\\012\"\n",
         "line 1: a backslash in quoted text escapes only \", \\, n, r, t or a control character in octal: A  \"\\012\""},
        {"two octal digits", "A  \"\\01\"\n",
         "line 1: a backslash in quoted text escapes only \", \\, n, r, t or a control character in octal: A  \"\\01\""},
        {"a raw control character", "A  \"a\tb\"\n", "line 1: a control character inside quoted text: A  \"a\tb\""},
        {"no closing quote", "A  \"ab\n", "line 1: quoted text without its closing quote: A  \"ab"},
        {"an unescaped quote inside", "A  \"a\"b\"\n", "line 1: something follows the value: A  \"a\"b\""},
        {"single quotes", "A  'a'\n",
         "line 1: not a value: a quoted text, a number, a matrix, a list of texts or a bare word: A  'a'"},
        // Numbers: only what std::to_chars writes.
        {"a plus sign", "A  +1\n", "line 1: not a number as the writer writes one (std::to_chars, shortest): A  +1"},
        {"a leading zero", "A  01\n", "line 1: not a number as the writer writes one (std::to_chars, shortest): A  01"},
        {"a fraction ending in 0", "A  1.50\n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1.50"},
        {"a bare point", "A  1.\n", "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1."},
        {"no digit before the point", "A  .5\n",
         "line 1: not a value: a quoted text, a number, a matrix, a list of texts or a bare word: A  .5"},
        {"a capital E", "A  1E+05\n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1E+05"},
        {"an exponent without its sign", "A  1e05\n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1e05"},
        {"an exponent of one digit", "A  1e+5\n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1e+5"},
        {"a mantissa of two digits", "A  15e+05\n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  15e+05"},
        {"a complex part without its i", "A  1+2\n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1+2"},
        {"a complex part with two signs", "A  1+-2i\n",
         "line 1: not a number as the writer writes one (std::to_chars, shortest): A  1+-2i"},
        // Matrices and lists.
        {"a ragged matrix", "M  [1, 2; 3]\n", "line 1: every row of a matrix is as long as the first: M  [1, 2; 3]"},
        {"real and complex mixed", "M  [1, 2+1i]\n", "line 1: a matrix is all real or all complex: M  [1, 2+1i]"},
        {"elements without their space", "M  [1,2]\n",
         "line 1: elements are separated by \", \", rows by \"; \", and ] closes: M  [1,2]"},
        {"a trailing separator", "M  [1, ]\n", "line 1: a matrix holds only numbers: M  [1, ]"},
        {"an unclosed matrix", "M  [1, 2\n",
         "line 1: elements are separated by \", \", rows by \"; \", and ] closes: M  [1, 2"},
        {"a word in a matrix", "M  [1, a]\n", "line 1: a matrix holds only numbers: M  [1, a]"},
        {"a number in a list of texts", "L  [\"a\", 1]\n",
         "line 1: a list of texts holds only quoted texts: L  [\"a\", 1]"},
        {"texts without their space", "L  [\"a\",\"b\"]\n",
         "line 1: texts of a list are separated by \", \" and closed by ]: L  [\"a\",\"b\"]"},
        {"something after a matrix", "M  [1] x\n", "line 1: something follows the value: M  [1] x"},
    };
    // Comparing the whole message, not just the refusal, keeps a row from passing when its text is
    // refused for some other reason than the one it is there for.
    for (const BadCase& c : cases) {
        const Record record = record_reader::read(c.text);
        EXPECT_FALSE(record.ok) << c.intent;
        EXPECT_EQ(record.error, c.error) << c.intent;
    }
    // "Inf" is a bare word, not infinity: the writer spells it "inf".
    EXPECT_EQ(view(record_reader::read("A  Inf\n")), std::vector<std::string>{"A: word Inf"});
}

// The reader's second argument lets a record end with blocks still open and lifts no other rule
// tried here. The text stops after a complete line, with two blocks open.
TEST(RecordReader, ACutShortRecordReadsOnlyWhenAllowed) {
    const char* text = "Block {\n  S {\n    Module  1\n";
    EXPECT_FALSE(record_reader::read(text).ok);
    const Record cut = record_reader::read(text, true);
    ASSERT_TRUE(cut.ok) << cut.error;
    // The view needs no Close lines: the path simply still holds Block and S when the lines run
    // out.
    EXPECT_EQ(view(cut), (std::vector<std::string>{"Block: block", "Block/S: block", "Block/S/Module: number 1"}));
    EXPECT_FALSE(record_reader::read("Block {\n  }\n", true).ok) << "cut short, but still no misplaced brace";
}

// Numbers are read by the type they are written as: an integer class only
// from an integer in its range, a boolean only 0 or 1.
TEST(RecordReader, NumbersByType) {
    using record_reader::integerIn;
    // Both bounds belong to the range: -128 is taken at the lower end and -129, one below, gives
    // an empty optional.
    EXPECT_EQ(integerIn("-128", INT8_MIN, INT8_MAX), -128);
    EXPECT_EQ(integerIn("-129", INT8_MIN, INT8_MAX), std::nullopt) << "beyond int8";
    EXPECT_EQ(integerIn("4294967295", 0, UINT32_MAX), 4294967295);
    EXPECT_EQ(integerIn("-1", 0, UINT32_MAX), std::nullopt) << "no negative unsigned";
    EXPECT_EQ(integerIn("2", 0, 1), std::nullopt) << "a boolean is 0 or 1";
    EXPECT_EQ(record_reader::integer("1.5"), std::nullopt) << "an integer has no fraction";
    EXPECT_EQ(record_reader::integer("1e+05"), std::nullopt) << "nor an exponent";
    // As an integer -0 would become plain 0 and lose its sign. The view relies on this refusal to
    // pass the token on to the double reader.
    EXPECT_EQ(record_reader::integer("-0"), std::nullopt) << "-0 is a float";
    // This is 2^63, one above the highest int64.
    EXPECT_EQ(record_reader::integer("9223372036854775808"), std::nullopt) << "beyond any integer class";

    // The sign bit is checked because -0.0 == 0.0 holds, so a comparison would also pass for a
    // reader that dropped the sign.
    EXPECT_TRUE(std::signbit(*record_reader::realNumber("-0")));
    EXPECT_EQ(*record_reader::realNumber("0.1"), 0.1);
    EXPECT_EQ(*record_reader::singleNumber("0.1"), 0.1f) << "a single's shortest text reads as that single";
    // The single nearest 0.1 widens to 0.10000000149011612. This shows that the token is rounded
    // to a float, not handed back with a double's precision.
    EXPECT_NE(static_cast<double>(*record_reader::singleNumber("0.1")), 0.1);
    EXPECT_TRUE(std::isinf(*record_reader::realNumber("-inf")));
    // NaN is unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(*record_reader::realNumber("nan")));
}

std::string readFixture(const std::string& name) {
    // Binary mode keeps the bytes as they are in the file. On a platform that translates line
    // ends, text mode would hide a carriage return, which the reader refuses.
    std::ifstream file(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
    // The message stands in for the content: it is no valid record, so a missing .rtw file fails
    // in the reader, whose error quotes the line with the file's name.
    if (!file) return "(fixture " + name + " could not be read)";
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The block entry of blockhost's example road, transmit mode 3 with three
// buffers, as the module writes it and the host frames it.
std::vector<std::string> modeThreeBlock() {
    // The type is expected as a quoted text here; written bare it would be seen as "word
    // S-Function". The order of the lines matters, as the lists are compared element by element.
    std::vector<std::string> lines = {"Block: block", "Block/Type: text <S-Function>", "Block/Name: text <can_tx>",
                                      "Block/FunctionName: text <halvern_block_zeta>"};
    const std::vector<std::string> rest = {
        "Block/SFcnParamSettings: block",
        "Block/SFcnParamSettings/Module: number 1",
        "Block/SFcnParamSettings/TxMode: number 3",
        "Block/SFcnParamSettings/Buffers: matrix 1x3 0 1 2",
        "Block/SFcnParamSettings/FifoQueueLength: number 10",
        "Block/NumPWorkDefines: number 1",
        "Block/PWorkDefine: block",
        "Block/PWorkDefine/Name: text <pCanTxCircBuffer>",
        "Block/PWorkDefine/Width: number 1",
        "Block/PWorkDefine/StartIndex: number 0",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// Every golden record of tests/fixtures (GOLDEN_RECORDS, listed by the build)
// reads back, as the values of blockhost's example road (which the module
// test writes too). A golden file without a row here fails.
TEST(RecordReader, GoldenRecordsReadBackAsTheirValues) {
    // One row for each golden file: its name exactly as the build lists it and the view its record
    // must give.
    struct Golden {
        const char* fixture;
        std::vector<std::string> read;
    };
    // Both files hold the same record, one as the bare record and one inside a text report, so
    // they share one expected view.
    const std::vector<Golden> goldens = {
        {"blockhost_run_mode3.rtw", modeThreeBlock()},
        {"blockhost_run_mode3.txt", modeThreeBlock()},
    };
    // The list is one string of names separated by commas. Each name is used unchanged for the
    // lookup and for the path, so a space after a comma would become part of the name.
    std::istringstream listed(GOLDEN_RECORDS);
    for (std::string fixture; std::getline(listed, fixture, ',');) {
        SCOPED_TRACE(fixture);
        const Golden* golden = nullptr;
        for (const Golden& g : goldens) {
            if (fixture == g.fixture) golden = &g;
        }
        // This must be an assertion that stops the test, because the pointer is dereferenced
        // below.
        ASSERT_NE(golden, nullptr) << "a golden record without its values here";
        std::string text = readFixture(fixture);
        // The length is checked first because size() is unsigned: for a name shorter than four
        // characters the subtraction would wrap and compare would throw. A .txt fixture is a whole
        // report, from which the record is taken before reading.
        if (fixture.size() > 4 && fixture.compare(fixture.size() - 4, 4, ".txt") == 0)
            text = record_reader::recordInTextReport(text);
        const Record record = record_reader::read(text);
        ASSERT_TRUE(record.ok) << record.error;
        EXPECT_EQ(view(record), golden->read);
        // The module writes every setting as an int32.
        for (const Line& line : record.lines) {
            // Braces carry no value, and texts and words have no number to check.
            if (line.kind != Line::Kind::Pair || line.value.kind == Value::Kind::Text ||
                line.value.kind == Value::Kind::Word) {
                continue;
            }
            // A single number and a matrix are brought into one list, so the check below is
            // written once.
            const std::vector<record_reader::Number> numbers =
                line.value.kind == Value::Kind::Number ? std::vector<record_reader::Number>{line.value.number}
                                                       : line.value.elements;
            for (const auto& number : numbers) {
                // The view cannot tell an integer from a double of the same value: 100000 and
                // 1e+05 are both shown as 100000. The token itself is therefore checked here, and
                // a fraction, an exponent or a value beyond int32 fails. What counts is that the
                // optional holds a value, so a setting of 0 passes.
                EXPECT_TRUE(record_reader::integerIn(number.real, INT32_MIN, INT32_MAX))
                    << line.name << " " << number.real;
            }
        }
    }
}

}  // namespace
