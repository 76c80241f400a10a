// The K40's access levels in the tool: their operations for `ctlr call`,
// `ctlr login LEVEL` (the password from the terminal without echo, or from
// CTLR_PASSWORD, never from the command line), `ctlr logout`, and the demo
// steps on a K40 (log in, show the settings, log out).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "../AccessLevels.h"
#include "../Context.h"
#include "../Features.h"
#include "../ModelTools.h"
#include "../Platform.h"
#include "../Json.h"
#include "driverk40/K40Catalog.h"
#include "K40Hooks.h"
#include "K40Show.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/Trace.h"
#if defined(CTLR_WITH_SIM)
#include "K40Device.h"
#endif

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK40;
using Corvane::Controlers::k40;
namespace B = Corvane::Controlers::Base;
namespace K = Corvane::Controlers::K40;

// The password of a login at `level`, read in place; the caller wipes it.
void ReadPassword(const Context& ctx, int level, std::string& password) {
    ctlr::ReadPassword(ctx, "login", fmt::format("Password for level {}: ", K40LevelText(level)), password);
}

B::KaErrors Login(Context& ctx, DeviceDriverK40& d, int level, const std::string& password,
                  K::AccessLevel_LogResult& result) {
    if (password.size() > K::AccessLevelOne_Password::PasswordLength_Max && !ctx.Json())
        std::fprintf(stderr, "note: the device takes the first %zu characters of the password\n",
                     K::AccessLevelOne_Password::PasswordLength_Max);
    K::AccessLevelOne_Password p{static_cast<B::EAccessLevels>(level), password};
    const auto r = d.AccessLevel_Login(p, result);
    Telvik::IO::CommunicationInterfaces::WipeSecret(p.szPassword);
    CheckLogin(ctx, r, result.level);
    return r;
}

// A password read for one login: the process cannot be dumped while it is
// held, and every copy is wiped when it goes, error or not.
struct HeldPassword {
    SecretHeld undumpable;
    std::string text;
    ~HeldPassword() { Telvik::IO::CommunicationInterfaces::WipeSecret(text); }
};

} // namespace

std::string K40LevelText(int level) {
    return LevelText(level);
}


void AddK40AccessCommands(CLI::App& app, Context& context) {
    auto& login = FeatureCommand(
        app, context, "login",
        "Log in at a level; the password is read from the terminal (no echo) or CTLR_PASSWORD");
    SharedOption(login, "LEVEL", "1..5 or staff, programs, technology, service, producer")->required();
    OnFeature(login, context, k40, [&context, &login] {
        const int wanted = ParseLevel(login.get_option("LEVEL")->as<std::string>());
        auto& d = context.DriverAs<DeviceDriverK40>(k40, "login");
        K::AccessLevel_LogResult result;
        B::KaErrors r;
        {
            HeldPassword password;
            ReadPassword(context, wanted, password.text);
            r = Login(context, d, wanted, password.text, result);
        }
        Json j = ResultJson(r);
        j["lpsLogResult"] = ToJson(result);
        context.Print(j, "logged in at level " + K40LevelText(result.level) + "\n");
    });

    OnFeature(FeatureCommand(app, context, "logout", "Log out (the device falls back to its minimal level)"),
              context, k40, [&context] { Logout<DeviceDriverK40>(context, k40); });
}

void K40Demo(Context& ctx) {
    auto& d = ctx.DriverAs<DeviceDriverK40>(k40, "demo");
    std::printf("\n== login\n");
    K::AccessLevel_LogResult result;
    {
        HeldPassword password;
#if defined(CTLR_WITH_SIM)
        // The demo's simulated K40 keeps its factory passwords.
        password.text = ctlrsim::K40Options{}.levels[3].password;
#else
        ReadPassword(ctx, 3, password.text);
#endif
        Login(ctx, d, 3, password.text, result);
    }
    std::printf("logged in at level %s\n", K40LevelText(result.level).c_str());

    std::printf("\n== settings\n");
    Json json;
    std::fputs(K40SettingsShow(ctx, d, json).c_str(), stdout);

    std::printf("\n== logout\n");
    ctx.Check("logout", d.AccessLevel_Logout());
    std::printf("logged out, level %s\n", K40LevelText(d.LevelActive()).c_str());
    std::fflush(stdout);
}

} // namespace ctlr
