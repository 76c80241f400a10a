#include "testsupport/Identity.h"

namespace TestSupport {

std::vector<std::uint8_t> VersionReply(const DeviceIdentity& id) {
    // An explicit order byte wins over the one derived from id.order, while the fields below still
    // follow id.order.
    const std::uint8_t orderByte = id.orderByte.value_or(id.order == Order::Little ? 0 : 1);
    return Bytes(id.order)
        .u8(orderByte)
        .u8(id.versionMajor)
        .u16(id.versionMinor)
        .u16(id.family)
        .u8(id.familyDerivation)
        .u8(id.interfaceCommon)
        .u8(id.interfaceDerivation)
        .text(id.interfaceName, 8)
        .zeros(7);
}

std::vector<std::uint8_t> SerialNumberReply(const DeviceIdentity& id) {
    return Bytes(id.order).u32(id.serialNumber).u32(id.serialTime);
}

std::vector<std::uint8_t> ConfigurationReply(const DeviceIdentity& id) {
    return Bytes(id.order).raw(id.capacities).u32(id.maximalSerialSpeed);
}

void ExpectIdentification(ScriptedPort& port, const DeviceIdentity& id) {
    port.expect(0x00, {}).reply(VersionReply(id));
    // Family 51 is scripted with the version exchange alone.
    if (id.family == 51) return;
    port.expect(0x04, {}).reply(SerialNumberReply(id));
    port.expect(0x02, {}).reply(ConfigurationReply(id));
}

void ExpectP9Identification(ScriptedPort& port, std::uint8_t family, std::uint8_t familyDerivation,
                            std::uint8_t versionMinor, std::uint8_t versionMajor) {
    port.expect(0x00, {}).noReply();
    ExpectP9Identification_Heard(port, family, familyDerivation, versionMinor, versionMajor);
}

void ExpectP9Identification_Heard(ScriptedPort& port, std::uint8_t family, std::uint8_t familyDerivation,
                                  std::uint8_t versionMinor, std::uint8_t versionMajor) {
    port.expectP9(0x00, {}).reply({family, familyDerivation, versionMinor, versionMajor});
}

} // namespace TestSupport
