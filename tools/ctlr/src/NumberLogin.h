#pragma once

// Passwords that are a number 0..65535: `ctlr login` on the models whose
// password is a 16-bit value.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "AccessLevels.h"
#include "Context.h"
#include "driverbase/Catalog.h"
#include "Platform.h"
#include "driverbase/KaErrors.h"
#include "portlink/Trace.h"

namespace ctlr {

// CTLR_PASSWORD when set; otherwise a line from the terminal without echo, or
// from standard input when that is not a terminal. A number 0..65535; what
// was typed never appears in a message.
inline std::uint16_t ReadNumberPassword(Context& ctx, int level, const char* model) {
    std::string line;
    ReadPassword(ctx, "login", fmt::format("Password for level {}: ", LevelText(level)), line);
    std::uint16_t value = 0;
    const bool number = Corvane::Controlers::Catalog::ParseNumberPassword(line, value);
    Telvik::IO::CommunicationInterfaces::WipeSecret(line);
    if (!number)
        ctx.Fail("login", fmt::format("a {} password is a number 0..65535", model), ExitStatus::usage);
    return value;
}

// `ctlr login LEVEL` on a model whose password is a number: `Password` and
// `LogResult` are the model's records of the login.
template <class Password, class LogResult, class Driver>
void NumberLogin(Context& ctx, CLI::App& command, Corvane::Controlers::DevicesFamily family,
                 const char* model) {
    namespace B = Corvane::Controlers::Base;
    const int level = ParseLevel(command.get_option("LEVEL")->as<std::string>());
    auto& d = ctx.DriverAs<Driver>(family, "login");
    const SecretHeld undumpable; // a password is in memory
    Password password{static_cast<B::EAccessLevels>(level), ReadNumberPassword(ctx, level, model)};
    LogResult result;
    const auto r = d.AccessLevel_Login(password, result);
    password.password = 0;
    CheckLogin(ctx, r, result.level);
    Json j = ResultJson(r);
    j["lpsLogResult"] = ToJson(result);
    ctx.Print(j, "logged in at level " + LevelText(result.level) + "\n");
}

} // namespace ctlr
