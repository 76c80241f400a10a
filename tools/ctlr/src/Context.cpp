#include "Context.h"

#include <algorithm>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <iostream>
#include <cctype>
#include <ctime>
#include <iterator>

#include "Platform.h"
#if defined(CTLR_HAVE_CONFIG)
#include "ctlrconfig/Config.h"
#endif
#include "driverbase/CommonRecords.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/CommunicationList.h"

#ifndef CTLR_VERSION
#define CTLR_VERSION "unknown"
#endif

namespace ctlr {

using namespace Corvane::Controlers;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

const ModelSupport* Models::Find(DevicesFamily family) {
    for (const auto& m : All())
        if (m.family == family) return &m;
    return nullptr;
}

// The list is built on the first call and not changed afterwards, so the pointers Find returns,
// one of which a Context keeps, stay valid while commands run.
const std::vector<ModelSupport>& Models::All() {
    static const std::vector<ModelSupport> models = RegisteredModels();
    return models;
}

// Runs also while a caught ToolError unwinds, so a command that fails midway still gives its
// channel back.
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

// The message and the JSON details carry the same facts, except that an empty port reads "(none)"
// in the message and stays an empty string in the details.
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
    if (reason.kind == EPortOpenFailure::InUse) text += " (--wait SECONDS waits for it)";
    return text;
}

Telvik::IO::CommunicationInterfaces::Envelope WaitForPort(
    double seconds, const std::function<Telvik::IO::CommunicationInterfaces::Envelope()>& open) {
    using Telvik::IO::CommunicationInterfaces::EPortOpenFailure;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        try {
            return open();
        } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e) {
            if (e.Reason().kind != EPortOpenFailure::InUse || std::chrono::steady_clock::now() >= end) throw;
        }
        // Another process holds the port: ask again shortly, stopping on a signal.
        for (int i = 0; i < 2 && std::chrono::steady_clock::now() < end; ++i) {
            StopIfInterrupted();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

namespace {
// Failed exchanges of the identification, which asks a P9 in the main format first.
std::uint64_t failuresIdentifying = 0;
} // namespace

ExitStatus Context::StatusOf(Base::KaErrors result) {
    if (Base::KaErrors_Decoder::IsSuccess(result)) return ExitStatus::ok;
    // Only these two mean that no valid reply came. A time-out the device itself reports,
    // operation_time_out, is an answer and so counts as refused.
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
    // A code without a name shows as its bare number: if -99 had neither name nor words, the text
    // would be "the device refused: an unknown error (-99)".
    const std::string code = name.empty() ? fmt::format("{}", static_cast<int>(result))
                                          : fmt::format("{}, {}", name, static_cast<int>(result));
    if (StatusOf(result) == ExitStatus::noAnswer) return fmt::format("no valid reply from the device ({})", code);
    return fmt::format("the device refused: {} ({})", words.empty() ? "an unknown error" : words, code);
}

// Keeps each operation once, in order of first report, however many of its records are corrupted.
// Close does not clear the list.
void Context::NoteCorrupted(const std::string& operation) const {
    if (std::find(corrupted_.begin(), corrupted_.end(), operation) == corrupted_.end())
        corrupted_.push_back(operation);
}

void Context::Check(const std::string& operation, Base::KaErrors result) const {
    // The result comes first: if the exchange failed and a signal came too, the failure is what
    // gets reported.
    RaiseIfFailed(operation, result);
    StopIfInterrupted();
}

namespace {
// A write: its result says so, or the operation is named "... set" / "..._Set".
bool IsWrite(std::string_view operation, Base::KaErrors result) {
    if (result == Base::write_data_fail) return true;
    const auto ends = [&](std::string_view tail) {
        return operation.size() >= tail.size() && operation.substr(operation.size() - tail.size()) == tail;
    };
    return ends(" set") || ends("_Set") || operation.find(" set:") != std::string_view::npos ||
           operation.find("_Set ") != std::string_view::npos;
}
} // namespace

bool Context::Optional(const std::string& operation, Base::KaErrors result) const {
    if (Base::KaErrors_Decoder::IsSuccess(result)) {
        StopIfInterrupted();
        return true;
    }
    if (StatusOf(result) == ExitStatus::noAnswer || Telvik::IO::CommunicationInterfaces::LastExchangeReport().Failed())
        Check(operation, result);
    StopIfInterrupted();
    return false;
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
        // Whatever code the driver made of it, the device did not answer; a
        // write whose reply was lost may have been taken all the same.
        if (StatusOf(result) != ExitStatus::noAnswer)
            text = fmt::format("no valid reply from the device ({}, {})", Base::KaErrors_Name(result),
                               static_cast<int>(result));
        if (IsWrite(operation, result)) {
            text += "; the write may have been taken";
            details["may_have_been_written"] = true;
        }
        details["what"] = text;
        details["cause"] = Telvik::IO::CommunicationInterfaces::ExchangeFailure_Name(last.failure);
        details["exchange"] = last.Describe();
        text += ": " + last.Describe();
    }
    throw ToolError(fmt::format("{}: {}: {}", Where(), operation, text),
                    lineFailed ? ExitStatus::noAnswer : StatusOf(result), std::move(details));
}

