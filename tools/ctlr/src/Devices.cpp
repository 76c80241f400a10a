/*
 * Asks each device named in the configuration file for a short reply and lists, as a table or as
 * JSON, whether it answers and as which model. ListDevices turns the file's entries into Probe
 * records, groups pointers to them by port and runs ProbeLine on one thread per port; each record
 * is written by a single thread, and all threads are joined before the results are read. An entry
 * that already has a problem is listed but not asked. The list is printed first, and only then
 * does a silent or mismatched device end the run with an error. A build without CTLR_HAVE_CONFIG
 * refuses the command.
 */
#include "Devices.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Context.h"
#include "Json.h"
#include "driverbase/CommandCodes.h"
#include "driverbase/DeviceDriverBase.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/CommunicationList.h"

#if defined(CTLR_HAVE_CONFIG)
#include "ctlrconfig/Config.h"
#endif

namespace ctlr {

namespace {

using namespace Corvane::Controlers;
using Telvik::IO::CommunicationInterfaces::CommunicationList;
using Telvik::IO::CommunicationInterfaces::Envelope;
using Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice;

#if defined(CTLR_HAVE_CONFIG)

// One device of the file and what its probe found.
struct Probe {
    std::string name, line, port;
    int address = 0;
    std::optional<std::string> expected; // the file's model
    // Set once identification yields a family other than none; a reply to the short probe alone is
    // not enough.
    bool answers = false;
    std::string model;                    // identified, when it answers
    std::optional<std::uint32_t> serial;  // read, when it answers
    // Can be set while answers is true, for instance when another model was found. Set before
    // probing, it keeps the entry off every thread.
    std::string problem;                  // why it was not asked, or what was wrong
};

std::string Lower(std::string text) {
    // tolower is undefined for negative values, and char may be signed, hence the unsigned char
    // parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One version request in the main format and one reply window, no retry.
bool AnswersMain(const Envelope& envelope, int address) {
    auto* channel = envelope ? envelope->lpcChannel : nullptr;
    if (channel == nullptr) return false;
    // Only whether a reply came matters here; its bytes are dropped.
    std::array<std::uint8_t, 64> reply{};
    return channel->AnswersOnce(static_cast<std::uint8_t>(address), Base::Command::Identification_Version_Get,
                                &reply);
}

// The version request in the P9 format (the only one a P9 answers).
bool AnswersP9(const Envelope& envelope) {
    auto* channel = envelope ? envelope->lpcChannel : nullptr;
    if (channel == nullptr) return false;
    Base::Wire::SIdentification_DeviceVersion_P9 reply;
    return channel->SendAndReceive_Data_P9(Base::Command::Identification_Version_Get, &reply);
}

// The devices of one line, one after the other (a line carries one exchange
// at a time): the cheapest probe first, the identification only of a
// device that answered it.
void ProbeLine(std::vector<Probe*> devices) {
    for (auto* p : devices) {
        Envelope envelope;
        try {
            envelope = CommunicationList::Channel_Open(p->port, static_cast<std::uint8_t>(p->address));
        } catch (const ExceptionCommunication_UnusableDevice& e) {
            // The same port fails the same way for every device of the line.
            for (auto* q : devices)
                if (q->problem.empty() && !q->answers) q->problem = "port: " + OpenFailureText(e);
            // Devices that already answered or have a problem of their own keep it; the others now
            // carry the port's failure.
            return;
        } catch (const std::exception& e) {
            p->problem = e.what();
            continue;
        }
        // A known model is asked in its own format only: "P9" gets the P9 request, "k40" the main
        // one, and an entry without a model gets main, then P9. So a P9 sitting where the file
        // says k40 shows as silent, not as a mismatch.
        const bool p9First = p->expected && Lower(*p->expected) == "p9";
        bool answered = p9First ? AnswersP9(envelope) : AnswersMain(envelope, p->address);
        if (!answered && !p->expected) answered = AnswersP9(envelope);
        if (answered) {
            try {
                DeviceDriverBase base(envelope, true);
                const auto family = base.Device_Get();
                if (family != none) {
                    // Set before the serial number is read, so that a failure in that read still
                    // lists the device as answering, with the failure as its problem.
                    p->answers = true;
                    const auto* model = Models::Find(family);
                    p->model = model != nullptr ? model->name : Lower(std::string(DevicesFamily_Name(family)));
                    if (family == p9) {
                        // The P9's serial number comes through its own driver, in its format.
                        if (auto driver = DeviceDriver_Make(base)) {
                            Base::Identification_SerialNumber s;
                            // Any other result leaves the serial unset, shown as "not read", and
                            // is not a problem in itself.
                            if (driver->Identification_SerialNumber_Get(s) == Base::no_errors) p->serial = s.dwNumber;
                        }
                    } else if (base.IdentificationRead().serialNumber) {
                        p->serial = base.DeviceSerialNumber().dwNumber;
                    }
                    // Case is ignored: "K40" in the file matches "k40".
                    if (p->expected && Lower(*p->expected) != Lower(p->model))
                        p->problem = fmt::format("expected a {}, found a {}", *p->expected, p->model);
                }
            } catch (const std::exception& e) {
                p->problem = fmt::format("stopped answering ({})", e.what());
            }
        }
        // Reached with or without an answer, as the catch above lets the loop go on; the channel
        // is closed before the next device's is opened.
        CommunicationList::Channel_Close(envelope);
    }
}

Json ProbeJson(const Probe& p) {
    Json j;
    j["name"] = p.name;
    j["line"] = p.line;
    j["port"] = p.port;
    j["address"] = p.address;
    // Every key is present in each object; an unknown value is null rather than left out.
    j["expected_model"] = p.expected ? Json(*p.expected) : Json(nullptr);
    j["answers"] = p.answers;
    j["model"] = p.answers ? Json(p.model) : Json(nullptr);
    j["serial"] = p.serial ? Json(*p.serial) : Json(nullptr);
    j["problem"] = p.problem.empty() ? Json(nullptr) : Json(p.problem);
    return j;
}

std::string ProbesText(const std::vector<Probe>& probes) {
    // Start at the width of the headings, four letters each; a nine-letter device name widens its
    // column to 9.
    std::size_t name = 4, line = 4, port = 4;
    for (const auto& p : probes) {
        name = std::max(name, p.name.size());
        line = std::max(line, p.line.size());
        port = std::max(port, p.port.size());
    }
    std::string t = fmt::format("{:<{}}  {:<{}}  {:<{}}  {:>7}  {:<8}  {}\n", "name", name, "line", line, "port", port,
                                "address", "expected", "answers");
    for (const auto& p : probes) {
        std::string state;
        if (p.answers)
            state = fmt::format("yes: {}, serial {}", p.model, p.serial ? std::to_string(*p.serial) : "not read");
        else
            state = "no";
        // Gives, for example, "yes: k40, serial 1234 (expected a k12, found a k40)".
        if (!p.problem.empty()) state += " (" + p.problem + ")";
        t += fmt::format("{:<{}}  {:<{}}  {:<{}}  {:>7}  {:<8}  {}\n", p.name, name, p.line, line, p.port, port,
                         p.address, p.expected.value_or("-"), state);
    }
    return t;
}

#endif

void ListDevices(Context& ctx) {
#if defined(CTLR_HAVE_CONFIG)
    const auto path = ctlrd::config::DefaultPath(ctx.options.config);
    if (path.empty())
        throw ToolError("devices: no configuration file (--config FILE, CTLR_CONFIG, ~/.config/ctlr/ctlr.toml or "
                        "/etc/ctlrd/ctlrd.toml)",
                        ExitStatus::usage);
    ctlrd::config::Config config;
    try {
        config = ctlrd::config::Load(path);
    } catch (const ctlrd::config::ConfigError& e) {
        throw ToolError(e.what(), ExitStatus::usage);
    }
    std::vector<Probe> probes;
    for (const auto& d : config.devices) {
        Probe p;
        p.name = d.name;
        p.line = d.line;
        p.address = d.address;
        p.expected = d.model;
        if (const auto* line = ctlrd::config::FindLine(config, d.line)) p.port = line->port;
        else p.problem = "the file names no such line";
        probes.push_back(std::move(p));
    }
    // Each port on a thread of its own: a silent line holds up only itself.
    std::map<std::string, std::vector<Probe*>> byPort;
    // Pointers are taken only now that probes is complete, since a later push_back could move the
    // records. The key is the port, so two lines of the file with the same port share a thread.
    for (auto& p : probes)
        if (p.problem.empty()) byPort[p.port].push_back(&p);
    {
        // The jthreads join at the end of this block, so everything after it sees finished
        // records.
        std::vector<std::jthread> lines;
        for (auto& [port, devices] : byPort) lines.emplace_back(ProbeLine, devices);
    }
    // A signal that came during the probing ends the run here, before anything is printed.
    StopIfInterrupted();
    Json list = Json::array();
    for (const auto& p : probes) list.push_back(ProbeJson(p));
    ctx.Print(list, probes.empty() ? path + " names no device\n" : ProbesText(probes));
    // True for an empty list, so a file without devices is a success.
    const bool allAnswer =
        std::all_of(probes.begin(), probes.end(), [](const Probe& p) { return p.answers && p.problem.empty(); });
    if (!allAnswer)
        throw ToolError("devices: not every device of " + path + " answers as the file has it",
                        ExitStatus::noAnswer);
#else
    (void)ctx;
    // The command is still registered in such a build, and fails with exit status 2 when used.
    throw ToolError("devices: this build of ctlr reads no configuration file", ExitStatus::usage);
#endif
}

} // namespace

// The callback holds ctx by reference, so ctx must outlive the parsing of the command line.
void AddDevicesCommand(CLI::App& app, Context& ctx) {
    app.add_subcommand("devices", "The devices of the configuration file (--config), and whether each answers: "
                                  "one short request each, the lines at the same time")
        ->callback([&ctx] { ListDevices(ctx); });
}

} // namespace ctlr
