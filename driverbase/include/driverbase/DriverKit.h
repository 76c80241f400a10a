#pragma once

// The exchange patterns every driver is written with: read, write, count, the
// echoed list entry, and the retry of long transfers, in either frame format.
//
// A driver takes a kit from its base (Kit() for the main frame,
// Kit(FrameFormat::P9) for the P9 frame; a driver that speaks only the P9
// frame takes the latter for every exchange) and describes each wire record once,
// as a layout: a function over a FieldCodec and the host record that serves
// both directions (the codec reads the reply into the record, or writes the
// record into a zeroed request). With a command table and the layouts, a
// plain operation is one line:
//
//   // Read: status byte 0 into s.errors, the layout decodes the rest, the status is returned.
//   return Kit().Read<W::SDeviceGlobal_Settings>(Command::DeviceGlobal_Settings_Get, s, W::GlobalLayout);
//   // Indexed read: the one-byte index request.
//   return Kit().Read<W::SAccessLevelOne_Settings>(Command::AccessLevelOne_Settings_Get,
//                                                  DriverKit::Indexed(eLevel), s, W::LevelSettingsLayout);
//   // Reply without a status byte: no_errors.
//   return Kit().ReadPlain<W::SErrorStates>(Command::Test_ErrorStates_Get, states, W::ErrorStatesLayout);
//   // Write: a zeroed request filled by the layout, the reply's status through ByteToErrorsResult.
//   return Kit().Write<W::SDeviceGlobal_Settings>(Command::DeviceGlobal_Settings_Set, s, W::GlobalLayout);
//   // Action without request data.
//   return Kit().Action(Command::Test_ExecuteTest);
//   // Settings of a channel that the reply echoes at byte 1: a different echo gives index_out_of_range.
//   return Kit().ReadChecked<W::SOutputsBinary_ChannelSettings>(Command::OutputsBinary_ChannelSettings_Get,
//                                                               iIndex, s, W::BinaryOutputLayout);
//   // Count: index 0xFF, the count in reply byte 0.
//   return Kit().Count<W::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iCount);
//   // List entry echoing its index in byte 0: decoded only on a match.
//   return Kit().ReadEntry<W::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iIndex,
//                                                            rate, W::BaudRateLayout);
//
// A status that is returned but kept elsewhere (or not kept) goes through
// ReadStatus, whose decode(codec, status) decides; a P9 write decoded as a
// process-control status passes DriverKit::Iterop as the last argument.
//
// A long transfer holds a LongTransferGuard (progress window and automatic
// refresh, restored on every exit) and runs each part through TwiceOrThrow:
//
//   LongTransferGuard transfer(*this, KaControls::TextBase_Program::szProgramReading, parts);
//   DriverKit::TwiceOrThrow([&] { return ProgramOne_Header_Get(n, program.header); });
//   transfer.set_Value(1);
//
// Every exchange clears its reply record first (a short reply decodes as
// zeros, but one too short to hold the status byte, or the echo a pattern
// compares, is a failed exchange: read_data_fail, write_data_fail for a write) and takes the channel from the
// driver's envelope: once that is closed nothing is sent, reads give read_data_fail, writes and actions
// write_data_fail. A failed read exchange decodes nothing and leaves the host
// record as it was; a status that reports an error still decodes the fields.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "driverbase/Export.h"
#include "driverbase/KaErrors.h"
#include "driverbase/WireRecords.h"
#include "portlink/CommunicationChannel.h"
#include "portlink/Endian.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers {

class DeviceDriverBase;

using Telvik::IO::CommunicationInterfaces::FrameFormat;

// A wire record type: exactly its Size bytes on the wire.
template <class T>
concept WireRecordType = requires {
    T::Size;
}
&&std::derived_from<T, Telvik::IO::CommunicationInterfaces::WireRecord<T::Size>>;

// A host record that keeps the decoded status of its last read.
template <class T>
concept RecordWithErrors = requires(T& r) {
    r.errors = Base::no_errors;
};

class DRIVERBASE_API DriverKit {
public:
    using KaErrors = Base::KaErrors;
    using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
    using StatusDecoder = KaErrors (*)(std::uint8_t) noexcept;
    using SSerial_GetIndexed = Base::Wire::SSerial_GetIndexed;
    using SSerialResult = Base::Wire::SSerialResult;

