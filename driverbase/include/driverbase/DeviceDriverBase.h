#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driverbase/CommonRecords.h"
#include "driverbase/DriverKit.h"
#include "driverbase/Export.h"
#include "driverbase/KaErrors.h"
#include "driverbase/WireRecords.h"
#include "portlink/Clock.h"
#include "portlink/CommunicationChannel.h"
#include "portlink/CommunicationList.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers {

// The common base of every controller driver and, on its own, the object
// through which a host first meets a device: it identifies the device and
// offers the commands that every controller understands.
//
// Construction. The public constructor identifies the device (with the version
// check on). A model driver uses a protected constructor that stores the
// channel without identifying, and calls Identify() as the last step of its own
// constructor, so that the identification runs through the model's own
// overrides. Identification runs at most once per object.
//
// Threads. A driver object (this base or a model driver made from it) is used
// by one thread at a time: it keeps the identification, the level logged in
// and its flags without a lock. Drivers of different devices may run on
// different threads at once, on one line or on several: the exchanges of one
// line take their turns (CommunicationChannel). The registry
// (CommunicationList) may be used from any thread; a channel is not closed
// while an exchange of it runs on another thread.
//
// Channel. The driver holds the registry's envelope and takes the channel from
// it at every exchange: once the envelope is closed (by this driver or by any
// other holder of the same envelope) nothing reaches the line; reads give
// read_data_fail, writes and actions write_data_fail.
class DRIVERBASE_API DeviceDriverBase {
public:
    using Envelope = std::shared_ptr<Telvik::IO::CommunicationInterfaces::CommunicationOnChannelEnvelope>;
    using KaErrors = Base::KaErrors;

    DeviceDriverBase(Envelope envelope, bool bfCheckVersion);
    // The same for a device whose frame format the host already knows (a P9
    // from the configuration): the version is asked in that format first.
    DeviceDriverBase(Envelope envelope, bool bfCheckVersion, FrameFormat formatFirst);
    virtual ~DeviceDriverBase();
    DeviceDriverBase(const DeviceDriverBase&) = delete;
    DeviceDriverBase& operator=(const DeviceDriverBase&) = delete;

    // Hands the channel back to the registry (which closes the port with its
    // last device channel) and forgets the envelope.
    virtual void ComChannel_Close();

    // 0x00 in the main format, then in the P9 format; a device known to
    // speak P9 (it last answered in it on this channel, or the host said so)
    // is asked in P9 first, then in the main format. The main reply's byte 0
    // sets the channel's byte order before anything else is decoded.
    virtual KaErrors Identification_Version_Get(Base::Identification_DeviceVersion& version);
    virtual KaErrors Identification_SerialNumber_Get(Base::Identification_SerialNumber& serial);
    virtual KaErrors
    Identification_DeviceConfiguration_Get(Base::Identification_DeviceConfiguration& configuration);
    virtual KaErrors Identification_Address_Get(Base::Identification_SerialNumber& serial,
                                                Base::Identification_NetAddress& address);
    // Meant for the broadcast channel: the serial number goes least significant
    // byte first, and once more most significant first unless the first attempt
    // was answered with status 0.
    virtual KaErrors Identification_Address_Set(Base::Identification_SerialNumber& serial,
                                                Base::Identification_NetAddress& address);
    virtual KaErrors Interoperability_ProcessState_Get(Base::Interoperability_ProcessState& state);
    virtual KaErrors Interoperability_ProcessState_Set(Base::Interoperability_ProcessState& state);
    // At most 32 bands are taken from the reply, whatever count it reports.
    virtual KaErrors Interoperability_ProcesValues_Get(Base::Interoperability_ProcesValues& values);
    virtual KaErrors Info_DateTime_Get(Telvik::Clock::Info_DateTime& dateTime);
    // A year outside 2000..2255 cannot travel in the request's one byte: the
    // call returns incorrect_operation and sends nothing.
    virtual KaErrors Info_DateTime_Set(Telvik::Clock::Info_DateTime& dateTime);

    // The envelope (null once closed through this driver).
    const Envelope& ComChannel_Get() const noexcept { return lpsComChannelEnvelope; }
    DevicesFamily Device_Get() const noexcept { return deviceVersion.deviceFamily; }

    // The 16-bit value divided by 10, bFloatPoint times, in single precision.
    static float ConvertToFloat(std::int16_t sNumber, std::uint8_t bFloatPoint) noexcept;
    // The two bytes exchanged, whatever the channel's order.
    static std::uint16_t EndianChange_force(std::uint16_t wInput) noexcept;

