// `ctlr demo`: a simulated controller on a pseudo-terminal inside the process,
// and a walk through what the tool does with whichever model answers; with
// `--line mixed`, a line of every model at once.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "Commands.h"
#include "Context.h"
#include "Dates.h"
#include "Json.h"
#include "ctlrsim/Device.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"
#include "portlink/Clock.h"
#if __has_include("driverp9/DeviceDriverP9.h")
#include "driverp9/DeviceDriverP9.h"
#define CTLR_DEMO_P9_WEEK 1
#endif

namespace ctlr {

namespace B = Corvane::Controlers::Base;

namespace {

void Step(const std::string& title) {
    std::printf("\n== %s\n", title.c_str());
    std::fflush(stdout);
}

// The model asked for, or the first model of the tool's list that the
// simulator has, or the generic controller.
std::unique_ptr<ctlrsim::Device> DemoDevice(const std::string& asked, std::uint8_t address) {
    if (!asked.empty()) return ctlrsim::MakeDevice(asked, address); // checked by the option
    for (const auto& model : Models::All())
        for (const auto& simulated : ctlrsim::Models())
            if (simulated.name == model.name) return ctlrsim::MakeDevice(model.name, address);
    return ctlrsim::MakeDevice("base", address);
}

// One reading of the process values, the model's own way where it has one.
std::string ProcessValuesLine(Context& ctx) {
    if (const auto* model = ctx.Model(); model && model->processValues) {
        Json j;
        std::string text;
        model->processValues(ctx, j, text);
        return text;
    }
    B::Interoperability_ProcesValues v;
    ctx.Check("process values", ctx.Base().Interoperability_ProcesValues_Get(v));
    return fmt::format("measured {:<16} target {}\n", v.MeasuredValues_ToString().value_or("-"),
                       v.TargetValues_ToString().value_or("-"));
}

// The model's long transfer, when it has one in this build: a whole program,
// the week program of an equithermal P9, or a P9GK's calendar table.
// Returns what was moved.
std::string LongTransfer(Context& ctx) {
    const auto family = ctx.Base().Device_Get();
#ifdef CTLR_DEMO_P9_WEEK
    if (family == Corvane::Controlers::p9) {
        auto& d = ctx.DriverAs<Corvane::Controlers::DeviceDriverP9>(Corvane::Controlers::p9, "week program");
        if (!d.IsEquiterm()) return {};
        // The seven days and the chains of switching records of each.
        Corvane::Controlers::P9::equiterm::Equiterm_TempCorrection week;
        ctx.Check("week program", d.Equiterm_TempCorrection_Get(week));
        return "week program read (seven days)";
    }
#endif
    // A whole program, on the models whose catalogue has it: its number is
    // the operation's first parameter.
    if (const auto* op = JsonCalls::FindOperation(ctx.Driver(), "ProgramOne_Get")) {
        Json args;
        args[op->parameters.front()] = 1;
        const Json out = JsonCalls::Call(ctx.Driver(), "ProgramOne_Get", args);
        if (out.contains("result")) ctx.Check("program 1", static_cast<B::KaErrors>(out["result"].get<int>()));
        return "program 1 read whole";
    }
    // The P9GK's calendar table, where its family derivation gives it one.
    if (family == Corvane::Controlers::p9gk) {
        if (JsonCalls::FindOperation(ctx.Driver(), "CalendarTable_Get") == nullptr) return {};
        const Json out = JsonCalls::Call(ctx.Driver(), "CalendarTable_Get", Json::object());
        if (!out.contains("result") || out["result"].get<int>() != 0) return {};
        return "calendar table read whole";
    }
    return {};
}

// A line of every model the simulator and the tool both have, each at its
// own address: scan, identify each, a process value from each and one long
// transfer from each model that has one.
void RunMixedDemo(Context& ctx) {
    ctlrsim::LineOptions options;
    options.faults.pace = true;
    ctlrsim::Line line(options);
    struct Member {
        std::string model;
        std::uint8_t address;
    };
    std::vector<Member> members;
    // The equithermal P9 stands for the P9s: it has the week program.
    const std::vector<std::string> wanted{"k40", "k12x", "k12", "p9j", "p9gk"};
    for (const auto& name : wanted)
        for (const auto& simulated : ctlrsim::Models())
            if (simulated.name == name) {
                const auto address = static_cast<std::uint8_t>(members.size() + 1);
                line.Add(ctlrsim::MakeDevice(name, address, name == "k12x" ? ctlrsim::ByteOrder::Big
                                                                          : ctlrsim::ByteOrder::Little));
                members.push_back({name, address});
            }
    line.Start();
    std::printf("A simulated line on %s: %zu controllers at addresses 1 to %zu, main frames at 19200 baud and "
                "P9 frames at 9600 between them.\n",
                line.SlavePath().c_str(), members.size(), members.size());

    Step("scan");
    for (const auto& m : members) {
        Context probe;
        probe.options = ctx.options;
        probe.options.port = line.SlavePath();
        probe.options.address = m.address;
        auto& d = probe.Base();
        std::printf("%3u  %s (%s), version %u.%u\n", m.address, std::string(DevicesFamily_Name(d.Device_Get())).c_str(),
                    m.model.c_str(), d.DeviceVersion().bVersionMajor, d.DeviceVersion().wVersionMinor);
    }
    std::fflush(stdout);

    for (const auto& m : members) {
        Context one;
        one.options = ctx.options;
        one.options.port = line.SlavePath();
        one.options.address = m.address;
        Step(fmt::format("address {}: {}", m.address, Context::FamilyText(one.Base().Device_Get())));
        std::fputs(ProcessValuesLine(one).c_str(), stdout);
        const std::string moved = LongTransfer(one);
        if (!moved.empty()) std::printf("%s\n", moved.c_str());
        std::fflush(stdout);
    }
    const auto counters = line.Counters();
    line.Stop();
    std::printf("\nDone: %llu requests on one line, %llu of them at the wrong rate. `ctlr-sim --device k40:1 "
                "--device k12x:2:be --device k12:3 --device p9j:4 --device p9gk:5` serves the same line.\n",
                static_cast<unsigned long long>(counters.requests),
                static_cast<unsigned long long>(counters.wrongRate));
}

void RunDemo(Context& ctx, const std::string& asked, double seconds) {
    ctlrsim::LineOptions options;
    options.faults.pace = true; // bytes move at the line's speed, as on a real line
    ctlrsim::Line line(options);
    line.Add(DemoDevice(asked, 1));
    line.Start();
    ctx.options.port = line.SlavePath();
    ctx.options.address = 1;
    std::printf("A simulated controller answers on %s at address 1.\n", ctx.options.port.c_str());

    Step("identify");
    auto& d = ctx.Base();
    std::printf("%s", fmt::format("{} answered: version {}.{}, serial number {}\n",
                                  Context::FamilyText(d.Device_Get()), d.DeviceVersion().bVersionMajor,
                                  d.DeviceVersion().wVersionMinor, d.DeviceSerialNumber().dwNumber)
                          .c_str());
    // The P9 speaks only its own frame format: the common clock and process
    // commands are not its; its own hooks stand in where it has them.
    const bool p9 = d.Device_Get() == Corvane::Controlers::p9;
    const auto* model = ctx.Model();

    Step("clock");
    if (model && model->clockGet) {
        Json j;
        std::string text;
        model->clockGet(ctx, j, text);
        std::fputs(text.c_str(), stdout);
    } else if (!p9) {
        Telvik::Clock::Info_DateTime t;
        ctx.Check("clock get", d.Info_DateTime_Get(t));
        std::printf("device clock     %s\n", DateText(t).c_str());
        t = LocalNow();
        ctx.Check("clock set", d.Info_DateTime_Set(t));
        ctx.Check("clock get", d.Info_DateTime_Get(t));
        std::printf("set to host time %s\n", DateText(t).c_str());
    } else {
        std::printf("this P9 keeps no clock\n");
    }

    bool running = false;
    if (!p9) {
        Step("process: run program 1 and watch the values");
        B::Interoperability_ProcessState run;
        run.command = B::process_run;
        run.bProcessNumber = 1;
        const auto result = d.Interoperability_ProcessState_Set(run);
        running = B::KaErrors_Decoder::IsSuccess(result);
        // A model without stored programs refuses; its values are still there.
        if (!running) std::printf("no program 1 to run: %s\n", std::string(B::KaErrors_Name(result)).c_str());
    } else {
        Step("process values");
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::fputs(ProcessValuesLine(ctx).c_str(), stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (running) {
        B::Interoperability_ProcessState state;
        ctx.Check("process state", d.Interoperability_ProcessState_Get(state));
        std::printf("program %u, stage %u, running for %s\n", state.bProcessNumber, state.bProcessEtap,
                    Telvik::Clock::ClockConvertors::ConvertSecondsToElapsedTimeHMS(state.dwTotalTime).c_str());
        B::Interoperability_ProcessState stop;
        stop.command = B::process_stop;
        ctx.Check("process stop", d.Interoperability_ProcessState_Set(stop));
        std::printf("stopped\n");
    }

    if (const std::string moved = LongTransfer(ctx); !moved.empty()) {
        Step("long transfer");
        std::printf("%s\n", moved.c_str());
    }
    if (model && model->demo) model->demo(ctx);

    ctx.Close();
    line.Stop();
    std::printf("\nDone. `ctlr-sim` serves the same controller for your own host application.\n");
}

} // namespace

void AddDemoCommand(CLI::App& app, Context& ctx) {
    auto* demo = app.add_subcommand("demo", "Walk through a simulated controller on a pseudo-terminal");
    auto seconds = std::make_shared<double>(4.0);
    auto model = std::make_shared<std::string>();
    auto lineKind = std::make_shared<std::string>("single");
    demo->add_option("--seconds", *seconds, "how long to watch the process values")
        ->check(CLI::Range(0.0, 600.0));
    std::vector<std::string> names;
    for (const auto& m : ctlrsim::Models()) names.push_back(m.name);
    demo->add_option("--model", *model, "the simulated controller (default: the first model the tool has)")
        ->check(CLI::IsMember(names));
    demo->add_option("--line", *lineKind, "single: one controller; mixed: a line of every model")
        ->check(CLI::IsMember({"single", "mixed"}));
    demo->callback([&ctx, seconds, model, lineKind] {
        if (*lineKind == "mixed") RunMixedDemo(ctx);
        else RunDemo(ctx, *model, *seconds);
    });
}

} // namespace ctlr