    // The status decoders a reply's status byte goes through.
    static constexpr StatusDecoder ReadSettings = &Base::KaErrors_Decoder::ByteToErrorsReadSettings;
    static constexpr StatusDecoder Result = &Base::KaErrors_Decoder::ByteToErrorsResult;
    static constexpr StatusDecoder Iterop = &Base::KaErrors_Decoder::ByteToErrorsIterop;

    // Where a settings reply keeps its status byte.
    static constexpr std::size_t StatusOffset = 0;
    // Where a list entry echoes its index, and where a channel's settings do.
    static constexpr std::size_t EntryEchoOffset = 0;
    static constexpr std::size_t ChannelEchoOffset = 1;

    explicit DriverKit(DeviceDriverBase& driver, FrameFormat format = FrameFormat::Main) noexcept
        : driver_(driver), format_(format) {}

    FrameFormat Format() const noexcept { return format_; }

    // ---- requests and codecs ----

    // The one-byte index request; the index travels as its low byte.
    static SSerial_GetIndexed Indexed(std::int32_t index) noexcept {
        SSerial_GetIndexed request{};
        request.bytes[SSerial_GetIndexed::Index] = static_cast<std::uint8_t>(index);
        return request;
    }
    // Codecs in the channel's byte order (least significant byte first
    // without a channel).
    template <std::size_t N>
    FieldCodec Reader(const Telvik::IO::CommunicationInterfaces::WireRecord<N>& reply) const noexcept {
        return FieldCodec::Reader(reply, Order());
    }
    template <std::size_t N>
    FieldCodec Writer(Telvik::IO::CommunicationInterfaces::WireRecord<N>& request) const noexcept {
        return FieldCodec::Writer(request, Order());
    }

    // ---- raw exchanges, for operations that decode in their own way ----

    // no_errors or read_data_fail; the reply record is cleared first. A reply
    // shorter than `least` bytes (where the port tells the length) is a
    // failed exchange too: a record cleared to zeros is no answer.
    template <WireRecordType R> KaErrors Exchange(std::uint8_t command, R& reply, std::size_t least = 0) {
        reply = R{};
        auto* channel = Channel();
        std::optional<std::uint32_t> received;
        if (channel == nullptr || !channel->SendAndReceive(format_, command, &reply, received) ||
            TooShort(received, least))
            return Base::read_data_fail;
        return Base::no_errors;
    }
    template <WireRecordType Q, WireRecordType R>
    KaErrors Exchange(std::uint8_t command, const Q& request, R& reply, std::size_t least = 0) {
        reply = R{};
        auto* channel = Channel();
        std::optional<std::uint32_t> received;
        if (channel == nullptr || !channel->SendAndReceive(format_, command, &reply, &request, received) ||
            TooShort(received, least))
            return Base::read_data_fail;
        return Base::no_errors;
    }

    // A reply that answers another item than the one asked (the index,
    // number or channel it echoes differs from the request's): the exchange
    // counts as failed on the channel, with that cause, and `result` is
    // returned. Nothing of such a reply is data.
    KaErrors OtherItem(KaErrors result = Base::read_data_fail) const noexcept;

    // ---- read pattern ----

    // Reply with a status byte at 0: the status through the decoder into
    // record.errors, then layout(codec, record); the status is returned.
    template <WireRecordType R, RecordWithErrors Rec, class Layout>
    requires std::invocable<Layout&, FieldCodec&, Rec&> KaErrors Read(std::uint8_t command, Rec& record,
                                                                      Layout&& layout,
                                                                      StatusDecoder status = ReadSettings) {
        return ReadStatus<R>(
            command,
            [&](FieldCodec& c, KaErrors errors) {
                record.errors = errors;
                layout(c, record);
            },
            status);
    }
    template <WireRecordType R, WireRecordType Q, RecordWithErrors Rec, class Layout>
    requires std::invocable<Layout&, FieldCodec&, Rec&> KaErrors Read(std::uint8_t command, const Q& request,
                                                                      Rec& record, Layout&& layout,
                                                                      StatusDecoder status = ReadSettings) {
        return ReadStatus<R>(
            command, request,
            [&](FieldCodec& c, KaErrors errors) {
                record.errors = errors;
                layout(c, record);
            },
            status);
    }

