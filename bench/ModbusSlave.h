#pragma once

// A Modbus RTU slave on a pseudo-terminal, paced like the controller
// simulator's lines: a request counts as arrived once its wire time has
// passed since its first byte, and the reply's bytes leave at the line's
// speed, handed on as the delivery says (the same rule as the simulator's).
// It answers "read coils" (0x01) with a pattern; nothing else.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "PacedLine.h"

namespace bench {

class ModbusSlave {
public:
    ModbusSlave(std::uint8_t address, std::uint32_t baud, Delivery delivery = {});
    ~ModbusSlave();
    ModbusSlave(const ModbusSlave&) = delete;
    ModbusSlave& operator=(const ModbusSlave&) = delete;

    const std::string& SlavePath() const noexcept { return slavePath_; }
    std::uint64_t Requests() const noexcept { return requests_.load(); }

    static std::uint16_t Crc16(const std::uint8_t* data, std::size_t size) noexcept;

private:
    void serve();
    bool waitUntil(std::chrono::steady_clock::time_point until);

    std::uint8_t address_;
    std::uint32_t baud_;
    Delivery delivery_;
    int master_ = -1, slaveHold_ = -1, wakeRead_ = -1, wakeWrite_ = -1;
    std::string slavePath_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> requests_{0};
    std::thread thread_;
};

} // namespace bench
