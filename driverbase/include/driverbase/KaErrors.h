#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

#include "driverbase/Export.h"
#include "portlink/ExchangeReport.h"

namespace Corvane::Controlers::Base {

// The result of every driver operation. Devices may report values that are
// not members (ByteToErrorsIterop passes unlisted status bytes through), so
// the type is a plain 32-bit enumeration.
enum KaErrors : std::int32_t {
    no_errors = 0,
    operation_is_not_implemented = -1,
    operation_fail = -2,
    operation_time_out = -3,
    incorrect_operation = -4,
    data_record_corrupted = -10,
    write_access_denied = -11,
    write_data_fail = -12,
    read_data_fail = -13,
    index_read_invalid = -14,
    index_out_of_range = -15,
    try_change_locked_item = -16,
    access_login_time_out = -20,
    access_login_incorect_password = -21,
    introp_system_error = -30,
    introp_another_process_is_running = -31,
    introp_no_running_process = -32,
    introp_it_is_not_running_process = -33,
    introp_invalid_process_number = -34,
};

// Device status bytes to result codes.
class DRIVERBASE_API KaErrors_Decoder {
public:
    // Status of a write or action reply (SSerialResult).
    static KaErrors ByteToErrorsResult(std::uint8_t bErrors) noexcept;
    // Status carried inside a read reply: never a write-access or login code.
    static KaErrors ByteToErrorsReadSettings(std::uint8_t bErrors) noexcept;
    // Status of a process-control reply: unlisted bytes come through as their
    // own (non-negative) value, a device-specific state that is not an error.
    static KaErrors ByteToErrorsIterop(std::uint8_t bErrors) noexcept;
    // False for the named error codes except data_record_corrupted; true for
    // everything else, positive and unknown values included.
    static bool IsSuccess(KaErrors eRrors) noexcept;
};

// The member's name ("read_data_fail"), or an empty view for a value that is
// not a member.
DRIVERBASE_API std::string_view KaErrors_Name(KaErrors value) noexcept;

// Raised only by long transfers that lose the device half way.
class DRIVERBASE_API KaException : public std::exception {
public:
    const char* what() const noexcept override;
};

// Carries the report of the exchange that failed last on the raising thread
// (what was sent, what came back, why it was refused), and the last result of
// the part that failed: read_data_fail or write_data_fail when no valid reply
// came, otherwise the device's own answer (write_access_denied, say), which
// is a refusal and not a silent device.
class DRIVERBASE_API Exception_DeviceNotRespond : public KaException {
public:
    Exception_DeviceNotRespond();
    explicit Exception_DeviceNotRespond(KaErrors result);
    const char* what() const noexcept override;
    const Telvik::IO::CommunicationInterfaces::ExchangeReport& Report() const noexcept { return *report_; }
    KaErrors Result() const noexcept { return result_; }

private:
    std::shared_ptr<const Telvik::IO::CommunicationInterfaces::ExchangeReport> report_;
    KaErrors result_ = read_data_fail;
};

// Declared for features a device does not have; nothing raises it.
class DRIVERBASE_API Exception_FeatureIsNotManned : public KaException {
public:
    const char* what() const noexcept override;
};

} // namespace Corvane::Controlers::Base
