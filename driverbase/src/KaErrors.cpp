/*
 * Turns the status byte of a device reply into a result code, names the codes and defines the
 * exceptions that carry them. The decoders share two nested tables: the common codes, and the
 * action codes that add to them. Which decoder fits depends on the kind of command, because the
 * same byte can mean an error in one and success in another: 0x81 is an error for process control
 * and no_errors for a plain write.
 */
#include "driverbase/KaErrors.h"

namespace Corvane::Controlers::Base {

namespace {
// The codes that all three decoders agree on.
bool commonStatus(std::uint8_t b, KaErrors& out) noexcept {
    // The output is written only on a match, so a caller may rely on its own starting value when
    // false comes back.
    switch (b) {
    case 0xFB:
        out = incorrect_operation;
        return true;
    case 0xFC:
        out = operation_is_not_implemented;
        return true;
    case 0xFD:
        out = index_out_of_range;
        return true;
    case 0xFF:
        out = data_record_corrupted;
        return true;
    default:
        return false;
    }
}

// The codes that write and action replies add to them; process control
// replies share these as well.
bool actionStatus(std::uint8_t b, KaErrors& out) noexcept {
    if (commonStatus(b, out)) return true;
    switch (b) {
    case 0xBB:
        out = access_login_time_out;
        return true;
    case 0xCC:
        out = access_login_incorect_password;
        return true;
    case 0xFA:
        out = try_change_locked_item;
        return true;
    case 0xFE:
        out = write_access_denied;
        return true;
    default:
        return false;
    }
}
} // namespace

KaErrors KaErrors_Decoder::ByteToErrorsResult(std::uint8_t bErrors) noexcept {
    KaErrors e = no_errors;
    // Only listed codes are errors. Every other byte, such as 0x05, counts as success.
    if (actionStatus(bErrors, e)) return e;
    return no_errors; // 0x80..0x84 included
}

KaErrors KaErrors_Decoder::ByteToErrorsReadSettings(std::uint8_t bErrors) noexcept {
    KaErrors e = no_errors;
    // The action codes are not looked up here, so 0xFE, which is write_access_denied for a write,
    // gives no_errors for a settings read.
    if (commonStatus(bErrors, e)) return e;
    return no_errors;
}

KaErrors KaErrors_Decoder::ByteToErrorsIterop(std::uint8_t bErrors) noexcept {
    // These five codes have to be handled before the fallback at the end, which would otherwise
    // pass 0x80 on as the plain number 128.
    switch (bErrors) {
    case 0x80:
        return introp_system_error;
    case 0x81:
        return introp_another_process_is_running;
    case 0x82:
        return introp_no_running_process;
    case 0x83:
        return introp_it_is_not_running_process;
    case 0x84:
        return introp_invalid_process_number;
    default:
        break;
    }
    KaErrors e = no_errors;
    if (actionStatus(bErrors, e)) return e;
    // The byte is kept as a number: 0x05 returns the value 5, which has no enumerator. Callers
    // cannot treat everything other than no_errors as a failure and should ask IsSuccess.
    return static_cast<KaErrors>(bErrors); // a device state, not an error
}

bool KaErrors_Decoder::IsSuccess(KaErrors eRrors) noexcept {
    // Failures are listed and the rest passes, so a new failure code counts as success until it is
    // added here.
    switch (eRrors) {
    case operation_is_not_implemented:
    case operation_fail:
    case operation_time_out:
    case incorrect_operation:
    case write_access_denied:
    case write_data_fail:
    case read_data_fail:
    case index_read_invalid:
    case index_out_of_range:
    case try_change_locked_item:
    case access_login_time_out:
    case access_login_incorect_password:
    case introp_system_error:
    case introp_another_process_is_running:
    case introp_no_running_process:
    case introp_it_is_not_running_process:
    case introp_invalid_process_number:
        return false;
    default:
        return true; // no_errors, data_record_corrupted, positive and unknown values
    }
}

std::string_view KaErrors_Name(KaErrors value) noexcept {
    switch (value) {
    case no_errors:
        return "no_errors";
    case operation_is_not_implemented:
        return "operation_is_not_implemented";
    case operation_fail:
        return "operation_fail";
    case operation_time_out:
        return "operation_time_out";
    case incorrect_operation:
        return "incorrect_operation";
    case data_record_corrupted:
        return "data_record_corrupted";
    case write_access_denied:
        return "write_access_denied";
    case write_data_fail:
        return "write_data_fail";
    case read_data_fail:
        return "read_data_fail";
    case index_read_invalid:
        return "index_read_invalid";
    case index_out_of_range:
        return "index_out_of_range";
    case try_change_locked_item:
        return "try_change_locked_item";
    case access_login_time_out:
        return "access_login_time_out";
    case access_login_incorect_password:
        return "access_login_incorect_password";
    case introp_system_error:
        return "introp_system_error";
    case introp_another_process_is_running:
        return "introp_another_process_is_running";
    case introp_no_running_process:
        return "introp_no_running_process";
    case introp_it_is_not_running_process:
        return "introp_it_is_not_running_process";
    case introp_invalid_process_number:
        return "introp_invalid_process_number";
    }
    // Reached by values without an enumerator, such as a device state passed through by
    // ByteToErrorsIterop; the name is then empty.
    return {};
}

const char* KaException::what() const noexcept {
    return "KaException";
}
// The report is taken when the exception is built, so it has to be built before another exchange
// fails and replaces the last report. Copies of the exception share the one constant report
// through the pointer.
Exception_DeviceNotRespond::Exception_DeviceNotRespond()
    : report_(std::make_shared<const Telvik::IO::CommunicationInterfaces::ExchangeReport>(
          Telvik::IO::CommunicationInterfaces::LastFailedExchangeReport())) {}
// Delegates first so that the report is captured in the same way, then adds the result code.
Exception_DeviceNotRespond::Exception_DeviceNotRespond(KaErrors result) : Exception_DeviceNotRespond() {
    result_ = result;
}

const char* Exception_DeviceNotRespond::what() const noexcept {
    return "Exception_DeviceNotRespond";
}
const char* Exception_FeatureIsNotManned::what() const noexcept {
    return "Exception_FeatureIsNotManned";
}

} // namespace Corvane::Controlers::Base
