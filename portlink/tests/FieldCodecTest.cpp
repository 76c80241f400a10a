// The field codec: typed fields of wire records at their offsets, in either
// byte order, and fixed-width device texts.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "portlink/FieldCodec.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using Telvik::Convertions::Endians::Big;
using Telvik::Convertions::Endians::EndianTarget;
using Telvik::Convertions::Endians::Little;

// Drives FieldCodec over small zeroed records: a Writer or Reader is bound to a record and a byte
// order, and each call names the offset of its field. The tests compare raw record bytes as well
// as values read back, so an error made equally in both directions still shows. Later ones cover
// the bounds check, text conversion, and a single layout function whose direction is decided by
// the codec passed to it.
struct SSample : WireRecord<16> {};
// The record must be exactly its wire bytes, with no padding or hidden members added by the base.
static_assert(sizeof(SSample) == 16);

TEST(FieldCodecTest, RecordsStartZeroed) {
    SSample r{};
    for (auto b : r.bytes) EXPECT_EQ(b, 0);
    EXPECT_EQ(SSample::Size, 16u);
}

// The fields lie end to end and mostly unaligned: u8 at 0, u16 at 1, u32 at 3, f32 at 7, i16 at 11
// and 13, u8 at 15. Together they fill the 16 bytes, so a value written too wide or at the wrong
// place disturbs a neighbour and the whole-array comparison fails.
TEST(FieldCodecTest, PutsEachWidthAtItsOffsetInBothOrders) {
    struct Case {
        EndianTarget order;
        std::array<std::uint8_t, 16> expected;
    };
    const Case cases[] = {
        {EndianTarget(Little),
         {0x81, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF, 0xFD, 0xFF, 0xFF}},
        {EndianTarget(Big),
         {0x81, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x3F, 0x80, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFD, 0xFF}},
    };
    for (const auto& c : cases) {
        SSample s{};
        FieldCodec ws = FieldCodec::Writer(s, c.order);
        EXPECT_TRUE(ws.writing());
        ws.put_u8(0, 0x81);
        ws.put_u16(1, 0x1234);
        ws.put_u32(3, 0x12345678);
        ws.put_f32(7, 1.0f);
        ws.put_i16(11, -2);
        ws.put_i16(13, -3);
        ws.put_u8(15, 0xFF);
        EXPECT_EQ(s.bytes, c.expected) << (c.order.get() == Big ? "big" : "little");

        const FieldCodec rd = FieldCodec::Reader(s, c.order);
        EXPECT_TRUE(rd.reading());
        EXPECT_EQ(rd.get_u8(0), 0x81);
        // The same byte read as signed: 0x81 is 129, and 129 - 256 = -127.
        EXPECT_EQ(rd.get_i8(0), -127);
        EXPECT_EQ(rd.get_u16(1), 0x1234);
        EXPECT_EQ(rd.get_u32(3), 0x12345678u);
        EXPECT_EQ(rd.get_f32(7), 1.0f);
        EXPECT_EQ(rd.get_i16(11), -2);
        EXPECT_EQ(rd.get_i16(13), -3);
        EXPECT_EQ(rd.size(), 16u);

        SSample r{};
        FieldCodec::Writer(r, c.order).put_i32(12, -3);
        EXPECT_EQ(FieldCodec::Reader(r, c.order).get_i32(12), -3);
        EXPECT_EQ(FieldCodec::Reader(r, c.order).get_u32(12), 0xFFFFFFFDu);
        // -3 is 0xFFFFFFFD; its low byte 0xFD comes first in little order, at offset 12, and last
        // in big order, at 15.
        EXPECT_EQ(r.bytes[c.order.get() == Big ? 15 : 12], 0xFD);
    }
}

TEST(FieldCodecTest, FixedOrderViewAndSignallingNaNBitExact) {
    SSample r{};
    FieldCodec w = FieldCodec::Writer(r, EndianTarget(Little));
    const float snan = std::bit_cast<float>(0x7F800001u);
    // WithOrder gives a codec of another order over the same record, so the write through the
    // temporary shows up in r.bytes although w was made Little.
    w.WithOrder(EndianTarget(Big)).put_f32(0, snan);
    EXPECT_EQ(r.bytes[0], 0x7F);
    EXPECT_EQ(r.bytes[3], 0x01);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(FieldCodec::Reader(r, EndianTarget(Big)).get_f32(0)), 0x7F800001u);
    // The stored bytes 7F 80 00 01 taken least significant first give 0x0100807F, an ordinary
    // number.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(FieldCodec::Reader(r, EndianTarget(Little)).get_f32(0)), 0x0100807Fu);
    EXPECT_EQ(w.WithOrder(EndianTarget(Big)).order().get(), Big);
    EXPECT_TRUE(w.WithOrder(EndianTarget(Big)).writing());
}

