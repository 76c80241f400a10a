#include "Context.h"

#include <algorithm>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <iostream>

#include "Platform.h"
#include "driverbase/CommonRecords.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/CommunicationList.h"

namespace ctlr {

using namespace Corvane::Controlers;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

const ModelSupport* Models::Find(DevicesFamily family) {
    for (const auto& m : All())
        if (m.family == family) return &m;
    return nullptr;
}

const std::vector<ModelSupport>& Models::All() {
    static const std::vector<ModelSupport> models = RegisteredModels();
    return models;
}

Context::~Context() { Close(); }

std::string Context::FamilyText(DevicesFamily family) {
    const auto name = DevicesFamily_Name(family);
    if (name.empty()) return fmt::format("an unknown family ({})", static_cast<int>(family));
    if (family == none) return "no device";
    return fmt::format("a {} ({})", name, static_cast<int>(family));
}

std::string Context::Where() const {
    return fmt::format("port {}, address {}", options.port.empty() ? "(none)" : options.port, options.address);
}

void Context::Fail(const std::string& operation, const std::string& what, ExitStatus status) const {
    ctlr::Json details = ctlr::Json::object();
    details["port"] = options.port;
    details["address"] = options.address;
    details["operation"] = operation;
    details["what"] = what;
    throw ToolError(fmt::format("{}: {}: {}", Where(), operation, what), status, std::move(details));
}

std::string OpenFailureText(const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e) {
    using Telvik::IO::CommunicationInterfaces::EPortOpenFailure;
    const auto reason = e.Reason();
    std::string text = reason.Describe();
    if (reason.kind == EPortOpenFailure::PermissionDenied)
        if (const auto hint = PermissionHint(e.what()); !hint.empty()) text += " (" + hint + ")";
    return text;
}

namespace {
// Failed exchanges of the identification, which asks a P9 in the main format first.
std::uint64_t failuresIdentifying = 0;
} // namespace

ExitStatus Context::StatusOf(Base::KaErrors result) {
    if (Base::KaErrors_Decoder::IsSuccess(result)) return ExitStatus::ok;
    if (result == Base::read_data_fail || result == Base::write_data_fail) return ExitStatus::noAnswer;
    return ExitStatus::refused;
}

namespace {
// What a person reads for each result that is not a success.
std::string_view ResultWords(Base::KaErrors result) {
    switch (result) {
    case Base::operation_is_not_implemented: return "the device does not know this operation";
    case Base::operation_fail: return "the operation failed on the device";
    case Base::operation_time_out: return "the operation timed out on the device";
    case Base::incorrect_operation: return "the device refused the request as malformed";
    case Base::write_access_denied: return "write access denied at the level logged in";
    case Base::write_data_fail: return "no valid reply to the write";
    case Base::read_data_fail: return "no valid reply";
    case Base::index_read_invalid: return "the device answered for another item";
    case Base::index_out_of_range: return "no such item on the device";
    case Base::try_change_locked_item: return "the item is locked";
    case Base::access_login_time_out: return "logins are refused for a while after wrong passwords";
    case Base::access_login_incorect_password: return "wrong password";
    case Base::introp_system_error: return "the device reports a system error";
    case Base::introp_another_process_is_running: return "another process is running";
    case Base::introp_no_running_process: return "no process is running";
    case Base::introp_it_is_not_running_process: return "that is not the running process";
    case Base::introp_invalid_process_number: return "no such program number";
    default: return {};
    }
}
} // namespace

std::string Context::ResultText(Base::KaErrors result) {
    const auto name = Base::KaErrors_Name(result);
    const auto words = ResultWords(result);
    const std::string code = name.empty() ? fmt::format("{}", static_cast<int>(result))
                                          : fmt::format("{}, {}", name, static_cast<int>(result));
    if (StatusOf(result) == ExitStatus::noAnswer) return fmt::format("no valid reply from the device ({})", code);
    return fmt::format("the device refused: {} ({})", words.empty() ? "an unknown error" : words, code);
}

void Context::NoteCorrupted(const std::string& operation) const {
    if (std::find(corrupted_.begin(), corrupted_.end(), operation) == corrupted_.end())
        corrupted_.push_back(operation);
}

void Context::Check(const std::string& operation, Base::KaErrors result) const {
    RaiseIfFailed(operation, result);
    StopIfInterrupted();
}

void Context::RaiseIfFailed(const std::string& operation, Base::KaErrors result) const {
    if (result == Base::data_record_corrupted) NoteCorrupted(operation);
    if (Base::KaErrors_Decoder::IsSuccess(result)) return;
    // A result that follows a failed exchange (since the device was
    // identified: a P9 is first asked in the main format) is the line's
    // failure, whatever code the operation made of it; the exchange's report
    // says why.
    const auto& last = Telvik::IO::CommunicationInterfaces::LastFailedExchangeReport();
    const bool lineFailed =
        Telvik::IO::CommunicationInterfaces::FailedExchangeCount() > failuresIdentifying && last.Failed();
    ctlr::Json details = ctlr::Json::object();
    details["port"] = options.port;
    details["address"] = options.address;
    details["operation"] = operation;
    details["what"] = ResultText(result);
    details["result"] = static_cast<int>(result);
    details["result_name"] = std::string(Base::KaErrors_Name(result));
    std::string text = ResultText(result);
    if (lineFailed) {
        details["cause"] = Telvik::IO::CommunicationInterfaces::ExchangeFailure_Name(last.failure);
        details["exchange"] = last.Describe();
        text += ": " + last.Describe();
    }
    throw ToolError(fmt::format("{}: {}: {}", Where(), operation, text),
                    lineFailed ? ExitStatus::noAnswer : StatusOf(result), std::move(details));
}

void Context::Open() {
    if (base_) return;
    if (options.port.empty())
        throw ToolError("no port given: use --port PATH (`ctlr ports` lists the serial ports)", ExitStatus::usage);
    if (options.address < 0 || options.address > 255)
        throw ToolError(fmt::format("address {} is outside 0..255", options.address), ExitStatus::usage);
    try {
        envelope_ = CommunicationList::Channel_Open(options.port, static_cast<std::uint8_t>(options.address));
    } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e) {
        Fail("open", OpenFailureText(e), ExitStatus::noAnswer);
    } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_AddressIsAlreadyUsed&) {
        Fail("open", "the address is already open");
    }
    base_ = std::make_unique<DeviceDriverBase>(envelope_, true);
    if (base_->Device_Get() == none)
        Fail("identify", "no device answers (no valid reply in the main or the P9 format)", ExitStatus::noAnswer);
    StopIfInterrupted();
    modelSupport_ = Models::Find(base_->Device_Get());
    if (modelSupport_) model_ = DeviceDriver_Make(*base_);
    failuresIdentifying = Telvik::IO::CommunicationInterfaces::FailedExchangeCount();
}

