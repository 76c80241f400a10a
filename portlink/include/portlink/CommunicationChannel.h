#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "portlink/AbstractCommunicationInterfaces.h"
#include "portlink/Endian.h"
#include "portlink/ExchangeReport.h"
#include "portlink/Export.h"
#include "portlink/FieldCodec.h"

namespace Telvik::IO::CommunicationInterfaces {

// The link to one device: a shared port, the device's net address and its
// byte order. Every exception from below becomes a false result here.
//
// Threads: the channels of one port may exchange from several threads at
// once; the port lets their exchanges take turns (never two frames
// interleaved on the line), in the order they asked. The byte order is set
// when the device is identified, before the channel is shared; the last
// exchange's report may be read from any thread.
class PORTLINK_API CommunicationChannel {
public:
    using EndianTarget = Telvik::Convertions::Endians::EndianTarget;

    CommunicationChannel(AbstractCommunicationInterfaces* port, std::uint8_t address) noexcept;
    virtual ~CommunicationChannel();
    CommunicationChannel(const CommunicationChannel&) = default;
    CommunicationChannel& operator=(const CommunicationChannel&) = default;

    // Stores the order unmasked: any non-zero value reverses bytes.
    void Endian_Set(std::uint8_t order) noexcept;
    EndianTarget Endian_Get() const noexcept { return endian_; }
    template <class T> T Endian_Change(T value) const noexcept {
        static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 4);
        return endian_.ChangeEndian(value);
    }

    const std::string& get_PortName() const noexcept;
    std::uint8_t get_Address() const noexcept { return address_; }
    bool set_Speed(std::uint32_t baud);
    std::uint32_t get_Speed();
    // Closes the whole line for every channel on it.
    bool close();
    AbstractCommunicationInterfaces* Port() const noexcept { return port_; }
    // One request to `address` on this channel's port (any address: a scan
    // probes them through the broadcast channel) and one reply window, in the
    // main format; true when that device answered.
    template <class TReply> bool AnswersOnce(std::uint8_t address, std::uint8_t command, TReply* reply) noexcept {
        return guarded([&] {
            return port_->send_once(address, command, nullptr, 0, reply, static_cast<std::uint32_t>(sizeof(TReply)));
        });
    }
    // The report of this channel's last exchange (what was sent, what came
    // back, why it was refused); not exchanged yet before the first.
    ExchangeReport LastExchange() const;
    // The format the device last answered in (none before its first answer):
    // a device known to speak P9 is asked in P9 first.
    std::optional<FrameFormat> FormatAnswered() const;
    // For a driver that finds the reply of this channel's last exchange
    // answering another item than the one asked (the index, number or
    // channel it echoes differs: an earlier request's late answer): that
    // exchange counts as failed, with that cause, in this channel's report
    // and in the calling thread's.
    void LastExchange_Refuse() noexcept;

    // The typed exchange in either frame format: the request record's size is
    // the payload sent, the reply record's size the largest payload accepted.
    // Note the order of the two-record forms: reply, then request.
    template <class TReply>
    bool SendAndReceive(FrameFormat format, std::uint8_t command, TReply* reply) noexcept {
        return exchange(format, command, nullptr, 0, reply, sizeof(TReply));
    }
    template <class TRequest, class TReply>
    bool SendAndReceive(FrameFormat format, std::uint8_t command, TReply* reply,
                        const TRequest* request) noexcept {
        return exchange(format, command, request, sizeof(TRequest), reply, sizeof(TReply));
    }
    // The same, with the length of the reply's payload where the port
    // reports it (std::nullopt otherwise, or when the exchange failed).
    template <class TRequest, class TReply>
    bool SendAndReceive(FrameFormat format, std::uint8_t command, TReply* reply, const TRequest* request,
                        std::optional<std::uint32_t>& received) noexcept {
        return exchange(format, command, request, sizeof(TRequest), reply, sizeof(TReply), &received);
    }
    template <class TReply>
    bool SendAndReceive(FrameFormat format, std::uint8_t command, TReply* reply,
                        std::optional<std::uint32_t>& received) noexcept {
        return exchange(format, command, nullptr, 0, reply, sizeof(TReply), &received);
    }
    // The same under the names of each format.
    template <class TReply> bool SendAndReceive_Data(std::uint8_t command, TReply* reply) noexcept {
        return SendAndReceive(FrameFormat::Main, command, reply);
    }
    template <class TRequest, class TReply>
    bool SendAndReceive_Data(std::uint8_t command, TReply* reply, const TRequest* request) noexcept {
        return SendAndReceive(FrameFormat::Main, command, reply, request);
    }
    template <class TReply> bool SendAndReceive_Data_P9(std::uint8_t command, TReply* reply) noexcept {
        return SendAndReceive(FrameFormat::P9, command, reply);
    }
    template <class TRequest, class TReply>
    bool SendAndReceive_Data_P9(std::uint8_t command, TReply* reply, const TRequest* request) noexcept {
        return SendAndReceive(FrameFormat::P9, command, reply, request);
    }

    // Codecs over a record in this device's byte order.
    template <std::size_t N> FieldCodec Reader(const WireRecord<N>& r) const noexcept {
        return FieldCodec::Reader(r, endian_);
    }
    template <std::size_t N> FieldCodec Writer(WireRecord<N>& r) const noexcept {
        return FieldCodec::Writer(r, endian_);
    }

private:
    // One exchange through the port's send_msg or send_msg_P9.
    bool exchange(FrameFormat format, std::uint8_t command, const void* request, std::size_t requestLength,
                  void* reply, std::size_t capacity,
                  std::optional<std::uint32_t>* received = nullptr) noexcept;

    template <class F> bool guarded(F&& f) noexcept {
        if (port_ == nullptr) return false;
        try {
            return f();
        } catch (...) {
            return false;
        }
    }
    void keepReport(const ExchangeReport& report) noexcept;

    // The last report, copied with the channel and read from any thread.
    struct Kept {
        Kept() = default;
        Kept(const Kept& other);
        Kept& operator=(const Kept& other);
        mutable std::mutex mutex;
        ExchangeReport report;
        std::optional<FrameFormat> answered;
    };

    AbstractCommunicationInterfaces* port_;
    std::uint8_t address_;
    EndianTarget endian_{};
    Kept kept_;
};

} // namespace Telvik::IO::CommunicationInterfaces
