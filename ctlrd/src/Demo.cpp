/*
 * Builds a simulated line from a fixed table of members and describes that same line as a service
 * configuration. The table's order is the shared rule: the constructor, Config and Power each
 * derive a member's address from its position, counting from 1, so they must keep walking it the
 * same way. The constructor only assembles the line; Start sets it going and the destructor stops
 * it.
 */
#include "Demo.h"

#include <array>
#include <sstream>
#include <stdexcept>

#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace ctlrd {
namespace {

struct Member {
    const char* name;  // the device's name and its model
    const char* model; // the simulated model
};
// The equithermal P9 stands for the P9s: it keeps a clock and a process state.
constexpr std::array kMembers{Member{"k40", "k40"}, Member{"k12x", "k12x"}, Member{"k12", "k12"}, Member{"p9", "p9j"},
                              Member{"p9gk", "p9gk"}};

// Reads comma-separated NAME=VALUE items and skips empty ones; a repeated name overwrites the
// earlier value. For example, "drop=0.1,reconnect=250" sets the drop rule and a reconnect delay of
// 250 ms.
ctlrsim::Faults ParseFaults(const std::string& text) {
    ctlrsim::Faults f;
    f.pace = true; // bytes move at the line's speed, as on a real line
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string::npos) throw std::invalid_argument("fault " + item + ": expected NAME=RATE");
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name == "reconnect") f.reconnectAfter = std::chrono::milliseconds(std::stoi(value));
        else if (name == "late") f.late = ctlrsim::FaultRule::Parse(value);
        else if (name == "drop") f.drop = ctlrsim::FaultRule::Parse(value);
        else if (name == "noise") f.noise = ctlrsim::FaultRule::Parse(value);
        else if (name == "corrupt") f.corruptChecksum = ctlrsim::FaultRule::Parse(value);
        else if (name == "truncate") f.truncate = ctlrsim::FaultRule::Parse(value);
        else if (name == "hangup") f.hangUp = ctlrsim::FaultRule::Parse(value);
        else throw std::invalid_argument("fault " + name + ": not known");
    }
    // Runs after the loop, so the order of the items does not matter: "hangup=every:500" alone
    // gets a delay of 300 ms.
    if (f.hangUp.Enabled() && !f.reconnectAfter) f.reconnectAfter = std::chrono::milliseconds(300);
    return f;
}

} // namespace

DemoLine::DemoLine(const std::string& link, const std::string& faults) {
    ctlrsim::LineOptions options;
    options.linkPath = link;
    options.faults = ParseFaults(faults);
    line_ = std::make_unique<ctlrsim::Line>(options);
    std::uint8_t address = 1;
    for (const auto& m : kMembers) {
        const std::string name = m.name;
        line_->Add(ctlrsim::MakeDevice(m.model, address, name == "k12x" ? ctlrsim::ByteOrder::Big : ctlrsim::ByteOrder::Little,
                                       1000u + address));
        ++address;
    }
}

DemoLine::~DemoLine() { Stop(); }

config::Config DemoLine::Config() const {
    config::Config c;
    c.file = "(demo)";
    c.lines.push_back({"demo", line_->LinkPath(), 0});
    int address = 1;
    for (const auto& m : kMembers) {
        config::Device d;
        d.name = m.name;
        d.line = "demo";
        d.address = address++;
        // The name goes in here, not the simulated model: the simulated p9j is configured as p9,
        // which LineWorker accepts for any found model starting with p9.
        d.model = m.name;
        d.poll.values = std::chrono::milliseconds(1000);
        d.mqttCalls = {"Identification_Version_Get", "Interoperability_ProcessState_Get"};
        c.devices.push_back(std::move(d));
    }
    return c;
}

void DemoLine::Start() { line_->Start(); }

void DemoLine::Stop() {
    if (line_) line_->Stop();
}

bool DemoLine::Power(const std::string& device, bool on) {
    for (std::size_t i = 0; i < kMembers.size(); ++i)
        if (device == kMembers[i].name) {
            // Turns the position back into the address: p9 at index 3 is address 4.
            auto* d = line_->Find(static_cast<std::uint8_t>(i + 1));
            if (!d) return false;
            d->SetPowered(on);
            return true;
        }
    return false;
}

} // namespace ctlrd
