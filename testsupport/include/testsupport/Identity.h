#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/Bytes.h"
#include "testsupport/ScriptedPort.h"

namespace TestSupport {

// What a scripted device says about itself when a driver identifies it.
struct DeviceIdentity {
    std::uint16_t family = 500;
    Order order = Order::Little;
    // Byte 0 of the version reply; by default 0 for Little and 1 for Big.
    std::optional<std::uint8_t> orderByte;
    std::uint8_t versionMajor = 1;
    std::uint16_t versionMinor = 2;
    std::uint8_t familyDerivation = 0;
    std::uint8_t interfaceCommon = 1;
    std::uint8_t interfaceDerivation = 1;
    std::string interfaceName = "SCRIPTED"; // bytes, up to 8
    std::uint32_t serialNumber = 12345;
    std::uint32_t serialTime = 0;
    // bInputsAnalog_Count_Min .. bDeviceFunctionality
    std::array<std::uint8_t, 14> capacities{};
    std::uint32_t maximalSerialSpeed = 19200;
};

// The replies of the identification commands, 24, 8 and 18 bytes.
std::vector<std::uint8_t> VersionReply(const DeviceIdentity& id);
std::vector<std::uint8_t> SerialNumberReply(const DeviceIdentity& id);
std::vector<std::uint8_t> ConfigurationReply(const DeviceIdentity& id);

// Scripts what a driver's identification asks: the version (0x00), then,
// unless the family is p9 (51), the serial number (0x04) and the
// configuration (0x02).
void ExpectIdentification(ScriptedPort& port, const DeviceIdentity& id);

// Scripts a device that speaks only the P9 format: the main-format version
// request goes unanswered, the P9 one is answered with four bytes.
void ExpectP9Identification(ScriptedPort& port, std::uint8_t family = 51, std::uint8_t familyDerivation = 0,
                            std::uint8_t versionMinor = 0, std::uint8_t versionMajor = 1);
// The same device once the channel has heard it in the P9 format: the P9
// version request comes first and is answered.
void ExpectP9Identification_Heard(ScriptedPort& port, std::uint8_t family = 51, std::uint8_t familyDerivation = 0,
                                  std::uint8_t versionMinor = 0, std::uint8_t versionMajor = 1);

} // namespace TestSupport
