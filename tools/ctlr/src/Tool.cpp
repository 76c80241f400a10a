#include "Tool.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <exception>

#include "Commands.h"
#include "Context.h"
#include "portlink/CommunicationList.h"
#include "portlink/Trace.h"

namespace ctlr {

int RunTool(int argc, char** argv) {
    Context ctx;
    CLI::App app{"Identify, configure and watch programmable controllers on a serial line", "ctlr"};
    app.require_subcommand(1);
    app.add_option("--port", ctx.options.port, "serial device, e.g. /dev/ttyUSB0, or a serial device server: tcp://HOST:PORT, rfc2217://HOST:PORT")->envname("CTLR_PORT");
    app.add_option("--address", ctx.options.address, "device address on the line (default 1)")
        ->check(CLI::Range(0, 255));
    app.add_flag("--json", ctx.options.json, "print JSON");
    app.add_flag("--trace", ctx.options.trace, "show every frame on stderr (passwords masked)");
    app.parse_complete_callback([&ctx] {
        if (ctx.options.trace) InstallTrace();
        InstallProgressBar(!ctx.options.json);
    });

    AddBaseCommands(app, ctx);
    AddDemoCommand(app, ctx);
    for (const auto& model : Models::All())
        if (model.addCommands) model.addCommands(app, ctx);

    int status = 0;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        status = app.exit(e);
        if (status == 0) return 0; // --help
    } catch (const ToolError& e) {
        std::fprintf(stderr, "ctlr: %s\n", e.what());
        status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ctlr: %s: %s\n", ctx.Where().c_str(), e.what());
        status = 1;
    }
    ctx.Close();
    Telvik::IO::CommunicationInterfaces::Trace::Clear();
    Telvik::IO::CommunicationInterfaces::CommunicationList::Clear();
    return status;
}

} // namespace ctlr
