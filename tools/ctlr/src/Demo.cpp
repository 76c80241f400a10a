// `ctlr demo`: a simulated controller on a pseudo-terminal inside the process,
// and a walk through what the tool does with it.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Commands.h"
#include "Context.h"
#include "base/BaseJson.h"
#include "ctlrsim/Device.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace B = Corvane::Controlers::Base;

namespace {

void Step(const std::string& title) {
    std::printf("\n== %s\n", title.c_str());
    std::fflush(stdout);
}

// The first model of the tool's list that the simulator has, or the generic
// controller.
std::unique_ptr<ctlrsim::Device> DemoDevice(std::uint8_t address) {
    for (const auto& model : Models::All())
        for (const auto& simulated : ctlrsim::Models())
            if (simulated.name == model.name) return ctlrsim::MakeDevice(model.name, address);
    return ctlrsim::MakeDevice("base", address);
}

void RunDemo(Context& ctx, double seconds) {
    ctlrsim::LineOptions options;
    options.faults.pace = true; // bytes move at the line's speed, as on a real line
    ctlrsim::Line line(options);
    line.Add(DemoDevice(1));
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

    Step("clock");
    Telvik::Clock::Info_DateTime t;
    ctx.Check("clock get", d.Info_DateTime_Get(t));
    std::printf("device clock     %s\n", t.ToString().c_str());
    t = LocalNow();
    ctx.Check("clock set", d.Info_DateTime_Set(t));
    ctx.Check("clock get", d.Info_DateTime_Get(t));
    std::printf("set to host time %s\n", t.ToString().c_str());

    Step("process: run program 1 and watch the values");
    B::Interoperability_ProcessState run;
    run.command = B::process_run;
    run.bProcessNumber = 1;
    ctx.Check("process run", d.Interoperability_ProcessState_Set(run));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        B::Interoperability_ProcesValues v;
        ctx.Check("process values", d.Interoperability_ProcesValues_Get(v));
        std::printf("measured %-16s target %s\n", v.MeasuredValues_ToString().value_or("-").c_str(),
                    v.TargetValues_ToString().value_or("-").c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    B::Interoperability_ProcessState state;
    ctx.Check("process state", d.Interoperability_ProcessState_Get(state));
    std::printf("program %u, stage %u, running for %s\n", state.bProcessNumber, state.bProcessEtap,
                Telvik::Clock::ClockConvertors::ConvertSecondsToElapsedTimeHMS(state.dwTotalTime).c_str());
    B::Interoperability_ProcessState stop;
    stop.command = B::process_stop;
    ctx.Check("process stop", d.Interoperability_ProcessState_Set(stop));
    std::printf("stopped\n");

    if (const auto* model = ctx.Model(); model && model->demo) model->demo(ctx);

    ctx.Close();
    line.Stop();
    std::printf("\nDone. `ctlr-sim` serves the same controller for your own host application.\n");
}

} // namespace

void AddDemoCommand(CLI::App& app, Context& ctx) {
    auto* demo = app.add_subcommand("demo", "Walk through a simulated controller on a pseudo-terminal");
    auto seconds = std::make_shared<double>(4.0);
    demo->add_option("--seconds", *seconds, "how long to watch the process values")
        ->check(CLI::Range(0.0, 600.0));
    demo->callback([&ctx, seconds] { RunDemo(ctx, *seconds); });
}

} // namespace ctlr