    // The general form: decode(codec, status) stores the status where the
    // record keeps it (or nowhere); the status is returned.
    template <WireRecordType R, class Decode>
    requires std::invocable<Decode&, FieldCodec&, KaErrors>
        KaErrors ReadStatus(std::uint8_t command, Decode&& decode, StatusDecoder status = ReadSettings) {
        R reply{};
        if (Exchange(command, reply, StatusOffset + 1) != Base::no_errors) return Base::read_data_fail;
        return Decoded(reply, decode, status);
    }
    template <WireRecordType R, WireRecordType Q, class Decode>
    requires std::invocable<Decode&, FieldCodec&, KaErrors> KaErrors
    ReadStatus(std::uint8_t command, const Q& request, Decode&& decode, StatusDecoder status = ReadSettings) {
        R reply{};
        if (Exchange(command, request, reply, StatusOffset + 1) != Base::no_errors)
            return Base::read_data_fail;
        return Decoded(reply, decode, status);
    }

    // Reply without a status byte: layout(codec, record), no_errors.
    template <WireRecordType R, class Rec, class Layout>
    requires(!WireRecordType<Rec>) && std::invocable<Layout&, FieldCodec&, Rec&> KaErrors
        ReadPlain(std::uint8_t command, Rec& record, Layout&& layout) {
        R reply{};
        if (Exchange(command, reply) != Base::no_errors) return Base::read_data_fail;
        FieldCodec c = Reader(reply);
        layout(c, record);
        return Base::no_errors;
    }
    template <WireRecordType R, WireRecordType Q, class Rec, class Layout>
    requires(!WireRecordType<Rec>) && std::invocable<Layout&, FieldCodec&, Rec&> KaErrors
        ReadPlain(std::uint8_t command, const Q& request, Rec& record, Layout&& layout) {
        R reply{};
        if (Exchange(command, request, reply) != Base::no_errors) return Base::read_data_fail;
        FieldCodec c = Reader(reply);
        layout(c, record);
        return Base::no_errors;
    }

    // Indexed settings whose reply echoes the index (a channel, by default at
    // byte 1): status at 0 into record.errors, index_out_of_range instead
    // when the echo differs from the byte sent; decoded all the same.
    template <WireRecordType R, RecordWithErrors Rec, class Layout>
    requires std::invocable<Layout&, FieldCodec&, Rec&>
        KaErrors ReadChecked(std::uint8_t command, std::int32_t index, Rec& record, Layout&& layout,
                             std::size_t echoOffset = ChannelEchoOffset,
                             StatusDecoder status = ReadSettings) {
        const SSerial_GetIndexed request = Indexed(index);
        R reply{};
        if (Exchange(command, request, reply, (echoOffset > StatusOffset ? echoOffset : StatusOffset) + 1) != Base::no_errors)
            return Base::read_data_fail;
        KaErrors errors = status(reply.bytes[StatusOffset]);
        if (reply.bytes.at(echoOffset) != request.bytes[SSerial_GetIndexed::Index])
            errors = Base::index_out_of_range;
        record.errors = errors;
        FieldCodec c = Reader(reply);
        layout(c, record);
        return errors;
    }

    // A read whose reply repeats what the request named (a channel and a
    // point, say) at the offsets given: a difference makes it another item's
    // answer, index_out_of_range with nothing decoded. Otherwise as Read.
    struct Echo {
        std::size_t offset;
        std::uint8_t expected;
    };
    template <WireRecordType R, WireRecordType Q, RecordWithErrors Rec, class Layout>
    requires std::invocable<Layout&, FieldCodec&, Rec&>
        KaErrors ReadEchoed(std::uint8_t command, const Q& request, std::initializer_list<Echo> echoes,
                            Rec& record, Layout&& layout, StatusDecoder status = ReadSettings) {
        std::size_t least = StatusOffset + 1;
        for (const Echo& e : echoes)
            least = std::max(least, e.offset + 1);
        R reply{};
        if (Exchange(command, request, reply, least) != Base::no_errors) return Base::read_data_fail;
        for (const Echo& e : echoes)
            if (reply.bytes.at(e.offset) != e.expected) return Base::index_out_of_range;
        auto decode = [&](FieldCodec& c, KaErrors errors) {
            record.errors = errors;
            layout(c, record);
        };
        return Decoded(reply, decode, status);
    }