void Context::ResolveDevice() {
    if (options.device.empty()) return;
#if defined(CTLR_HAVE_CONFIG)
    const auto path = ctlrd::config::DefaultPath(options.config);
    if (path.empty())
        throw ToolError(fmt::format("--device {}: no configuration file (--config FILE, CTLR_CONFIG, "
                                    "~/.config/ctlr/ctlr.toml or /etc/ctlrd/ctlrd.toml)",
                                    options.device),
                        ExitStatus::usage);
    try {
        const auto config = ctlrd::config::Load(path);
        const auto* device = ctlrd::config::FindDevice(config, options.device);
        if (device == nullptr) {
            std::string names;
            for (const auto& d : config.devices) names += (names.empty() ? "" : ", ") + d.name;
            throw ToolError(fmt::format("--device {}: {} names no such device ({})", options.device, path,
                                        names.empty() ? "it names none" : "it names " + names),
                            ExitStatus::usage);
        }
        const auto* line = ctlrd::config::FindLine(config, device->line);
        if (line == nullptr)
            throw ToolError(fmt::format("--device {}: {} has no line {}", options.device, path, device->line),
                            ExitStatus::usage);
        options.port = line->port;
        options.address = device->address;
        // A P9 known from the file is spared the main-format attempts.
        if (device->model == "p9") formatExpected_ = Corvane::Controlers::FrameFormat::P9;
    } catch (const ctlrd::config::ConfigError& e) {
        throw ToolError(e.what(), ExitStatus::usage);
    }
#else
    throw ToolError("--device: this build of ctlr reads no configuration file", ExitStatus::usage);
#endif
}