DeviceDriverBase& Context::Base() {
    Open();
    return *base_;
}

DeviceDriverBase& Context::Driver() {
    Open();
    return model_ ? *model_ : *base_;
}

const ModelSupport* Context::Model() {
    Open();
    return modelSupport_;
}

void Context::Print(const ctlr::Json& json, const std::string& text) const {
    if (options.json) std::puts(json.dump(2).c_str());
    else std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void Context::PrintLine(const ctlr::Json& json, const std::string& text) const {
    if (options.json) std::puts(json.dump().c_str());
    else std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void ReadPassword(const Context& ctx, const std::string& operation, const std::string& prompt,
                  std::string& password) {
    password.reserve(256);
    if (const char* env = std::getenv("CTLR_PASSWORD")) {
        password.assign(env);
        return;
    }
    const bool read = StdinIsTerminal() ? ReadHiddenLine(prompt, password)
                                        : static_cast<bool>(std::getline(std::cin, password));
    if (!read) {
        // An empty password sent for want of one would only count as a wrong login.
        ctx.Fail(operation, "no password: standard input is closed and CTLR_PASSWORD is not set; nothing was sent",
                 ExitStatus::usage);
    }
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
        password.pop_back();
}

void Context::Watch(double seconds, const std::function<void()>& reading) {
    watchEndsOnSignal = true;
    const bool forever = seconds == 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    try {
        while (true) {
            reading();
            const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            if (!forever && next > end) return;
            while (std::chrono::steady_clock::now() < next) {
                if (InterruptSignal() != 0) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    } catch (const Interrupted&) {
        // The reading in flight finished; the watch ends there.
    }
}

void StopIfInterrupted() {
    if (const int signal = InterruptSignal(); signal != 0) throw Interrupted(signal);
}

void Context::Close() {
    model_.reset();
    if (base_) base_->ComChannel_Close();
    base_.reset();
    if (envelope_) CommunicationList::Channel_Close(envelope_);
    envelope_.reset();
    modelSupport_ = nullptr;
}

} // namespace ctlr