    // A read whose reply repeats, at echo.offset, what the request named (a
    // program, a level, an entry): another value answers another request
    // (an earlier one's late answer), a failed exchange that gives `mismatch`
    // with nothing decoded. The device's answer "no such item" may carry
    // anything there and is taken as it comes. Otherwise as Read.
    template <WireRecordType R, WireRecordType Q, RecordWithErrors Rec, class Layout>
    requires std::invocable<Layout&, FieldCodec&, Rec&>
        KaErrors ReadAnswering(std::uint8_t command, const Q& request, Echo echo, Rec& record, Layout&& layout,
                               KaErrors mismatch = Base::read_data_fail, StatusDecoder status = ReadSettings) {
        R reply{};
        if (Exchange(command, request, reply, (echo.offset > StatusOffset ? echo.offset : StatusOffset) + 1) != Base::no_errors)
            return Base::read_data_fail;
        const KaErrors errors = status(reply.bytes[StatusOffset]);
        if (errors != Base::index_out_of_range && reply.bytes.at(echo.offset) != echo.expected)
            return OtherItem(mismatch);
        record.errors = errors;
        FieldCodec c = Reader(reply);
        layout(c, record);
        return errors;
    }

    // ---- lists on the device ----

    // Count pattern: index 0xFF, the count in reply byte 0. Plain counts take
    // it as it comes; strict counts require the status at statusOffset to
    // decode (ByteToErrorsResult) to index_out_of_range, the device's answer
    // to the index 0xFF, otherwise the count is 0 and the result
    // operation_fail. A failed exchange gives read_data_fail and leaves iCount.
    enum class CountKind { Plain, Strict };
    template <WireRecordType R>
    KaErrors Count(std::uint8_t command, std::int32_t& iCount, CountKind kind = CountKind::Plain,
                   std::size_t statusOffset = 1) {
        static_assert(R::Size >= 2);
        R reply{};
        const std::size_t least = kind == CountKind::Strict ? statusOffset + 1 : 1;
        if (Exchange(command, Indexed(SSerial_GetIndexed::CountRequest), reply, least) != Base::no_errors)
            return Base::read_data_fail;
        if (kind == CountKind::Strict && Result(reply.bytes.at(statusOffset)) != Base::index_out_of_range) {
            iCount = 0;
            return Base::operation_fail;
        }
        iCount = reply.bytes[0];
        return Base::no_errors;
    }

    // A list entry whose reply echoes the index (byte 0 by default). A
    // different echo gives index_out_of_range with nothing decoded; on a
    // match decode(codec) runs and its result is returned.
    template <WireRecordType R, class Decode>
    requires std::invocable<Decode&, FieldCodec&>
        KaErrors ReadEntry(std::uint8_t command, std::int32_t index, Decode&& decode,
                           std::size_t echoOffset = EntryEchoOffset) {
        const SSerial_GetIndexed request = Indexed(index);
        R reply{};
        if (Exchange(command, request, reply, echoOffset + 1) != Base::no_errors) return Base::read_data_fail;
        if (reply.bytes.at(echoOffset) != request.bytes[SSerial_GetIndexed::Index])
            return Base::index_out_of_range;
        FieldCodec c = Reader(reply);
        return decode(c);
    }

    // The same with a layout: on a match layout(codec, record) runs; its
    // result is returned when it gives one (an entry with a status of its
    // own), no_errors otherwise.
    template <WireRecordType R, class Rec, class Layout>
    requires(!WireRecordType<Rec>) && std::invocable<Layout&, FieldCodec&, Rec&> KaErrors
        ReadEntry(std::uint8_t command, std::int32_t index, Rec& record, Layout&& layout,
                  std::size_t echoOffset = EntryEchoOffset) {
        return ReadEntry<R>(
            command, index,
            [&](FieldCodec& c) -> KaErrors {
                if constexpr (std::is_void_v<std::invoke_result_t<Layout&, FieldCodec&, Rec&>>) {
                    layout(c, record);
                    return Base::no_errors;
                } else {
                    return layout(c, record);
                }
            },
            echoOffset);
    }

    // ---- write pattern ----

