#pragma once

// Communication settings and the baud-rate list of a controller of the K12X
// kind, written once over each model's records. Byte 0 of a settings reply
// is the status and 0 in the request.

#include <cstddef>
#include <cstdint>

#include "driverbase/DriverKit.h"
#include "driverbase/KaErrors.h"
#include "driverbase/family/CommandCodes.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::Family {

namespace Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0xA4 and request of 0xA5.
//   0  status (0 in a request)   1  not used   2  address   3  baud-rate index
struct SDeviceCommunication_Settings : WireRecord<4> {
    static constexpr std::size_t Address = 2, BaudRateIndex = 3;
};

inline constexpr auto CommunicationSettingsLayout = [](FieldCodec& c, auto& s) {
    c.u8(SDeviceCommunication_Settings::Address, s.bAddress);
    c.u8(SDeviceCommunication_Settings::BaudRateIndex, s.bBaudRateIndex);
};

// Reply of 0xA6.
//   0  echoed index (for 0xFF the number of rates)
//   1  the rate in tens, zero-terminated within 6 characters
//   7  bLow   8  bHigh
struct SSerialCommunication_BaudRate : WireRecord<9> {
    static constexpr std::size_t Text = 1, TextWidth = 6, Low = 7, High = 8;
};

// Read only: the device sends the rate in tens ("1920"), the host's text ends with its "0".
inline constexpr auto BaudRateLayout = [](const FieldCodec& c, auto& s) {
    using W = SSerialCommunication_BaudRate;
    s.szText = c.get_text(W::Text, W::TextWidth) + "0";
    s.bLow = c.get_u8(W::Low);
    s.bHigh = c.get_u8(W::High);
};

static_assert(sizeof(SDeviceCommunication_Settings) == 4);
static_assert(sizeof(SSerialCommunication_BaudRate) == 9);

} // namespace Wire

struct Communication {
    using KaErrors = Base::KaErrors;

    template <class Settings> static KaErrors SettingsGet(DriverKit kit, Settings& s) {
        return kit.Read<Wire::SDeviceCommunication_Settings>(Command::DeviceCommunication_Settings_Get, s,
                                                             Wire::CommunicationSettingsLayout);
    }
    template <class Settings> static KaErrors SettingsSet(DriverKit kit, Settings& s) {
        return kit.Write<Wire::SDeviceCommunication_Settings>(Command::DeviceCommunication_Settings_Set, s,
                                                              Wire::CommunicationSettingsLayout);
    }
    // The count in reply byte 0, whatever else the reply holds.
    static KaErrors BaudRateCount(DriverKit kit, std::int32_t& iCount) {
        return kit.Count<Wire::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iCount);
    }
    // An entry that echoes another index returns index_out_of_range and
    // leaves the record as it was.
    template <class Rate> static KaErrors BaudRateGet(DriverKit kit, std::int32_t iIndex, Rate& rate) {
        return kit.ReadEntry<Wire::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate,
                                                                  iIndex, rate, Wire::BaudRateLayout);
    }
};

} // namespace Corvane::Controlers::Family
