#pragma once

// The exchange patterns of the K40 driver, written once for every area: read
// with and without a status byte, write, count, and the echoed list entry.
// They sit on the base's ReadRecord/WriteRecord, which clear the reply record
// before every exchange (a short reply decodes as zeros) and fail without a
// channel.
//
// A layout is a function over a FieldCodec; the same function serves a read
// (the codec reads the reply into the host record) and a write (the codec
// writes the host record into a zeroed request).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "driverbase/DriverKit.h"
#include "driverbase/KaErrors.h"
#include "driverbase/WireRecords.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40 {

struct K40Patterns {
    using KaErrors = Base::KaErrors;
    using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
    using StatusDecoder = KaErrors (*)(std::uint8_t) noexcept;
    using SSerial_GetIndexed = Base::Wire::SSerial_GetIndexed;

    static constexpr StatusDecoder ReadSettings = &Base::KaErrors_Decoder::ByteToErrorsReadSettings;
    static constexpr StatusDecoder Result = &Base::KaErrors_Decoder::ByteToErrorsResult;

    // The one-byte index request; the index travels as its low byte.
    static SSerial_GetIndexed Indexed(std::int32_t index) noexcept {
        SSerial_GetIndexed request{};
        request.bytes[0] = static_cast<std::uint8_t>(index);
        return request;
    }

    // Form B text: zero-terminated from offset, never read past the record's end.
    static std::string TextB(const FieldCodec& c, std::size_t offset) {
        return c.get_text(offset, c.size() - offset);
    }

    // Raw exchanges, for operations that decode in their own way.
    template <class R> static KaErrors Exchange(DeviceDriverK40& d, std::uint8_t command, R& reply) {
        return DriverKit(d).Exchange(command, reply);
    }
    template <class R, class Q>
    static KaErrors Exchange(DeviceDriverK40& d, std::uint8_t command, const Q& request, R& reply) {
        return DriverKit(d).Exchange(command, request, reply);
    }
    template <class R> static FieldCodec Reader(const DeviceDriverK40& d, const R& reply) {
        return d.Reader(reply);
    }
    template <class Q> static FieldCodec Writer(const DeviceDriverK40& d, Q& request) {
        return d.Writer(request);
    }
    template <class Q>
    static KaErrors WriteRecord(DeviceDriverK40& d, std::uint8_t command, const Q& request,
                                StatusDecoder status = Result) {
        return DriverKit(d).WriteRecord(command, request, status);
    }

    // Read pattern, reply with a status byte at 0. On a failed exchange
    // read_data_fail and nothing decoded. Otherwise decode(codec, status) runs
    // with the decoded status (it stores it where the record keeps it) and the
    // status is returned, error or not.
    template <class R, class Decode>
    static KaErrors ReadStatus(DeviceDriverK40& d, std::uint8_t command, Decode&& decode,
                               StatusDecoder status = ReadSettings) {
        R reply{};
        if (DriverKit(d).Exchange(command, reply) != Base::no_errors) return Base::read_data_fail;
        return Decoded(d, reply, std::forward<Decode>(decode), status);
    }
    template <class R, class Q, class Decode>
    static KaErrors ReadStatus(DeviceDriverK40& d, std::uint8_t command, const Q& request, Decode&& decode,
                               StatusDecoder status = ReadSettings) {
        R reply{};
        if (DriverKit(d).Exchange(command, request, reply) != Base::no_errors) return Base::read_data_fail;
        return Decoded(d, reply, std::forward<Decode>(decode), status);
    }

    // Read pattern, reply without a status byte: decode(codec), no_errors.
    template <class R, class Decode>
    static KaErrors ReadPlain(DeviceDriverK40& d, std::uint8_t command, Decode&& decode) {
        R reply{};
        if (DriverKit(d).Exchange(command, reply) != Base::no_errors) return Base::read_data_fail;
        FieldCodec c = d.Reader(reply);
        decode(c);
        return Base::no_errors;
    }
    template <class R, class Q, class Decode>
    static KaErrors ReadPlain(DeviceDriverK40& d, std::uint8_t command, const Q& request, Decode&& decode) {
        R reply{};
        if (DriverKit(d).Exchange(command, request, reply) != Base::no_errors) return Base::read_data_fail;
        FieldCodec c = d.Reader(reply);
        decode(c);
        return Base::no_errors;
    }

    // Write pattern: a zeroed request of type Q, filled by encode(codec), then
    // the status byte of the reply through the decoder, or write_data_fail.
    template <class Q, class Encode>
    static KaErrors Write(DeviceDriverK40& d, std::uint8_t command, Encode&& encode,
                          StatusDecoder status = Result) {
        Q request{};
        FieldCodec c = d.Writer(request);
        encode(c);
        return DriverKit(d).WriteRecord(command, request, status);
    }
    // An action with a one-byte index request.
    static KaErrors WriteIndexed(DeviceDriverK40& d, std::uint8_t command, std::int32_t index,
                                 StatusDecoder status = Result) {
        return DriverKit(d).WriteRecord(command, Indexed(index), status);
    }
    // An action without request data.
    static KaErrors Action(DeviceDriverK40& d, std::uint8_t command, StatusDecoder status = Result) {
        return DriverKit(d).Action(command, status);
    }

    // Count pattern: index 0xFF, the count in reply byte 0. Plain counts take
    // it as it comes; strict counts require byte 1 to decode to
    // index_out_of_range (the device's answer to the index 0xFF), otherwise
    // the count is 0 and the result operation_fail. A failed exchange gives
    // read_data_fail and leaves iCount unchanged.
    enum class CountKind { Plain, Strict };
    template <class R>
    static KaErrors Count(DeviceDriverK40& d, std::uint8_t command, std::int32_t& iCount,
                          CountKind kind = CountKind::Plain) {
        static_assert(R::Size >= 2);
        R reply{};
        if (DriverKit(d).Exchange(command, Indexed(SSerial_GetIndexed::CountRequest), reply) != Base::no_errors)
            return Base::read_data_fail;
        if (kind == CountKind::Strict && Result(reply.bytes[1]) != Base::index_out_of_range) {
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
    static KaErrors ReadEntry(DeviceDriverK40& d, std::uint8_t command, std::int32_t iIndex,
                              Decode&& decode) {
        const SSerial_GetIndexed request = Indexed(iIndex);
        R reply{};
        if (DriverKit(d).Exchange(command, request, reply) != Base::no_errors) return Base::read_data_fail;
        if (reply.bytes[0] != request.bytes[0]) return Base::index_out_of_range;
        FieldCodec c = d.Reader(reply);
        return decode(c);
    }

    // Booleans that read true only for the byte value 1; written 1 or 0.
    static void boolean1(FieldCodec& c, std::size_t offset, bool& v) {
        if (c.reading())
            v = c.get_u8(offset) == 1;
        else
            c.put_u8(offset, v ? 1 : 0);
    }

private:
    template <class R, class Decode>
    static KaErrors Decoded(const DeviceDriverK40& d, const R& reply, Decode&& decode, StatusDecoder status) {
        const KaErrors errors = status(reply.bytes[0]);
        FieldCodec c = d.Reader(reply);
        decode(c, errors);
        return errors;
    }
};

} // namespace Corvane::Controlers::K40
