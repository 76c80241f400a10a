#include "Commands.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <cstdio>
#include <ctime>
#include <thread>

#include "Context.h"
#include "Dates.h"
#include "Platform.h"
#include "Json.h"
#include "driverbase/DeviceDriverBase.h"
#include "portlink/Clock.h"
#include "portlink/CommunicationList.h"
#include "portlink/SerialInterfaceWin32.h"
#include "portlink/Trace.h"
#include "driverbase/CommandCodes.h"

namespace ctlr {

using namespace Corvane::Controlers;
namespace B = Corvane::Controlers::Base;
using Telvik::Clock::Info_DateTime;

// The tm fields count years from 1900 and months from 0, so 126 and 11 become 2026 and 12.
Info_DateTime LocalNow() {
    Info_DateTime t;
    const std::tm local = LocalTime(std::time(nullptr));
    t.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
    t.bMonth = static_cast<std::uint8_t>(local.tm_mon + 1);
    t.bDay = static_cast<std::uint8_t>(local.tm_mday);
    t.bHour = static_cast<std::uint8_t>(local.tm_hour);
    t.bMinute = static_cast<std::uint8_t>(local.tm_min);
    t.bSecond = static_cast<std::uint8_t>(std::min(local.tm_sec, 59)); // no leap seconds on the device
    return t;
}

namespace {

std::string Text8(const std::string& s) {
    // Device names may carry zero characters; show them as nothing.
    std::string out;
    for (char c : s)
        if (c != '\0') out.push_back(c);
    return out;
}

// What is wrong with a JSON text, without quoting any of it (the parser's own
// message ends with the last characters read, which may be a password).
// The identification as the tool shows it. The common identification asks a
// P9 neither for its serial number nor for its configuration; the P9's own
// driver reads the serial number in the P9 format, so the tool asks it.
struct Identity {
    // A reference to the Context's driver, so an Identity must not be used after that Context is
    // gone.
    DeviceDriverBase& base;
    std::optional<B::Identification_SerialNumber> serial; // absent: the read failed
    bool configurationRead = false;                        // a P9 keeps none
    std::vector<std::string> failed;                       // by the names the output uses
};

// Gathers what could be read and names what could not, without failing for a missing serial number
// or configuration. Callers print first and judge the failed list afterwards.
Identity Identify(Context& ctx) {
    auto& d = ctx.Base();
    Identity id{d, std::nullopt, false, {}};
    if (d.Device_Get() == p9) {
        B::Identification_SerialNumber s;
        // If the model driver is the base driver itself, there is no P9 read to ask for, and the
        // serial number is reported as failed.
        if (&ctx.Driver() != &d && ctx.Driver().Identification_SerialNumber_Get(s) == B::no_errors) id.serial = s;
        // Checked before the missing serial number is noted, so that an interrupted read is not
        // listed as a device that failed to reply.
        StopIfInterrupted();
        if (!id.serial) id.failed.emplace_back("serial");
        return id;
    }
    const auto reads = d.IdentificationRead();
    // The stored serial number is taken over when its read succeeded, so values left from a failed
    // read are not shown.
    if (reads.serialNumber) id.serial = d.DeviceSerialNumber();
    id.configurationRead = reads.configuration;
    if (!reads.serialNumber) id.failed.emplace_back("serial");
    if (!reads.configuration) id.failed.emplace_back("configuration");
    return id;
}

// A failed read shows as null, never as a record of zeros.
Json IdentifyJson(const Identity& id) {
    const auto& d = id.base;
    Json j;
    j["family"] = static_cast<int>(d.Device_Get());
    j["family_name"] = std::string(DevicesFamily_Name(d.Device_Get()));
    j["version"] = ToJson(d.DeviceVersion());
    j["serial"] = id.serial ? ToJson(*id.serial) : Json(nullptr);
    j["configuration"] = id.configurationRead ? ToJson(d.DeviceConfiguration()) : Json(nullptr);
    return j;
}

// After the output: a read of the identification that failed makes the
// command fail, naming it.
void CheckIdentification(Context& ctx, const std::string& operation, const Identity& id) {
    // Throws through ctx.Fail when something is missing. With both reads failed the message names
    // "serial number and configuration".
    if (id.failed.empty()) return;
    std::string names;
    for (const auto& f : id.failed)
        names += (names.empty() ? "" : " and ") + std::string(f == "serial" ? "serial number" : f);
    ctx.Fail(operation, "the " + names + " could not be read (no valid reply from the device)", ExitStatus::noAnswer);
}

std::string IdentifyText(const Identity& id) {
    const auto& d = id.base;
    const auto v = d.DeviceVersion();
    const auto c = d.DeviceConfiguration();
    const bool isP9 = d.Device_Get() == p9;
    std::string t;
    t += fmt::format("family        {} ({})\n", DevicesFamily_Name(d.Device_Get()), static_cast<int>(d.Device_Get()));
    t += fmt::format("version       {}.{} (variant {})\n", v.bVersionMajor, v.wVersionMinor, v.bFamilyDerivation);
    // The P9 version reply carries no command sets, a P9 keeps no configuration
    // and its serial number comes without the time it was recorded.
    if (!isP9)
        t += fmt::format("command sets  common {}, model {} \"{}\"\n", v.bInterfaceCommon, v.bInterfaceDerivation,
                         Text8(v.lpszInterfaceName));
    if (!id.serial)
        t += "serial        not read (no valid reply)\n";
    else if (isP9)
        t += fmt::format("serial        {}\n", id.serial->dwNumber);
    else
        t += fmt::format("serial        {} (recorded {})\n", id.serial->dwNumber, DeviceTimeText(id.serial->dwTime));
    if (isP9) return t;
    if (!id.configurationRead) {
        t += "configuration not read (no valid reply)\n";
    } else {
        // How many the device takes; the fewest it works with where that is more than none.
        const auto count = [](unsigned least, unsigned most, const char* what, const std::string& more = {}) {
            std::string notes = least > 0 && least < most ? fmt::format("at least {}", least) : std::string();
            if (!more.empty()) notes += (notes.empty() ? "" : "; ") + more;
            return notes.empty() ? fmt::format("{} {}", most, what) : fmt::format("{} {} ({})", most, what, notes);
        };
        t += fmt::format("inputs        {}, {}\n",
                         count(c.bInputsAnalog_Count_Min, c.bInputsAnalog_Count_Max, "analog",
                               fmt::format("{} types", c.bInputsAnalog_Types_Count)),
                         count(c.bInputsBinary_Count_Min, c.bInputsBinary_Count_Max, "binary"));
        t += fmt::format("outputs       {}, {}\n", count(c.bOutputsBinary_Count_Min, c.bOutputsBinary_Count_Max, "binary"),
                         count(c.bOutputsAnalog_Count_Min, c.bOutputsAnalog_Count_Max, "analog"));
        t += fmt::format("programs      {} of up to {} steps ({} segments), {} recordings\n", c.bPrograms_Count,
                         c.bProgramsOne_Steps, c.bProgramsOne_Segments, c.bRecordDirectoryItems);
        t += fmt::format("line speed    up to {} baud\n", c.dwMaximalSerialSpeed);
    }
    return t;
}

std::string CommandName(B::EInteroperabilityCommands c) {
    switch (c) {
    case B::answer: return "answer";
    case B::process_run: return "run";
    case B::process_stop: return "stop";
    case B::process_goto: return "goto";
    case B::process_terminate: return "terminate";
    case B::process_run_record: return "run and record";
    case B::process_run_print: return "run and print";
    case B::process_delayed_run: return "delayed run";
    }
    // A command code outside the enumeration, as a device may send it, is shown by its number.
    return fmt::format("command {}", static_cast<int>(c));
}

std::string StateText(const B::Interoperability_ProcessState& s) {
    using Telvik::Clock::ClockConvertors;
    // The stage number is printed even when it equals ProcessIsDone; "(done)" is added to explain
    // it.
    return fmt::format("process {}: {}, stage {}{}, running {} (stage {})\n", s.bProcessNumber, CommandName(s.command),
                       s.bProcessEtap, s.bProcessEtap == B::Interoperability_ProcessState::ProcessIsDone ? " (done)" : "",
                       ClockConvertors::ConvertSecondsToElapsedTimeHMS(s.dwTotalTime),
                       ClockConvertors::ConvertSecondsToElapsedTimeHMS(s.dwEtapTime));
}

std::string ValuesText(const B::Interoperability_ProcesValues& v) {
    std::string t = fmt::format("{}  ", DeviceTimeText(v.header.dwSecTime));
    // Absent bands and an empty list are treated alike, so the line still shows the time of the
    // reading.
    if (!v.bands || v.bands->empty()) return t + "no bands\n";
    std::size_t i = 1; // channels are counted from 1 wherever a person reads them
    for (const auto& b : *v.bands) {
        t += fmt::format("  [{}] {:8.2f} -> {:8.2f}{}", i++, b.rValueMeasured, b.rValueTarget, b.bfActive ? "" : " (off)");
    }
    return t + "\n";
}

// Accepts "", "N" or "FROM-TO" and sets both ends. Empty text means 0 to 240, while an explicit
// range may go up to 255. The return value is 0 whenever it returns; bad text ends in a
// ValidationError.
int ParseAddressRange(const std::string& text, int& from, int& to) {
    from = 0;
    to = 240;
    if (text.empty()) return 0;
    // Catches trailing characters. For "5-9x" the first pattern converts three items instead of
    // two, the second converts 5 and '-', and so neither form is accepted.
    char tail = 0;
    const bool range = std::sscanf(text.c_str(), "%d-%d%c", &from, &to, &tail) == 2;
    const bool single = !range && std::sscanf(text.c_str(), "%d%c", &from, &tail) == 1;
    // A single number has set from alone, and to still holds its default of 240.
    if (single) to = from;
    if ((range || single) && from >= 0 && to <= 255 && from <= to) return 0;
    throw CLI::ValidationError("scan", "expected FROM-TO with addresses 0..255, got \"" + text + "\"");
}

Json PortJson(const Telvik::IO::CommunicationInterfaces::SerialPortDescription& p) {
    auto text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    // USB ids are four hexadecimal digits with leading zeros, so 0x403 is written as "0403".
    auto id = [](const std::optional<std::uint16_t>& v) { return v ? Json(fmt::format("{:04x}", *v)) : Json(nullptr); };
    Json j;
    j["port"] = p.path;
    j["by_id"] = text(p.byId);
    j["vid"] = id(p.usbVendorId);
    j["pid"] = id(p.usbProductId);
    j["serial_number"] = text(p.serialNumber);
    j["manufacturer"] = text(p.manufacturer);
    j["product"] = text(p.product);
    j["driver"] = text(p.driver);
    j["friendly_name"] = text(p.friendlyName);
    return j;
}

// The path on a line of its own, then what the system tells of the port.
std::string PortText(const Telvik::IO::CommunicationInterfaces::SerialPortDescription& p) {
    std::string t = p.path + "\n";
    auto line = [&t](const char* label, const std::optional<std::string>& v) {
        if (v) t += fmt::format("    {:<15}{}\n", label, *v);
    };
    line("name", p.friendlyName);
    line("by-id", p.byId);
    // One known half is enough for the line; the other is shown as a question mark, as in
    // "0403:?".
    if (p.usbVendorId || p.usbProductId)
        line("usb id", fmt::format("{}:{}", p.usbVendorId ? fmt::format("{:04x}", *p.usbVendorId) : "?",
                                   p.usbProductId ? fmt::format("{:04x}", *p.usbProductId) : "?"));
    line("serial number", p.serialNumber);
    line("manufacturer", p.manufacturer);
    line("product", p.product);
    line("driver", p.driver);
    return t;
}

using Telvik::IO::CommunicationInterfaces::CommunicationList;
using Telvik::IO::CommunicationInterfaces::Envelope;

// The broadcast channel of the tool's port: every device on the line hears it.
Envelope OpenBroadcast(Context& ctx, const std::string& operation) {
    if (ctx.options.port.empty())
        throw ToolError("no port given: use --port PATH (`ctlr ports` lists the serial ports)", ExitStatus::usage);
    try {
        return WaitForPort(ctx.options.wait,
                           [&ctx] { return CommunicationList::Channel_OpenBroadBand(ctx.options.port); });
    } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e) {
        Json details{{"port", ctx.options.port}, {"address", "broadcast"}, {"operation", operation}};
        throw ToolError(fmt::format("port {}, broadcast: {}: {}", ctx.options.port, operation, OpenFailureText(e)),
                        ExitStatus::portUnusable, details);
    }
}

// Broadcast requests have no device address for the usual report, so this builds one that says
// "broadcast". The exit status is derived from the result r.
[[noreturn]] void BroadcastFail(Context& ctx, const std::string& operation, const std::string& what, B::KaErrors r) {
    Json details{{"port", ctx.options.port},
                 {"address", "broadcast"},
                 {"operation", operation},
                 {"what", what},
                 {"result", static_cast<int>(r)},
                 {"result_name", std::string(B::KaErrors_Name(r))}};
    throw ToolError(fmt::format("port {}, broadcast: {}: {}", ctx.options.port, operation, what), Context::StatusOf(r),
                    details);
}

// One request and one reply window at the address, in the main format: true
// when some valid frame came back.
bool AnswersOnce(const Envelope& broadcast, int address) {
    auto* channel = broadcast ? broadcast->lpcChannel : nullptr;
    if (channel == nullptr) return false;
    std::array<std::uint8_t, 64> reply{};
    return channel->AnswersOnce(static_cast<std::uint8_t>(address), B::Command::Identification_Version_Get, &reply);
}

void Scan(Context& ctx, const std::string& range, bool quick) {
    int from = 0, to = 240;
    ParseAddressRange(range, from, to);
    // The broadcast channel holds the port for the quick probes; the port
    // closes with the last device channel, so a probe that found a device
    // takes a new one.
    auto broadcast = OpenBroadcast(ctx, "scan");
    const bool progress = !ctx.Json() && StderrIsTerminal();
    if (!ctx.Json()) {
        // About 3 s for each silent address in a full scan.
        const int addresses = to - from + 1;
        const int seconds = 3 * addresses;
        const std::string took = seconds < 120 ? fmt::format("{} s", seconds) : fmt::format("{} min", (seconds + 59) / 60);
        std::fprintf(stderr, "scanning %s, addresses %d-%d: %s\n", ctx.options.port.c_str(), from, to,
                     quick ? "each asked once, main format only (a device whose reply is lost, and P9 devices, "
                             "are missed)"
                           : fmt::format("a silent address costs about 3 s, so up to about {} for {} address{} "
                                         "(main and P9 formats; --quick asks once)",
                                         took, addresses, addresses == 1 ? "" : "es")
                                 .c_str());
    }
    Json found = Json::array();
    std::vector<int> unread; // addresses that answered but not every identification read
    int stoppedAt = -1;
    for (int a = from; a <= to; ++a) {
        if (InterruptSignal() != 0) {
            stoppedAt = a;
            break;
        }
        if (progress) {
            std::fprintf(stderr, "\r\033[Kaddress %d (%d of %d), %zu found", a, a - from + 1, to - from + 1,
                         found.size());
            std::fflush(stderr);
        }
        if (quick && !AnswersOnce(broadcast, a)) continue;
        struct Renew {
            Context& ctx;
            Envelope& broadcast;
            ~Renew() {
                CommunicationList::Channel_Close(broadcast);
                try {
                    broadcast = CommunicationList::Channel_OpenBroadBand(ctx.options.port);
                } catch (const std::exception&) {
                    broadcast.reset(); // the next quick probe finds no port and asks nothing
                }
            }
        } renew{ctx, broadcast};
        Context probe;
        probe.options = ctx.options;
        probe.options.address = a;
        try {
            const Identity id = Identify(probe);
            const auto& d = id.base;
            Json j;
            j["port"] = ctx.options.port;
            j["address"] = a;
            j["family"] = static_cast<int>(d.Device_Get());
            j["family_name"] = std::string(DevicesFamily_Name(d.Device_Get()));
            j["serial"] = id.serial ? Json(id.serial->dwNumber) : Json(nullptr);
            const auto& failed = id.failed;
            if (!failed.empty()) {
                j["failed"] = failed;
                unread.push_back(a);
            }
            found.push_back(j);
            if (!ctx.Json()) {
                const std::string serial = id.serial ? fmt::format("serial {}", id.serial->dwNumber)
                                                     : std::string("serial not read");
                if (progress) std::fputs("\r\033[K", stderr);
                std::fputs(fmt::format("{:3}  {} ({}{})\n", a, DevicesFamily_Name(d.Device_Get()), serial,
                                       failed.empty() ? "" : ", identification incomplete")
                               .c_str(),
                           stdout);
                std::fflush(stdout);
            }
        } catch (const Interrupted&) {
            stoppedAt = a;
            break;
        } catch (const ToolError& e) {
            if (e.Code() != static_cast<int>(ExitStatus::noAnswer) ||
                std::string(e.what()).find(": open:") != std::string::npos)
                throw;
        }
    }
    if (progress) std::fputs("\r\033[K", stderr);
    if (broadcast) CommunicationList::Channel_Close(broadcast);
    if (ctx.Json()) ctx.Print(found, "");
    else if (found.empty()) std::fputs(stoppedAt < 0 ? "no device answered\n" : "no device answered so far\n", stdout);
    std::fflush(stdout);
    if (stoppedAt >= 0) {
        const int signal = InterruptSignal();
        throw ToolError(fmt::format("port {}: scan stopped by {} before address {}: addresses {}-{} not asked",
                                    ctx.options.port, SignalName(signal), stoppedAt, stoppedAt, to),
                        128 + signal, Json{{"port", ctx.options.port}, {"operation", "scan"}, {"stopped_at", stoppedAt}});
    }
    if (!unread.empty()) {
        std::string list;
        for (int a : unread) list += (list.empty() ? "" : ", ") + std::to_string(a);
        throw ToolError(fmt::format("port {}: scan: the identification of address {} could not be read whole "
                                    "(no valid reply to the serial number or configuration read)",
                                    ctx.options.port, list),
                        ExitStatus::noAnswer);
    }
}

} // namespace