    // A zeroed request of type Q filled by layout(codec, record), then the
    // reply's status byte through the decoder, or write_data_fail.
    template <WireRecordType Q, class Rec, class Layout>
    requires(!WireRecordType<Rec>) && std::invocable<Layout&, FieldCodec&, Rec&> KaErrors
        Write(std::uint8_t command, Rec& record, Layout&& layout, StatusDecoder status = Result) {
        Q request{};
        FieldCodec c = Writer(request);
        layout(c, record);
        return WriteRecord(command, request, status);
    }
    // The general form: encode(codec) fills the zeroed request.
    template <WireRecordType Q, class Encode>
    requires std::invocable<Encode&, FieldCodec&> KaErrors Write(std::uint8_t command, Encode&& encode,
                                                                 StatusDecoder status = Result) {
        Q request{};
        FieldCodec c = Writer(request);
        encode(c);
        return WriteRecord(command, request, status);
    }
    // A request already built.
    template <WireRecordType Q>
    KaErrors WriteRecord(std::uint8_t command, const Q& request, StatusDecoder status = Result) {
        SSerialResult reply{};
        auto* channel = Channel();
        std::optional<std::uint32_t> received;
        if (channel == nullptr || !channel->SendAndReceive(format_, command, &reply, &request, received) ||
            TooShort(received, SSerialResult::Status + 1))
            return Base::write_data_fail;
        return status(reply.bytes[SSerialResult::Status]);
    }
    // An action without request data.
    KaErrors Action(std::uint8_t command, StatusDecoder status = Result) {
        SSerialResult reply{};
        auto* channel = Channel();
        std::optional<std::uint32_t> received;
        if (channel == nullptr || !channel->SendAndReceive(format_, command, &reply, received) ||
            TooShort(received, SSerialResult::Status + 1))
            return Base::write_data_fail;
        return status(reply.bytes[SSerialResult::Status]);
    }
    // An action on one item: the one-byte index request.
    KaErrors ActionIndexed(std::uint8_t command, std::int32_t index, StatusDecoder status = Result) {
        return WriteRecord(command, Indexed(index), status);
    }

    // ---- long transfers ----

    // One part of a long transfer: tried, and tried once more when it fails
    // (IsSuccess false); a second failure raises Exception_DeviceNotRespond
    // with the second result (a refusal stays one). The part's result is returned.
    template <class Part>
    requires std::invocable<Part&>
    static KaErrors TwiceOrThrow(Part&& part) {
        KaErrors r = part();
        if (Base::KaErrors_Decoder::IsSuccess(r)) return r;
        r = part();
        if (Base::KaErrors_Decoder::IsSuccess(r)) return r;
        throw Base::Exception_DeviceNotRespond(r);
    }

    // ---- field helpers ----

    // A zero-terminated text from offset, never read past the record's end.
    static std::string TextToEnd(const FieldCodec& c, std::size_t offset) {
        return c.get_text(offset, c.size() - offset);
    }
    // A boolean that reads true only for the byte value 1; written 1 or 0.
    static void BooleanOne(FieldCodec& c, std::size_t offset, bool& v) {
        if (c.reading())
            v = c.get_u8(offset) == 1;
        else
            c.put_u8(offset, v ? 1 : 0);
    }
    // Eight booleans as the bits of one byte, bit i = flag i.
    template <class Flags> static void BitFlags(FieldCodec& c, std::size_t offset, Flags& flags) {
        static_assert(std::tuple_size_v<Flags> <= 8);
        if (c.reading()) {
            const std::uint8_t bits = c.get_u8(offset);
            for (std::size_t i = 0; i < flags.size(); ++i)
                flags[i] = ((bits >> i) & 1u) != 0;
        } else {
            std::uint8_t bits = 0;
            for (std::size_t i = 0; i < flags.size(); ++i)
                if (flags[i]) bits = static_cast<std::uint8_t>(bits | (1u << i));
            c.put_u8(offset, bits);
        }
    }

private:
    static bool TooShort(const std::optional<std::uint32_t>& received, std::size_t least) noexcept {
        return received.has_value() && *received < least;
    }

    // The driver's channel at this moment (null once its envelope is closed).
    Telvik::IO::CommunicationInterfaces::CommunicationChannel* Channel() const noexcept;
    Telvik::Convertions::Endians::EndianTarget Order() const noexcept;

    template <class R, class Decode> KaErrors Decoded(const R& reply, Decode& decode, StatusDecoder status) {
        const KaErrors errors = status(reply.bytes[StatusOffset]);
        FieldCodec c = Reader(reply);
        decode(c, errors);
        return errors;
    }

    DeviceDriverBase& driver_;
    FrameFormat format_;
};

} // namespace Corvane::Controlers