void Context::Open() {
    if (base_) return;
    if (options.port.empty())
        throw ToolError("no port given: use --port PATH (`ctlr ports` lists the serial ports)", ExitStatus::usage);
    if (options.address < 0 || options.address > 255)
        throw ToolError(fmt::format("address {} is outside 0..255", options.address), ExitStatus::usage);
    try {
        envelope_ = WaitForPort(options.wait, [this] {
            return CommunicationList::Channel_Open(options.port, static_cast<std::uint8_t>(options.address));
        });
    } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e) {
        Fail("open", OpenFailureText(e), ExitStatus::portUnusable);
    } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_AddressIsAlreadyUsed&) {
        Fail("open", "the address is already open");
    }
    base_ = formatExpected_ ? std::make_unique<DeviceDriverBase>(envelope_, true, *formatExpected_)
                            : std::make_unique<DeviceDriverBase>(envelope_, true);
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
    // Names and dates beside the raw fields, for a script (the raw fields go back in).
    if (options.json) std::puts(JsonCalls::Annotated(json).dump(2).c_str());
    else std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void Context::PrintLine(const ctlr::Json& json, const std::string& text) const {
    if (options.json) std::puts(JsonCalls::Annotated(json).dump().c_str());
    else std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void ReadPassword(const Context& ctx, const std::string& operation, const std::string& prompt,
                  std::string& password) {
    password.reserve(256);
    if (const std::string* env = EnvironmentPassword()) {
        password.assign(*env);
    } else {
        if (!ReadHiddenLine(prompt, password)) {
            // An empty password sent for want of one would only count as a wrong login.
            ctx.Fail(operation,
                     "no password: standard input is closed and CTLR_PASSWORD is not set; nothing was sent",
                     ExitStatus::usage);
        }
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
            password.pop_back();
    }
    if (password.empty())
        ctx.Fail(operation, "the password is empty; nothing was sent", ExitStatus::usage);
    StopIfInterrupted();
}

ctlr::Json Context::DeviceStamp() {
    auto& d = Base();
    ctlr::Json j = ctlr::Json::object();
    j["model"] = Model() != nullptr ? Model()->name : std::string(DevicesFamily_Name(d.Device_Get()));
    j["family"] = static_cast<int>(d.Device_Get());
    j["serial"] = d.IdentificationRead().serialNumber ? ctlr::Json(d.DeviceSerialNumber().dwNumber) : ctlr::Json(nullptr);
    // A model whose own driver reads the serial number its own way (a P9).
    if (Base::Identification_SerialNumber serial; j["serial"].is_null() && &Driver() != &d &&
                                                   Driver().Identification_SerialNumber_Get(serial) == Base::no_errors)
        j["serial"] = serial.dwNumber;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    j["date"] = date;
    j["tool"] = std::string("ctlr ") + CTLR_VERSION;
    return j;
}

void Context::TakeStamp(ctlr::Json& document, const std::string& operation, const std::string& file) {
    if (!document.is_object() || !document.contains("device")) return;
    const ctlr::Json stamp = document["device"];
    document.erase("device");
    if (!stamp.is_object() || !stamp.contains("model") || !stamp["model"].is_string()) return;
    const auto from = stamp["model"].get<std::string>();
    const auto* here = Model();
    if (here == nullptr || here->name == from) return;
    std::string upper = from;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string here_upper = here->name;
    for (auto& c : here_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Fail(operation,
         fmt::format("{}: this file is from a {}{}, and this device is a {}; nothing was written", file, upper,
                     stamp.contains("serial") && stamp["serial"].is_number()
                         ? fmt::format(" (serial {})", stamp["serial"].get<std::uint32_t>())
                         : std::string(),
                     here_upper),
         ExitStatus::usage);
}

const std::string& Context::StandardInput() {
    if (!standardInput_)
        standardInput_.emplace(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return *standardInput_;
}

void Context::Watch(double seconds, const std::function<void()>& reading) {
    watchEndsOnSignal = true;
    const bool forever = seconds == 0;
    const auto step = std::chrono::duration<double>(std::max(options.interval, 0.05));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int readings = 0, missed = 0;
    std::optional<ToolError> lastMiss;
    try {
        auto next = std::chrono::steady_clock::now();
        while (true) {
            ++readings;
            try {
                reading();
            } catch (const ToolError& e) {
                // A reply lost on the way: said, and the next reading taken.
                if (e.Code() != static_cast<int>(ExitStatus::noAnswer)) throw;
                ++missed;
                lastMiss.emplace(e);
                if (options.json) {
                    ctlr::Json j = e.Details().is_object() ? e.Details() : ctlr::Json::object();
                    j["error"] = e.what();
                    j["exit_status"] = e.Code();
                    std::fputs((j.dump() + "\n").c_str(), stderr);
                } else {
                    std::fprintf(stderr, "ctlr: %s (the watch goes on)\n", e.what());
                }
            }
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(step);
            if (next < std::chrono::steady_clock::now()) next = std::chrono::steady_clock::now();
            if (!forever && next > end) break;
            while (std::chrono::steady_clock::now() < next) {
                if (InterruptSignal() != 0) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (InterruptSignal() != 0) return;
        }
    } catch (const Interrupted&) {
        // The reading in flight finished; the watch ends there.
        return;
    }
    if (missed > 0 && lastMiss) {
        ctlr::Json details = lastMiss->Details().is_object() ? lastMiss->Details() : ctlr::Json::object();
        details["readings"] = readings;
        details["missed"] = missed;
        throw ToolError(fmt::format("{}: {} of {} readings got no answer", Where(), missed, readings),
                        ExitStatus::noAnswer, details);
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