TEST(FieldCodecTest, FieldsOutsideTheRecordThrow) {
    SSample r{};
    FieldCodec w = FieldCodec::Writer(r, EndianTarget(Little));
    const FieldCodec rd = FieldCodec::Reader(r, EndianTarget(Little));
    constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
    EXPECT_THROW(rd.get_u8(16), std::out_of_range);
    EXPECT_THROW(rd.get_u16(15), std::out_of_range);
    EXPECT_THROW(rd.get_u32(13), std::out_of_range);
    EXPECT_THROW(rd.get_f32(13), std::out_of_range);
    // With the largest size_t as huge, huge - 1 + 4 wraps to 2, which would pass a plain "sum <=
    // 16" test. The text read below wraps likewise, huge + 2 giving 1.
    EXPECT_THROW(rd.get_u32(huge - 1), std::out_of_range) << "offset + width must not wrap";
    EXPECT_THROW(rd.get_text(10, 7), std::out_of_range);
    EXPECT_THROW(rd.get_text(huge, 2), std::out_of_range);
    EXPECT_THROW(w.put_u8(16, 1), std::out_of_range);
    EXPECT_THROW(w.put_i16(15, 1), std::out_of_range);
    EXPECT_THROW(w.put_i32(14, 1), std::out_of_range);
    // The check goes by the field's width, not the text's length: "ab" would end at 14, but the
    // field ends at 17.
    EXPECT_THROW(w.put_text(12, 5, "ab"), std::out_of_range);
    std::array<std::uint8_t, 4> four{};
    EXPECT_THROW(w.put_bytes(13, four), std::out_of_range);
    EXPECT_THROW(rd.get_bytes(13, four), std::out_of_range);
    // The last positions that fit: 12 + 4 reaches exactly 16, and an empty field may start at the
    // very end.
    EXPECT_NO_THROW(rd.get_u32(12));
    EXPECT_NO_THROW(rd.get_text(16, 0));
    for (auto b : r.bytes) EXPECT_EQ(b, 0) << "a refused put writes nothing";
}

