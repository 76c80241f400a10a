// Producer settings, communication settings and the baud-rate list.

#include "K12XCommands.h"
#include "K12XPatterns.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "wire/WireSettings.h"

namespace Corvane::Controlers {

using namespace K12X;
using P = K12XPatterns;
using FieldCodec = P::FieldCodec;

Base::KaErrors DeviceDriverK12X::ProducerSettings_Get(ProducerSettings& lpsSettings) {
    return P::ReadStatus<Wire::SProducerSettings>(*this, Command::ProducerSettings_Get,
                                                  [&](FieldCodec& c, Base::KaErrors status) {
                                                      lpsSettings.errors = status;
                                                      Wire::ProducerSettingsLayout(c, lpsSettings);
                                                  });
}

Base::KaErrors DeviceDriverK12X::ProducerSettings_Set(ProducerSettings& lpsSettings) {
    return P::Write<Wire::SProducerSettings>(*this, Command::ProducerSettings_Set,
                                             [&](FieldCodec& c) { Wire::ProducerSettingsLayout(c, lpsSettings); });
}

Base::KaErrors DeviceDriverK12X::DeviceCommunication_Settings_Get(DeviceCommunication_Settings& lpsSettings) {
    return P::ReadStatus<Wire::SDeviceCommunication_Settings>(*this, Command::DeviceCommunication_Settings_Get,
                                                              [&](FieldCodec& c, Base::KaErrors status) {
                                                                  lpsSettings.errors = status;
                                                                  Wire::CommunicationSettingsLayout(c, lpsSettings);
                                                              });
}

Base::KaErrors DeviceDriverK12X::DeviceCommunication_Settings_Set(DeviceCommunication_Settings& lpsSettings) {
    return P::Write<Wire::SDeviceCommunication_Settings>(
        *this, Command::DeviceCommunication_Settings_Set,
        [&](FieldCodec& c) { Wire::CommunicationSettingsLayout(c, lpsSettings); });
}

Base::KaErrors DeviceDriverK12X::SerialCommunication_BaudRate_Count(std::int32_t& iCount) {
    return P::Count<Wire::SSerialCommunication_BaudRate>(*this, Command::SerialCommunication_BaudRate, iCount);
}

Base::KaErrors DeviceDriverK12X::SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                                  SerialCommunication_BaudRate& lpsBaudRate) {
    using W = Wire::SSerialCommunication_BaudRate;
    return P::ReadEntry<W>(*this, Command::SerialCommunication_BaudRate, iIndex, [&](FieldCodec& c) {
        lpsBaudRate.szText = c.get_text(W::Text, W::TextWidth) + "0"; // the device counts in tens
        lpsBaudRate.bLow = c.get_u8(W::Low);
        lpsBaudRate.bHigh = c.get_u8(W::High);
        return Base::no_errors;
    });
}

} // namespace Corvane::Controlers
