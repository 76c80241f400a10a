// Byte order conversions: host order is least significant byte first.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "portlink/Endian.h"

namespace {

using namespace Telvik::Convertions::Endians;

// Checks byte reversal through the static CurrentEndian functions and through EndianTarget, which
// stores an order and converts towards it. Bits and FromBits carry floats across as raw patterns,
// because a float comparison is useless here: a NaN is unequal even to itself, and -0.0 equals
// +0.0. The tests go from plain reversal to reversal chosen by a target, then to bit-exact float
// round trips, and last to how EndianTarget's constructor and setter store what they are given.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float FromBits(std::uint32_t u) { return std::bit_cast<float>(u); }

TEST(CurrentEndianTest, HostOrderIsLittle) {
    EXPECT_EQ(CurrentEndian::get(), Little);
    EXPECT_EQ(CurrentEndian::activeEndian, Little);
}

TEST(CurrentEndianTest, ReversesEveryWidthAndLeavesBytesAlone) {
    EXPECT_EQ(CurrentEndian::ChangeEndian(std::uint8_t{0xAB}), 0xAB);
    EXPECT_EQ(CurrentEndian::ChangeEndian(std::int8_t{-2}), -2);
    EXPECT_EQ(CurrentEndian::ChangeEndian(std::uint16_t{0x1234}), 0x3412);
    EXPECT_EQ(CurrentEndian::ChangeEndian(std::int16_t{0x1234}), 0x3412);
    // -2 is 0xFFFE, so its swapped bytes give 0xFEFF, which is -257: the old low byte now supplies
    // the sign.
    EXPECT_EQ(CurrentEndian::ChangeEndian(std::int16_t{-2}), std::int16_t(0xFEFF));
    EXPECT_EQ(CurrentEndian::ChangeEndian(std::uint32_t{0x12345678}), 0x78563412u);
    EXPECT_EQ(CurrentEndian::ChangeEndian(std::int32_t{0x12345678}), 0x78563412);
    EXPECT_EQ(CurrentEndian::ChangeEndian(std::int32_t{-2}), std::int32_t(0xFEFFFFFF));
    // 1.0f is stored 00 00 80 3F; reversed it is 3F 80 00 00.
    EXPECT_EQ(Bits(CurrentEndian::ChangeEndian(1.0f)), 0x0000803Fu);
}

TEST(CurrentEndianTest, TargetZeroKeepsAnyOtherTargetReverses) {
    // 2 and -1 are cast in to pin the rule as "differs from Little", not "equals Big": an order
    // that is neither still reverses.
    for (auto target : {Little, Big, static_cast<EndianTypes>(2), static_cast<EndianTypes>(-1)}) {
        const bool swap = target != Little;
        EXPECT_EQ(CurrentEndian::ChangeEndian(std::uint16_t{0x1234}, target), swap ? 0x3412 : 0x1234);
        EXPECT_EQ(CurrentEndian::ChangeEndian(std::int16_t{0x1234}, target), swap ? 0x3412 : 0x1234);
        EXPECT_EQ(CurrentEndian::ChangeEndian(std::uint32_t{0x12345678}, target), swap ? 0x78563412u : 0x12345678u);
        EXPECT_EQ(CurrentEndian::ChangeEndian(std::int32_t{0x12345678}, target), swap ? 0x78563412 : 0x12345678);
        EXPECT_EQ(Bits(CurrentEndian::ChangeEndian(1.0f, target)), swap ? 0x0000803Fu : 0x3F800000u);
        EXPECT_EQ(CurrentEndian::ChangeEndian(std::uint8_t{0xAB}, target), 0xAB);
        EXPECT_EQ(CurrentEndian::ChangeEndian(std::int8_t{-3}, target), -3);
    }
}

TEST(CurrentEndianTest, FloatsSurviveBitExactIncludingSignallingNaNs) {
    // 0x7F800001 is a signalling NaN: held in a floating-point register on some
    // machines it would come back quieted (0x7FC00001).
    const std::uint32_t patterns[] = {0x7F800001u, 0x0100807Fu, 0xFF800001u, 0x7FC00000u, 0x80000000u,
                                      0x00000001u, 0x7F7FFFFFu, 0x12345678u, 0xFFFFFFFFu, 0x0000807Fu};
    for (std::uint32_t p : patterns) {
        // The builtin works on the integer pattern, so the expected value never passes through a
        // float. Reversal can also create a signalling NaN: 0x0100807F becomes 0x7F800001, so the
        // result needs the same care as the argument.
        const std::uint32_t reversed = __builtin_bswap32(p);
        EXPECT_EQ(Bits(CurrentEndian::ChangeEndian(FromBits(p))), reversed) << std::hex << p;
        EXPECT_EQ(Bits(CurrentEndian::ChangeEndian(FromBits(p), Big)), reversed) << std::hex << p;
        EXPECT_EQ(Bits(CurrentEndian::ChangeEndian(FromBits(p), Little)), p) << std::hex << p;
        EXPECT_EQ(Bits(EndianTarget(Big).ChangeEndian(EndianTarget(Big).ChangeEndian(FromBits(p)))), p)
            << "a conversion is its own inverse: " << std::hex << p;
    }
}

// An integer argument is masked to its lowest bit, so 2 becomes 0 (Little) while 3 and -1 become 1
// (Big). An EndianTypes argument is stored as it is, so 2 stays 2. The argument's type therefore
// decides the outcome for the same number.
TEST(EndianTargetTest, IntegerFormsKeepTheLowestBitEnumFormsKeepTheValue) {
    EXPECT_EQ(EndianTarget().get(), Little);
    EXPECT_EQ(EndianTarget(Big).get(), Big);
    EXPECT_EQ(EndianTarget(std::int32_t{1}).get(), Big);
    EXPECT_EQ(EndianTarget(std::int32_t{2}).get(), Little);
    EXPECT_EQ(EndianTarget(std::int32_t{3}).get(), Big);
    EXPECT_EQ(EndianTarget(std::int32_t{-1}).get(), Big);
    EXPECT_EQ(static_cast<int>(EndianTarget(static_cast<EndianTypes>(2)).get()), 2);

    EndianTarget byInt;
    byInt.set(std::int32_t{2});
    EXPECT_EQ(byInt.get(), Little);
    EXPECT_EQ(byInt.ChangeEndian(std::uint16_t{0x1234}), 0x1234) << "set(2) as an integer stores 0";

    EndianTarget byEnum;
    byEnum.set(static_cast<EndianTypes>(2));
    EXPECT_EQ(static_cast<int>(byEnum.get()), 2);
    EXPECT_EQ(byEnum.ChangeEndian(std::uint16_t{0x1234}), 0x3412) << "set(2) as an order reverses";

    byEnum.set(Little);
    EXPECT_EQ(byEnum.ChangeEndian(std::uint32_t{0x12345678}), 0x12345678u);

    // The copy carries the stored order and is const, so converting must not need a mutable
    // target.
    const EndianTarget copy = EndianTarget(Big);
    EXPECT_EQ(copy.ChangeEndian(std::uint16_t{0x0102}), 0x0201);
    EXPECT_EQ(copy.ChangeEndian(std::int16_t{0x0102}), 0x0201);
    EXPECT_EQ(copy.ChangeEndian(std::uint32_t{0x01020304}), 0x04030201u);
    EXPECT_EQ(copy.ChangeEndian(std::int32_t{0x01020304}), 0x04030201);
    EXPECT_EQ(copy.ChangeEndian(std::uint8_t{0x80}), 0x80);
    EXPECT_EQ(copy.ChangeEndian(std::int8_t{-128}), -128);
    EXPECT_EQ(Bits(copy.ChangeEndian(1.0f)), 0x0000803Fu);
}

} // namespace