TEST(FieldCodecTest, TextFieldsArePaddedTruncatedAndOneBytePerCharacter) {
    SSample r{};
    FieldCodec w = FieldCodec::Writer(r, EndianTarget(Little));
    // A filler other than zero separates padding that put_text wrote from bytes it never touched.
    r.bytes.fill(0xEE);
    w.put_text(0, 4, "ABCDEF");
    w.put_text(4, 4, "AB");
    // Each two-byte UTF-8 é becomes the single byte 0xE9, so five bytes of string take three of
    // the field and one zero pads it.
    w.put_text(8, 4, "\xC3\xA9t\xC3\xA9"); // "été"
    EXPECT_EQ((std::array<std::uint8_t, 12>{'A', 'B', 'C', 'D', 'A', 'B', 0, 0, 0xE9, 't', 0xE9, 0}),
              (std::array<std::uint8_t, 12>{r.bytes[0], r.bytes[1], r.bytes[2], r.bytes[3], r.bytes[4], r.bytes[5],
                                            r.bytes[6], r.bytes[7], r.bytes[8], r.bytes[9], r.bytes[10],
                                            r.bytes[11]}));
    EXPECT_EQ(r.bytes[12], 0xEE) << "nothing beyond the field";

    // Written with a Little codec and read with a Big one: text does not depend on the byte order.
    const FieldCodec rd = FieldCodec::Reader(r, EndianTarget(Big));
    EXPECT_EQ(rd.get_text(0, 4), "ABCD") << "a full field has no terminator";
    EXPECT_EQ(rd.get_text(4, 4), "AB");
    EXPECT_EQ(rd.get_text(8, 4), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(rd.get_text(0, 2), "AB");

    SSample t{};
    // Reading stops at the first zero, so the 'C' after it is dropped even though it lies inside
    // the field.
    t.bytes = {'A', 'B', 0, 'C'};
    EXPECT_EQ(FieldCodec::Reader(t, EndianTarget(Little)).get_text(0, 4), "AB");
}

// One layout function serves both directions.
struct SLayout : WireRecord<20> {};

// The values on the host side. Their types need not match the wire widths: mode is 32 bits wide
// here but travels as one byte.
struct Layout {
    std::uint8_t status = 0;
    std::uint16_t word = 0;
    std::int16_t value = 0;
    std::uint32_t time = 0;
    float ratio = 0;
    bool flag = false;
    std::string name;
    std::array<std::uint8_t, 2> raw{};
    enum class Mode : std::int32_t { A = 1, B = 200 } mode = Mode::A;
};

// Each call takes its member by reference: a writing codec reads the member into the record, a
// reading one fills the member from it. Offsets are thus stated once for both directions. The
// fields run without gaps up to 17 + 3 = 20, the record's full size.
void Describe(FieldCodec& c, Layout& l) {
    c.u8(0, l.status);
    c.u16(1, l.word);
    c.i16(3, l.value);
    c.u32(5, l.time);
    c.f32(9, l.ratio);
    c.boolean(13, l.flag);
    c.bytes(14, l.raw);
    c.enum8(16, l.mode);
    c.text(17, 3, l.name);
}

TEST(FieldCodecTest, OneLayoutWritesAndReadsBack) {
    for (auto order : {EndianTarget(Little), EndianTarget(Big)}) {
        Layout in;
        in.word = 0xBEEF;
        in.value = -1234;
        in.time = 0xDEADBEEF;
        in.ratio = -2.5f;
        in.flag = true;
        in.raw = {0x11, 0x22};
        // 200 travels as 0xC8 and must come back unsigned; taken as a signed byte it would be -56.
        in.mode = Layout::Mode::B;
        in.status = 200;
        in.name = "K4\xC3\xA9X"; // "K4éX": one character too many
        SLayout r{};
        FieldCodec w = FieldCodec::Writer(r, order);
        Describe(w, in);
        Layout out;
        FieldCodec rd = FieldCodec::Reader(r, order);
        Describe(rd, out);
        EXPECT_EQ(out.status, 200);
        EXPECT_EQ(out.word, 0xBEEF);
        EXPECT_EQ(out.value, -1234);
        EXPECT_EQ(out.time, 0xDEADBEEFu);
        EXPECT_EQ(out.ratio, -2.5f);
        EXPECT_TRUE(out.flag);
        EXPECT_EQ(out.raw, in.raw);
        EXPECT_EQ(out.mode, Layout::Mode::B);
        // The width counts characters after conversion: K, 4 and é fill the three bytes, and X is
        // cut. Counting UTF-8 bytes would leave no room for the whole é.
        EXPECT_EQ(out.name, "K4\xC3\xA9");
        EXPECT_EQ(r.bytes[13], 1) << "true travels as 1";
        EXPECT_EQ(r.bytes[19], 0xE9);
    }
    // An enumeration value the device sends that is no member survives.
    SLayout r{};
    // The enumeration has a fixed 32-bit underlying type, so holding 123 is well defined though no
    // member has that value.
    r.bytes[16] = 0x7B;
    Layout out;
    FieldCodec rd = FieldCodec::Reader(r, EndianTarget(Little));
    Describe(rd, out);
    EXPECT_EQ(static_cast<int>(out.mode), 0x7B);
    r.bytes[13] = 0x55;
    // The same Layout is filled again, so flag has to change from the false of the previous read.
    Describe(rd, out);
    EXPECT_TRUE(out.flag) << "any non-zero byte reads as true";
}

TEST(FieldCodecTest, Enum16AndTextBothDirections) {
    enum E : std::int32_t { X = 0x1234 };
    SSample r{};
    FieldCodec w = FieldCodec::Writer(r, EndianTarget(Big));
    E e = X;
    std::string s = "K40";
    w.enum16(0, e);
    w.text(2, 5, s);
    EXPECT_EQ(r.bytes[0], 0x12);
    EXPECT_EQ(r.bytes[1], 0x34);
    // Starts at zero, which is not X, so a read that did nothing would be noticed. The text below
    // occupies five bytes: three characters and two zeros of padding.
    E back{};
    std::string t;
    FieldCodec rd = FieldCodec::Reader(r, EndianTarget(Big));
    rd.enum16(0, back);
    rd.text(2, 5, t);
    EXPECT_EQ(back, X);
    EXPECT_EQ(t, "K40");
}

} // namespace