    Base::Identification_DeviceVersion DeviceVersion() const { return deviceVersion; }
    Base::Identification_DeviceConfiguration DeviceConfiguration() const { return deviceConfiguration; }
    Base::Identification_SerialNumber DeviceSerialNumber() const { return deviceSerialNumber; }
    // Which reads of the identification succeeded. A read not made counts as
    // not succeeded: all three without the version check, the serial number
    // and the configuration of a p9 device.
    struct IdentificationReads {
        bool version = false;
        bool serialNumber = false;
        bool configuration = false;
    };
    IdentificationReads IdentificationRead() const noexcept { return identificationReads_; }
    Base::EAccessLevels LevelActive() const noexcept { return levelActive; }
    // Absent once the channel is closed.
    std::optional<std::string> DevicePortName() const;
    // 0 once this driver has closed its channel.
    std::uint32_t DeviceAddress() const noexcept;
    static std::vector<std::string> CommunicationInterface_DevicesList();

    bool AutoRefreash_Allow() const noexcept { return bfAutoRefreash_Allowed; }
    void AutoRefreash_Allow(bool value) noexcept { bfAutoRefreash_Allowed = value; }
    bool AutoRefreash_Stop() const noexcept { return !bfAutoRefreash_Running; }
    void AutoRefreash_Stop(bool value) noexcept { bfAutoRefreash_Running = !value; }
    bool AutoRefreash_IsActive() const noexcept { return bfAutoRefreash_Allowed && bfAutoRefreash_Running; }
    bool Recording_Allowed() const noexcept { return bfRecording_Allowed; }
    void Recording_Allowed(bool value) noexcept { bfRecording_Allowed = value; }
    std::uint16_t RecordInterval() const noexcept { return wRecordInterval; }
    void RecordInterval(std::uint16_t value) noexcept { wRecordInterval = value; }

protected:
    using CommunicationChannel = Telvik::IO::CommunicationInterfaces::CommunicationChannel;
    using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
    using StatusDecoder = KaErrors (*)(std::uint8_t) noexcept;

    struct DeferIdentification_t {
        explicit DeferIdentification_t() = default;
    };
    static constexpr DeferIdentification_t DeferIdentification{};

    // Store the channel without identifying; the most-derived constructor calls
    // Identify() once its own part exists.
    DeviceDriverBase(Envelope envelope, DeferIdentification_t);
    // A model driver built from the host's base object: same envelope, nothing
    // else taken over.
    DeviceDriverBase(DeviceDriverBase& lpcCommanderBase, DeferIdentification_t);

    // Version, then (unless the family is p9) serial number and configuration,
    // through this object's virtual operations. Runs once; later calls do nothing.
    void Identify();
    bool Identified() const noexcept { return identified_; }

    // The channel every exchange uses; null once the envelope is closed or empty.
    CommunicationChannel* lpsComChannel() const noexcept {
        return lpsComChannelEnvelope ? lpsComChannelEnvelope->lpcChannel : nullptr;
    }

    // Codecs over a wire record in the channel's byte order (least significant
    // byte first when there is no channel).
    template <std::size_t N>
    FieldCodec Reader(const Telvik::IO::CommunicationInterfaces::WireRecord<N>& r) const {
        return FieldCodec::Reader(r, ChannelOrder());
    }
    template <std::size_t N> FieldCodec Writer(Telvik::IO::CommunicationInterfaces::WireRecord<N>& r) const {
        return FieldCodec::Writer(r, ChannelOrder());
    }
    Telvik::Convertions::Endians::EndianTarget ChannelOrder() const noexcept {
        const auto* channel = lpsComChannel();
        return channel ? channel->Endian_Get() : Telvik::Convertions::Endians::EndianTarget{};
    }

    // The exchange patterns in the main frame format or, for the drivers and
    // steps that speak it, the P9 format (DriverKit.h).
    DriverKit Kit(FrameFormat format = FrameFormat::Main) noexcept { return DriverKit(*this, format); }

    // State, visible to the model drivers.
    Base::Identification_DeviceVersion deviceVersion;
    Base::Identification_DeviceConfiguration deviceConfiguration;
    Base::Identification_SerialNumber deviceSerialNumber;
    Base::EAccessLevels levelActive = Base::level_logout; // written by the drivers' login operations
    Envelope lpsComChannelEnvelope;
    bool bfAutoRefreash_Allowed = true;
    bool bfAutoRefreash_Running = true;
    bool bfRecording_Allowed = false;
    std::uint16_t wRecordInterval = 0;

private:
    friend class DriverKit;

    // The format the version is asked in first, when the channel has heard
    // none yet.
    FrameFormat FormatFirst() const noexcept;

    IdentificationReads identificationReads_;
    std::optional<FrameFormat> formatFirst_;
    bool identified_ = false;
};

} // namespace Corvane::Controlers