void AddBaseCommands(CLI::App& app, Context& ctx) {
    // ports
    auto* ports = app.add_subcommand(
        "ports", "List the machine's serial ports, with the USB ids and texts, the by-id name and the driver");
    auto quiet_ = std::make_shared<bool>(false);
    ports->add_flag("-q,--quiet", *quiet_, "only the paths, one per line");
    ports->callback([&ctx, quiet_] {
        const auto found = Telvik::IO::CommunicationInterfaces::CommunicationList::DevicesDescriptions();
        Json json = Json::array();
        std::string text;
        for (const auto& p : found) {
            // The same objects with and without --quiet, the path under "port" as in `scan`.
            json.push_back(*quiet_ ? Json{{"port", p.path}} : PortJson(p));
            text += *quiet_ ? p.path + "\n" : PortText(p);
        }
        if (found.empty() && !*quiet_) text = "no serial ports found\n";
        ctx.Print(json, text);
    });

    // identify
    app.add_subcommand("identify", "Family, version, command sets, serial number and configuration")
        ->callback([&ctx] {
            const Identity id = Identify(ctx);
            ctx.Print(IdentifyJson(id), IdentifyText(id));
            CheckIdentification(ctx, "identify", id);
        });

    // clock
    auto* clock = app.add_subcommand("clock", "Read or set the device clock");
    clock->require_subcommand(1);
    clock->add_subcommand("get", "Read the device clock")->callback([&ctx] {
        if (const auto* m = ctx.Model(); m != nullptr && m->clockGet) {
            Json j;
            std::string text;
            m->clockGet(ctx, j, text);
            ctx.Print(j, text);
            return;
        }
        Info_DateTime t;
        ctx.Check("clock get", ctx.Base().Info_DateTime_Get(t));
        ctx.Print(ToJson(t), DateText(t) + "\n");
    });
    auto* clockSet = clock->add_subcommand("set", "Set the device clock");
    auto when_ = std::make_shared<std::string>();
    clockSet->add_option("TIME", *when_, "now, or an ISO 8601 local date and time: \"2026-12-24 18:35:58\"")
        ->required();
    clockSet->callback([&ctx, when_] {
        auto& when = *when_;
        Info_DateTime t = ParseDateTime(when, "TIME");
        if (const auto* m = ctx.Model(); m != nullptr && m->clockSet) {
            Json j;
            std::string text;
            m->clockSet(ctx, t, j, text);
            ctx.Print(j, text);
            return;
        }
        ctx.Check("clock set", ctx.Base().Info_DateTime_Set(t));
        ctx.Print(ToJson(t), "clock set to " + DateText(t) + "\n");
    });

    // address
    auto* address = app.add_subcommand("address", "Read or give a device's net address");
    address->require_subcommand(1);
    auto* addressGet = address->add_subcommand(
        "get", "Ask for a net address: the device with --serial N (over the broadcast address, whatever its "
               "address), or else the device at --address");
    auto getSerial_ = std::make_shared<std::uint32_t>(0);
    auto* getSerialOption = addressGet->add_option("--serial", *getSerial_, "serial number of the device to find");
    addressGet->callback([&ctx, getSerial_, getSerialOption] {
        B::Identification_NetAddress a;
        if (getSerialOption->count() == 0) {
            auto& d = ctx.Base();
            // The request names the device by its serial number: one that
            // was not read would ask for device 0.
            if (!d.IdentificationRead().serialNumber && d.Device_Get() != p9)
                ctx.Fail("address get", "the serial number could not be read (no valid reply from the device)",
                         ExitStatus::noAnswer);
            auto serial = d.DeviceSerialNumber();
            ctx.Check("address get", d.Identification_Address_Get(serial, a));
            Json j = ToJson(a);
            j["serial"] = serial.dwNumber;
            ctx.Print(j, fmt::format("{}\n", a.bAddress));
            return;
        }
        const auto serialNumber = *getSerial_;
        auto env = OpenBroadcast(ctx, "address get");
        DeviceDriverBase broadcast(env, false);
        B::Identification_SerialNumber serial(serialNumber);
        const auto r = broadcast.Identification_Address_Get(serial, a);
        CommunicationList::Channel_Close(env);
        if (r == B::read_data_fail)
            BroadcastFail(ctx, "address get", fmt::format("no device with serial number {} answered", serialNumber),
                          r);
        if (!B::KaErrors_Decoder::IsSuccess(r))
            BroadcastFail(ctx, "address get", fmt::format("serial number {}: {}", serialNumber, Context::ResultText(r)),
                          r);
        Json j = ToJson(a);
        j["serial"] = serialNumber;
        ctx.Print(j, fmt::format("{}\n", a.bAddress));
    });
    auto* addressSet = address->add_subcommand("set", "Give the device with a serial number a new address (broadcast)");
    auto serialNumber_ = std::make_shared<std::uint32_t>(0);
    auto newAddress_ = std::make_shared<int>(0);
    addressSet->add_option("--serial", *serialNumber_, "serial number of the device")->required();
    addressSet->add_option("NEW", *newAddress_, "the new address")->required()->check(CLI::Range(0, 240));
    addressSet->callback([&ctx, serialNumber_, newAddress_] {
        auto& serialNumber = *serialNumber_;
        auto& newAddress = *newAddress_;
        auto env = OpenBroadcast(ctx, "address set");
        DeviceDriverBase broadcast(env, false);
        B::Identification_SerialNumber serial(serialNumber);
        B::Identification_NetAddress a(static_cast<std::uint8_t>(newAddress));
        const auto r = broadcast.Identification_Address_Set(serial, a);
        CommunicationList::Channel_Close(env);
        if (r == B::write_data_fail)
            BroadcastFail(ctx, "address set",
                          fmt::format("no device with serial number {} confirmed the new address {} (no valid reply "
                                      "in either byte order)",
                                      serialNumber, newAddress),
                          r);
        if (!B::KaErrors_Decoder::IsSuccess(r))
            BroadcastFail(ctx, "address set",
                          fmt::format("serial number {} -> address {}: {}", serialNumber, newAddress,
                                      Context::ResultText(r)),
                          r);
        Json j = ResultJson(r);
        j["serial"] = serialNumber;
        j["address"] = newAddress;
        ctx.Print(j, fmt::format("device {} now answers at address {}\n", serialNumber, newAddress));
    });

    // process
    auto* process = app.add_subcommand("process", "Watch and control the running process");
    process->require_subcommand(1);
    process->add_subcommand("state", "The running process")->callback([&ctx] {
        B::Interoperability_ProcessState s;
        ctx.Check("process state", ctx.Base().Interoperability_ProcessState_Get(s));
        ctx.Print(ToJson(s), StateText(s));
    });
    auto* values = process->add_subcommand("values", "Measured and target values of the control loops");
    auto watch_ = std::make_shared<double>(0);
    auto* watchOption =
        values->add_option("--watch", *watch_,
                           "repeat every second for this many seconds, 0 until interrupted (Ctrl-C); with --json one "
                           "object per line")
            ->check(CLI::Range(0.0, 86400.0));
    values->callback([&ctx, watch_, watchOption] {
        const auto* model = ctx.Model();
        const auto reading = [&ctx, model](bool watching) {
            Json j;
            std::string text;
            if (model != nullptr && model->processValues) {
                model->processValues(ctx, j, text);
            } else {
                B::Interoperability_ProcesValues v;
                ctx.Check("process values", ctx.Base().Interoperability_ProcesValues_Get(v));
                j = ToJson(v);
                text = ValuesText(v);
            }
            if (watching) ctx.PrintLine(j, text);
            else ctx.Print(j, text);
        };
        if (watchOption->count() == 0) reading(false);
        else ctx.Watch(*watch_, [&reading] { reading(true); });
    });
    auto* run = process->add_subcommand("run", "Start program N");
    auto programNumber_ = std::make_shared<int>(0);
    run->add_option("N", *programNumber_, "program number")->required()->check(CLI::Range(0, 255));
    run->callback([&ctx, programNumber_] {
        auto& programNumber = *programNumber_;
        B::Interoperability_ProcessState s;
        s.command = B::process_run;
        s.bProcessNumber = static_cast<std::uint8_t>(programNumber);
        const auto r = ctx.Base().Interoperability_ProcessState_Set(s);
        ctx.Check("process run", r);
        ctx.Print(ResultJson(r), fmt::format("program {} started\n", programNumber));
    });
    process->add_subcommand("stop", "Stop the running process")->callback([&ctx] {
        B::Interoperability_ProcessState s;
        s.command = B::process_stop;
        const auto r = ctx.Base().Interoperability_ProcessState_Set(s);
        ctx.Check("process stop", r);
        ctx.Print(ResultJson(r), "process stopped\n");
    });

    // scan
    auto* scan = app.add_subcommand("scan", "Which addresses answer on the line (each device is shown as it is found)");
    auto range_ = std::make_shared<std::string>();
    auto quick_ = std::make_shared<bool>(false);
    scan->add_option("RANGE", *range_, "FROM-TO (default 0-240)");
    scan->add_flag("--quick", *quick_,
                   "ask each address once, in the main format only: about 0.3 s a silent address instead of 3 s, "
                   "but it misses a device whose one reply is lost or late, and every P9 device");
    scan->callback([&ctx, range_, quick_] { Scan(ctx, *range_, *quick_); });

    // call
    auto* call = app.add_subcommand("call", "Call any operation of the device's driver with JSON arguments");
    auto operation_ = std::make_shared<std::string>();
    auto arguments_ = std::make_shared<std::string>();
    call->add_option("OPERATION", *operation_, "operation name (`ctlr call list` lists them)")->required();
    call->add_option("JSON", *arguments_, "arguments: a JSON object keyed by parameter name, or - to read it from standard input");
    call->callback([&ctx, operation_, arguments_] {
        auto& operation = *operation_;
        auto& arguments = *arguments_;
        // Every copy of the arguments is wiped when the call is done, whatever
        // way it ends: they may hold a password. The process cannot be dumped
        // while they are held.
        std::optional<SecretHeld> undumpable;
        Json args = Json::object();
        const JsonCalls::OperationInfo* op = nullptr;
        struct WipeSecrets {
            std::string& text;
            Json& args;
            const JsonCalls::OperationInfo*& op;
            ~WipeSecrets() {
                using Telvik::IO::CommunicationInterfaces::WipeSecret;
                WipeSecret(text);
                if (op == nullptr) return;
                for (const auto& path : op->secrets) {
                    const auto pointer = Json::json_pointer("/" + std::regex_replace(path, std::regex("\\."), "/"));
                    if (args.contains(pointer) && args[pointer].is_string())
                        WipeSecret(args[pointer].get_ref<std::string&>());
                }
            }
        } wipe{arguments, args, op};
        const bool fromStdin = arguments == "-";
        if (fromStdin) {
            undumpable.emplace();
            // Room for the whole input up front: growing the text would leave
            // copies in the storage it gave up.
            arguments.clear();
            arguments.reserve(64 * 1024);
            int c = 0;
            while (arguments.size() < arguments.capacity() && (c = std::cin.get()) != EOF)
                arguments.push_back(static_cast<char>(c));
            if (arguments.size() == arguments.capacity() && std::cin.peek() != EOF)
                throw CLI::ValidationError("JSON", fmt::format("the arguments are longer than {} bytes", arguments.capacity()));
        }
        // The JSON is read before the port is opened: nothing is sent for
        // arguments that are no JSON object.
        if (!arguments.empty() && operation != "list") {
            try {
                args = JsonCalls::Parse(arguments);
            } catch (const JsonCalls::ArgumentError& e) {
                throw CLI::ValidationError("JSON", e.what());
            }
            if (!args.is_object()) throw CLI::ValidationError("JSON", "arguments must be a JSON object");
        }
        auto& driver = ctx.Driver();
        if (operation == "list") {
            Json names = Json::array();
            std::string text;
            for (const auto& info : JsonCalls::Operations(driver)) {
                Json entry;
                entry["name"] = info.name;
                entry["parameters"] = info.parameters;
                names.push_back(entry);
                std::string params;
                for (const auto& p : info.parameters) params += (params.empty() ? "" : ", ") + p;
                text += fmt::format("{}({})\n", info.name, params);
            }
            ctx.Print(names, text);
            return;
        }
        op = JsonCalls::FindOperation(driver, operation);
        if (op == nullptr) {
            // The library names the nearest operation (and sends nothing for an unknown one).
            std::string nearest;
            try {
                JsonCalls::Call(driver, operation, Json::object()); // raises: the operation is unknown
            } catch (const JsonCalls::UnknownOperation& e) {
                const std::string what = e.what();
                const auto at = what.find("(the nearest is ");
                if (at != std::string::npos) nearest = what.substr(at + 16, what.size() - at - 17);
            }
            ctx.Fail("call " + operation,
                     "no such operation for " + Context::FamilyText(ctx.Base().Device_Get()) +
                         (nearest.empty() ? std::string() : "; did you mean " + nearest + "?") + " (`ctlr call list`)",
                     ExitStatus::usage);
        }
        // A secret on the command line would stand in the process list and the
        // shell's history: it comes from standard input or the environment.
        for (const auto& path : op->secrets) {
            const auto pointer = Json::json_pointer("/" + std::regex_replace(path, std::regex("\\."), "/"));
            if (args.contains(pointer)) {
                if (!fromStdin)
                    throw CLI::ValidationError("JSON", path + ": a password is never taken from the command line; "
                                                              "give the JSON on standard input (JSON argument -) "
                                                              "or set CTLR_PASSWORD");
            } else if (const std::string* env = EnvironmentPassword()) {
                if (!undumpable) undumpable.emplace();
                args[pointer] = *env;
            }
        }
        // A write sends what the JSON left out as zero, and says so; a _Set
        // takes what its record leaves out from a read of the record first.
        const auto note = [&ctx, &operation](const char* key, const char* words, const std::vector<std::string>& paths) {
            if (ctx.Json()) {
                Json n = Json::object();
                n["operation"] = operation;
                n[key] = paths;
                std::fputs((n.dump() + "\n").c_str(), stderr);
            } else {
                std::string list;
                for (const auto& path : paths) list += (list.empty() ? "" : ", ") + path;
                std::fputs(fmt::format("ctlr: {}: {}: {}: {}\n", ctx.Where(), operation, words, list).c_str(), stderr);
            }
        };
        JsonCalls::CallOptions options;
        options.readBeforeWrite = true;
        options.leftOut = [&note](const std::vector<std::string>& paths) {
            note("sent_as_zero", "left out of the JSON, so sent as zero (or as the record's default)", paths);
        };
        options.takenFromRead = [&note](const std::vector<std::string>& paths) {
            note("taken_from_read", "left out of the JSON, so written as the device's record read just before", paths);
        };
        Json out;
        const auto lost = [&ctx, &operation](const std::string& name, ExitStatus status, const std::string& what) {
            std::puts(Json{{"exception", name}}.dump(2).c_str());
            std::fflush(stdout);
            throw ToolError(fmt::format("{}: {}: {} ({})", ctx.Where(), operation, what, name), status,
                            Json{{"port", ctx.options.port},
                                 {"address", ctx.options.address},
                                 {"operation", operation},
                                 {"exception", name}});
        };
        try {
            out = JsonCalls::Call(driver, operation, args, options);
        } catch (const JsonCalls::ArgumentError& e) {
            throw CLI::ValidationError("JSON", e.what());
        } catch (const JsonCalls::ReadFirstFailed& e) {
            ctx.Fail(operation, e.what(), Context::StatusOf(e.Result()));
        } catch (const B::Exception_DeviceNotRespond&) {
            lost("Exception_DeviceNotRespond", ExitStatus::noAnswer, "the device stopped answering");
        } catch (const B::Exception_FeatureIsNotManned&) {
            lost("Exception_FeatureIsNotManned", ExitStatus::failed, "the device has no such feature");
        } catch (const B::KaException&) {
            lost("KaException", ExitStatus::failed, "the operation failed");
        }
        std::puts(JsonCalls::Annotated(out).dump(2).c_str());
        std::fflush(stdout);
        // The JSON stands as printed; the status says whether the device did it.
        const auto result = static_cast<B::KaErrors>(out.value("result", 0));
        ctx.RaiseIfFailed(operation, result);
    });
}

} // namespace ctlr
