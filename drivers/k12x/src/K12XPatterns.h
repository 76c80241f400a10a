#pragma once

// The exchange patterns of the K12X driver, written once for every area:
// read with and without a status byte, write, count, and the echoed list
// entry. They sit on the base's ReadRecord/WriteRecord, which clear the reply
// record before every exchange (a short reply decodes as zeros) and fail
// without a channel (the envelope is asked at every exchange).
//
// A layout is a function over a FieldCodec; the same function serves a read
// (the codec reads the reply into the host record) and a write (the codec
// writes the host record into a zeroed request).

#include <cstddef>
#include <cstdint>
#include <utility>

#include "driverbase/KaErrors.h"
#include "driverbase/WireRecords.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12X {

struct K12XPatterns {
    using KaErrors = Base::KaErrors;
    using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
    using StatusDecoder = KaErrors (*)(std::uint8_t) noexcept;
    using SSerial_GetIndexed = Base::Wire::SSerial_GetIndexed;

    static constexpr StatusDecoder ReadSettings = &Base::KaErrors_Decoder::ByteToErrorsReadSettings;
    static constexpr StatusDecoder Result = &Base::KaErrors_Decoder::ByteToErrorsResult;
    static constexpr std::uint8_t OutOfRange = 0xFD; // the device's answer to the index 0xFF

    // The one-byte index request; the index travels as its low byte.
    static SSerial_GetIndexed Indexed(std::int32_t index) noexcept {
        SSerial_GetIndexed request{};
        request.bytes[0] = static_cast<std::uint8_t>(index);
        return request;
    }

    // Raw exchanges, for operations that decode in their own way.
    template <class R> static KaErrors Exchange(DeviceDriverK12X& d, std::uint8_t command, R& reply) {
        return d.ReadRecord(command, reply);
    }
    template <class R, class Q>
    static KaErrors Exchange(DeviceDriverK12X& d, std::uint8_t command, const Q& request, R& reply) {
        return d.ReadRecord(command, request, reply);
    }
    template <class R> static FieldCodec Reader(const DeviceDriverK12X& d, const R& reply) { return d.Reader(reply); }
    template <class Q> static FieldCodec Writer(const DeviceDriverK12X& d, Q& request) { return d.Writer(request); }
    template <class Q> static KaErrors WriteRecord(DeviceDriverK12X& d, std::uint8_t command, const Q& request) {
        return d.WriteRecord(command, request, Result);
    }

    // Read pattern, reply with a status byte at 0. On a failed exchange
    // read_data_fail and nothing decoded. Otherwise decode(codec, status)
    // runs with the decoded status (it stores it where the record keeps it)
    // and the status is returned, error or not.
    template <class R, class Decode>
    static KaErrors ReadStatus(DeviceDriverK12X& d, std::uint8_t command, Decode&& decode) {
        R reply{};
        if (d.ReadRecord(command, reply) != Base::no_errors) return Base::read_data_fail;
        return Decoded(d, reply, std::forward<Decode>(decode));
    }
    template <class R, class Q, class Decode>
    static KaErrors ReadStatus(DeviceDriverK12X& d, std::uint8_t command, const Q& request, Decode&& decode) {
        R reply{};
        if (d.ReadRecord(command, request, reply) != Base::no_errors) return Base::read_data_fail;
        return Decoded(d, reply, std::forward<Decode>(decode));
    }

    // The same for a channel's settings: the channel echoed at byte 1 is
    // compared with the index sent, and a different one turns the status
    // into index_out_of_range. The reply is decoded all the same.
    template <class R, class Decode>
    static KaErrors ReadChannel(DeviceDriverK12X& d, std::uint8_t command, std::int32_t iIndex, Decode&& decode) {
        const SSerial_GetIndexed request = Indexed(iIndex);
        R reply{};
        if (d.ReadRecord(command, request, reply) != Base::no_errors) return Base::read_data_fail;
        KaErrors errors = ReadSettings(reply.bytes[0]);
        if (reply.bytes[1] != request.bytes[0]) errors = Base::index_out_of_range;
        FieldCodec c = d.Reader(reply);
        std::forward<Decode>(decode)(c, errors);
        return errors;
    }

