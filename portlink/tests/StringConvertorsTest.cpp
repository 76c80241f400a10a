// Text conversions: UTF-8 host strings against one byte per character on the wire.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "portlink/StringConvertors.h"

namespace {

using Telvik::Convertions::StringConvertors;
using Bytes = std::vector<std::uint8_t>;

// Checks text conversion in both directions between UTF-8 host strings and device fields of one
// byte per character. A table of host and device pairs drives the parameterised test, which puts
// each row through both the string-returning and the field-filling conversion; the remaining tests
// cover four-byte fields, the way back from device to host, and a full round trip. ToBytes makes
// results comparable with the expected device bytes. Where a test must tell written zeros from
// untouched memory, the field is first filled with 0xEE.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct WriteCase {
    const char* name;
    std::string host;  // UTF-8
    Bytes device;      // one byte per character
};

// Malformed input is expected to come through byte by byte, never decoded: C0 AF would otherwise
// collapse into a single '/', and ED A0 80 into the surrogate U+D800. Keep rows to 10 characters
// or fewer, because the test expects the whole text to fit a 10-byte field.
const WriteCase kWriteCases[] = {
    {"Ascii", "K40 v2", {'K', '4', '0', ' ', 'v', '2'}},
    {"Latin1", "\xC3\xA9", {0xE9}},                                             // é
    {"Mixed", "Caf\xC3\xA9 \xC3\xBF\xC2\xA0", {'C', 'a', 'f', 0xE9, ' ', 0xFF, 0xA0}}, // "Café ÿ" + NBSP
    {"AboveLatin1KeepsLowByte", "\xE2\x82\xAC", {0xAC}},                        // € U+20AC
    {"FourByteCharacter", "a\xF0\x9F\x98\x80" "b", {'a', 0x00, 'b'}},           // U+1F600 -> 0x00
    {"LoneLatin1Byte", "\xE9t\xE9", {0xE9, 't', 0xE9}},                         // not UTF-8: taken as Latin-1
    {"TruncatedSequence", "A\xC3", {'A', 0xC3}},
    {"StrayContinuation", "\x80\xBF", {0x80, 0xBF}},
    {"Overlong", "\xC0\xAF", {0xC0, 0xAF}},
    {"Surrogate", "\xED\xA0\x80", {0xED, 0xA0, 0x80}},
    {"Empty", "", {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WriteCase; without it a failing row is printed as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class StringToText : public ::testing::TestWithParam<WriteCase> {};

TEST_P(StringToText, OneBytePerCharacter) {
    const WriteCase& c = GetParam();
    const std::string text = StringConvertors::ConvertStringToText(c.host);
    EXPECT_EQ(ToBytes(text), c.device);
    EXPECT_EQ(text.c_str()[text.size()], '\0');

    // The field has two bytes more than the length of 10 passed below. The Mixed row, for example,
    // yields n = 7, so bytes 7 to 9 must have turned from 0xEE to 0 while byte 10 keeps its fill.
    std::array<std::uint8_t, 12> field{};
    field.fill(0xEE);
    const std::size_t n = StringConvertors::ConvertStringToTextA(c.host, field.data(), 10);
    EXPECT_EQ(n, c.device.size()) << "characters, not bytes";
    EXPECT_EQ(Bytes(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(n)), c.device);
    for (std::size_t i = n; i < 10; ++i) EXPECT_EQ(field[i], 0) << i;
    EXPECT_EQ(field[10], 0xEE) << "nothing beyond the field";
}

// GoogleTest requires these names to be unique and free of spaces and punctuation, which limits
// what a row's name may contain.
INSTANTIATE_TEST_SUITE_P(Cases, StringToText, ::testing::ValuesIn(kWriteCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StringConvertorsTest, FourByteFieldTruncatesOrPads) {
    struct Case {
        std::string host;
        std::array<std::uint8_t, 4> field;
        std::size_t written;
    };
    // The limit counts characters after conversion: the five accented letters take ten UTF-8
    // bytes, yet four of them fit. A text that fills the field gets no terminating zero.
    const Case cases[] = {
        {"ABCDEF", {'A', 'B', 'C', 'D'}, 4},
        {"AB", {'A', 'B', 0, 0}, 2},
        {"ABCD", {'A', 'B', 'C', 'D'}, 4},
        {"", {0, 0, 0, 0}, 0},
        {"\xC3\xA9\xC3\xA8\xC3\xA0\xC3\xB9\xC3\xA7", {0xE9, 0xE8, 0xE0, 0xF9}, 4}, // "éèàùç"
        {"\xC3\xA9" "A", {0xE9, 'A', 0, 0}, 2},
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 6> field{};
        field.fill(0xEE);
        EXPECT_EQ(StringConvertors::ConvertStringToTextA(c.host, field.data(), 4), c.written) << c.host;
        EXPECT_EQ((std::array<std::uint8_t, 4>{field[0], field[1], field[2], field[3]}), c.field) << c.host;
        EXPECT_EQ(field[4], 0xEE);
        std::array<std::uint8_t, 4> viaSpan{};
        EXPECT_EQ(StringConvertors::ConvertStringToTextA(c.host, viaSpan), c.written);
        EXPECT_EQ(viaSpan, c.field);
        // The overload without a length, above, and this one must agree with the first on both
        // count and content.
        std::array<std::uint8_t, 4> plain{};
        EXPECT_EQ(StringConvertors::ConvertStringToText(c.host, plain.data(), 4), c.written);
        EXPECT_EQ(plain, c.field);
    }
}

TEST(StringConvertorsTest, DeviceTextReadsUpToTheFirstZeroOrTheFieldEnd) {
    const std::uint8_t abzc[] = {'A', 'B', 0, 'C'};
    EXPECT_EQ(StringConvertors::ConvertTextToStringA(abzc, 4), "AB");
    EXPECT_EQ(StringConvertors::ConvertTextToString(abzc, 4), "AB");
    const std::uint8_t full[] = {'A', 'B', 'C', 'D', 'X'}; // X lies beyond the field
    EXPECT_EQ(StringConvertors::ConvertTextToStringA(full, 4), "ABCD");
    EXPECT_EQ(StringConvertors::ConvertTextToStringA(full, 0), "");
    const std::uint8_t latin[] = {0xE9, 't', 0xE9, 0xFF, 0x80};
    EXPECT_EQ(StringConvertors::ConvertTextToStringA(latin, 5), "\xC3\xA9t\xC3\xA9\xC3\xBF\xC2\x80");
    // The std::string overload also takes its input as one byte per character, so E9 becomes the
    // UTF-8 pair C3 A9.
    EXPECT_EQ(StringConvertors::ConvertTextToString("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(StringConvertors::ConvertTextToString(""), "");
}

TEST(StringConvertorsTest, EveryByteSurvivesTheRoundTrip) {
    Bytes all;
    // Zero is left out because it would end the text. The 127 ASCII values stay single bytes and
    // the other 128 become pairs, so host holds 383 bytes, while the way back must count 255
    // characters.
    for (int b = 1; b <= 255; ++b) all.push_back(static_cast<std::uint8_t>(b));
    const std::string host = StringConvertors::ConvertTextToStringA(all.data(), all.size());
    std::vector<std::uint8_t> back(all.size());
    EXPECT_EQ(StringConvertors::ConvertStringToTextA(host, back.data(), back.size()), all.size());
    EXPECT_EQ(back, all);
    EXPECT_EQ(ToBytes(StringConvertors::ConvertStringToText(host)), all);
}

} // namespace
