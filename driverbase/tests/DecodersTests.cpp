/*
 * Pins down the status decoders, the success test, the enum's numbers and names, and the exception
 * family. The decoders are run over all 256 byte values against one table of exceptions plus a
 * fallback rule, so a byte that gains or loses a meaning by accident is caught. The success test
 * is checked from both sides, with the failing members and with values that must pass. The tests
 * share only the constant table and can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "driverbase/KaErrors.h"
#include "testsupport/Printers.h"

using namespace Corvane::Controlers::Base;

namespace {

struct Row {
    // One column per decoder. The table rows fill them by position, so reordering these members
    // would silently swap the expectations.
    KaErrors result, readSettings, iterop;
};

// The status bytes with a meaning of their own; every other byte decodes to
// no_errors, no_errors and its own value.
const std::map<std::uint8_t, Row> listed{
    {0x80, {no_errors, no_errors, introp_system_error}},
    {0x81, {no_errors, no_errors, introp_another_process_is_running}},
    {0x82, {no_errors, no_errors, introp_no_running_process}},
    {0x83, {no_errors, no_errors, introp_it_is_not_running_process}},
    {0x84, {no_errors, no_errors, introp_invalid_process_number}},
    {0xBB, {access_login_time_out, no_errors, access_login_time_out}},
    {0xCC, {access_login_incorect_password, no_errors, access_login_incorect_password}},
    {0xFA, {try_change_locked_item, no_errors, try_change_locked_item}},
    {0xFB, {incorrect_operation, incorrect_operation, incorrect_operation}},
    {0xFC, {operation_is_not_implemented, operation_is_not_implemented, operation_is_not_implemented}},
    {0xFD, {index_out_of_range, index_out_of_range, index_out_of_range}},
    {0xFE, {write_access_denied, no_errors, write_access_denied}},
    {0xFF, {data_record_corrupted, data_record_corrupted, data_record_corrupted}},
};

TEST(KaErrorsDecoder, EveryStatusByteDecodesPerTheTables) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int b = 0; b <= 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const auto it = listed.find(byte);
        // A byte missing from the table gets the fallback row: 0x05 is expected as no_errors,
        // no_errors and 5.
        const Row expected =
            it != listed.end() ? it->second : Row{no_errors, no_errors, static_cast<KaErrors>(b)};
        SCOPED_TRACE("status byte " + std::to_string(b));
        EXPECT_EQ(KaErrors_Decoder::ByteToErrorsResult(byte), expected.result);
        EXPECT_EQ(KaErrors_Decoder::ByteToErrorsReadSettings(byte), expected.readSettings);
        EXPECT_EQ(KaErrors_Decoder::ByteToErrorsIterop(byte), expected.iterop);
    }
}

TEST(KaErrorsDecoder, IterOpLetsUnlistedBytesThroughAsNonNegativeValues) {
    EXPECT_EQ(static_cast<std::int32_t>(KaErrors_Decoder::ByteToErrorsIterop(0x05)), 5);
    // 0x85 is the first byte after the process-control codes. Read as a signed byte it would be
    // -123, so 133 proves that no sign extension happens.
    EXPECT_EQ(static_cast<std::int32_t>(KaErrors_Decoder::ByteToErrorsIterop(0x85)), 133);
    EXPECT_EQ(KaErrors_Decoder::ByteToErrorsIterop(0x00), no_errors);
}

TEST(KaErrorsDecoder, IsSuccess) {
    // Repeats the failure list of IsSuccess; a member added there belongs here too. The array
    // takes its length from the list.
    const std::array failures{operation_is_not_implemented,
                              operation_fail,
                              operation_time_out,
                              incorrect_operation,
                              write_access_denied,
                              write_data_fail,
                              read_data_fail,
                              index_read_invalid,
                              index_out_of_range,
                              try_change_locked_item,
                              access_login_time_out,
                              access_login_incorect_password,
                              introp_system_error,
                              introp_another_process_is_running,
                              introp_no_running_process,
                              introp_it_is_not_running_process,
                              introp_invalid_process_number};
    for (const KaErrors e : failures)
        EXPECT_FALSE(KaErrors_Decoder::IsSuccess(e)) << static_cast<int>(e);

    // data_record_corrupted counts as success, as does every value that is not an error member.
    for (const std::int32_t v : {0, -10, 7, 133, 255, -5, -9, -17, -35, -1000})
        EXPECT_TRUE(KaErrors_Decoder::IsSuccess(static_cast<KaErrors>(v))) << v;
}

TEST(KaErrors, ValuesAndNames) {
    // Fixes the numbers themselves, so renumbering the enum fails here even though every name
    // still matches.
    EXPECT_EQ(static_cast<std::int32_t>(write_data_fail), -12);
    EXPECT_EQ(static_cast<std::int32_t>(read_data_fail), -13);
    EXPECT_EQ(static_cast<std::int32_t>(introp_invalid_process_number), -34);
    EXPECT_EQ(KaErrors_Name(read_data_fail), "read_data_fail");
    EXPECT_EQ(KaErrors_Name(access_login_incorect_password), "access_login_incorect_password");
    // A value without a member yields an empty name, not an error or a made-up text.
    EXPECT_EQ(KaErrors_Name(static_cast<KaErrors>(5)), "");
}

TEST(KaException, FamilyIsCaughtThroughItsBases) {
    try {
        throw Exception_DeviceNotRespond();
    } catch (const KaException& e) {
        // The catch is by reference, so what() reaches the derived override; catching by value
        // would slice the object and give the base text.
        EXPECT_STREQ(e.what(), "Exception_DeviceNotRespond");
    }
    try {
        throw Exception_FeatureIsNotManned();
    } catch (const std::exception& e) {
        // The handler knows only std::exception, so the casts examine the real type: it is a
        // KaException but not the sibling class.
        EXPECT_NE(dynamic_cast<const KaException*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const Exception_DeviceNotRespond*>(&e), nullptr);
    }
}

} // namespace
