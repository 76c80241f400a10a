#pragma once

// The fixture of the simulated models' driver tests: one simulated device on a
// line over a pseudo-terminal, in each byte order, seen through its channel,
// the identified base driver and the model's driver.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ctlrsim/ctlrsim.h"
#include "driverbase/DeviceDriverBase.h"
#include "portlink/CommunicationList.h"
#include "portlink/Trace.h"

namespace simtest {

inline std::string OrderName(const ::testing::TestParamInfo<ctlrsim::ByteOrder>& param) {
    return param.param == ctlrsim::ByteOrder::Little ? "LeastSignificantFirst" : "MostSignificantFirst";
}

template <class Driver>
class DriverOnLine : public ::testing::TestWithParam<ctlrsim::ByteOrder> {
protected:
    using DeviceDriverBase = Corvane::Controlers::DeviceDriverBase;

    // Puts the device on the line at `address`, starts the line, identifies
    // the device as `family` and builds the model's driver on it.
    void Attach(std::unique_ptr<ctlrsim::Device> simulated, std::uint8_t address,
                Corvane::Controlers::DevicesFamily family) {
        device = &line.Add(std::move(simulated));
        line.Start();
        envelope = Telvik::IO::CommunicationInterfaces::CommunicationList::Channel_Open(line.SlavePath(), address);
        base = std::make_unique<DeviceDriverBase>(envelope, true);
        ASSERT_EQ(base->Device_Get(), family);
        driver = std::make_unique<Driver>(*base);
    }
    // A model of ctlr-sim's list, at `address` in this test's byte order.
    void Attach(const std::string& model, std::uint8_t address, std::uint32_t serialNumber,
                Corvane::Controlers::DevicesFamily family) {
        Attach(ctlrsim::MakeDevice(model, address, GetParam(), serialNumber), address, family);
    }

    void TearDown() override {
        Telvik::IO::CommunicationInterfaces::Trace::Clear();
        driver.reset();
        base.reset();
        if (envelope) Telvik::IO::CommunicationInterfaces::CommunicationList::Channel_Close(envelope);
    }

    ctlrsim::Line line;
    ctlrsim::Device* device = nullptr;
    DeviceDriverBase::Envelope envelope;
    std::unique_ptr<DeviceDriverBase> base;
    std::unique_ptr<Driver> driver;
};

} // namespace simtest

// Runs every test of the suite in both byte orders.
#define SIMTEST_IN_BOTH_BYTE_ORDERS(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(ByteOrders, Suite,                                                                   \
                             ::testing::Values(ctlrsim::ByteOrder::Little, ctlrsim::ByteOrder::Big),             \
                             simtest::OrderName)