    // Read pattern, reply without a status byte: decode(codec), no_errors.
    template <class R, class Decode>
    static KaErrors ReadPlain(DeviceDriverK12X& d, std::uint8_t command, Decode&& decode) {
        R reply{};
        if (d.ReadRecord(command, reply) != Base::no_errors) return Base::read_data_fail;
        FieldCodec c = d.Reader(reply);
        std::forward<Decode>(decode)(c);
        return Base::no_errors;
    }

    // Write pattern: a zeroed request of type Q, filled by encode(codec), then
    // the result byte of the reply, or write_data_fail.
    template <class Q, class Encode>
    static KaErrors Write(DeviceDriverK12X& d, std::uint8_t command, Encode&& encode) {
        Q request{};
        FieldCodec c = d.Writer(request);
        std::forward<Encode>(encode)(c);
        return d.WriteRecord(command, request, Result);
    }
    // The same with the channel at byte 1: the index argument's low byte.
    template <class Q, class Encode>
    static KaErrors WriteChannel(DeviceDriverK12X& d, std::uint8_t command, std::int32_t iIndex, Encode&& encode) {
        return Write<Q>(d, command, [&](FieldCodec& c) {
            c.put_u8(1, static_cast<std::uint8_t>(iIndex));
            std::forward<Encode>(encode)(c);
        });
    }
    // An action without request data.
    static KaErrors Action(DeviceDriverK12X& d, std::uint8_t command) { return d.WriteCommand(command, Result); }

    // Count pattern: index 0xFF, the count in reply byte 0. Plain counts take
    // it as it comes; strict counts require byte 1 to be the device's
    // out-of-range answer, otherwise the count is 0 and the result
    // operation_fail. A failed exchange gives read_data_fail and leaves
    // iCount unchanged.
    enum class CountKind { Plain, Strict };
    template <class R>
    static KaErrors Count(DeviceDriverK12X& d, std::uint8_t command, std::int32_t& iCount,
                          CountKind kind = CountKind::Plain) {
        static_assert(R::Size >= 2);
        R reply{};
        if (d.ReadRecord(command, Indexed(SSerial_GetIndexed::CountRequest), reply) != Base::no_errors)
            return Base::read_data_fail;
        if (kind == CountKind::Strict && reply.bytes[1] != OutOfRange) {
            iCount = 0;
            return Base::operation_fail;
        }
        iCount = reply.bytes[0];
        return Base::no_errors;
    }

    // A list entry whose reply echoes the index in byte 0. A different echo
    // gives index_out_of_range with nothing decoded; on a match decode(codec)
    // runs and its result is returned.
    template <class R, class Decode>
    static KaErrors ReadEntry(DeviceDriverK12X& d, std::uint8_t command, std::int32_t iIndex, Decode&& decode) {
        const SSerial_GetIndexed request = Indexed(iIndex);
        R reply{};
        if (d.ReadRecord(command, request, reply) != Base::no_errors) return Base::read_data_fail;
        if (reply.bytes[0] != request.bytes[0]) return Base::index_out_of_range;
        FieldCodec c = d.Reader(reply);
        return std::forward<Decode>(decode)(c);
    }

    // The program relays' function codes (private to the driver).
    static ERelayProgramFunctions RelayFromMcu(std::uint8_t code) noexcept {
        return DeviceDriverK12X::RelayFunction_FromMcu(code);
    }
    static std::uint8_t RelayToMcu(ERelayProgramFunctions function) noexcept {
        return DeviceDriverK12X::RelayFunction_ToMcu(function);
    }

private:
    template <class R, class Decode> static KaErrors Decoded(const DeviceDriverK12X& d, const R& reply, Decode&& decode) {
        const KaErrors errors = ReadSettings(reply.bytes[0]);
        FieldCodec c = d.Reader(reply);
        std::forward<Decode>(decode)(c, errors);
        return errors;
    }
};

} // namespace Corvane::Controlers::K12X
