#pragma once

// Access levels by number or name, and passwords that are a number 0..65535:
// the logins of the models whose password is a 16-bit value (`ctlr login`
// and `logout`).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "Context.h"
#include "NumberPasswordJson.h"
#include "Operations.h"
#include "Platform.h"
#include "driverbase/KaErrors.h"
#include "portlink/Trace.h"

namespace ctlr {

inline constexpr const char* LevelNames[] = {"logged out", "staff", "programs", "technology", "service",
                                             "producer"};

inline std::string LevelText(int level) {
    if (level >= 0 && level < 6) return fmt::format("{} ({})", level, LevelNames[level]);
    return fmt::format("{}", level);
}

inline int ParseLevel(const std::string& text) {
    for (int i = 1; i < 6; ++i)
        if (text == LevelNames[i]) return i;
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '5') return text[0] - '0';
    throw CLI::ValidationError("LEVEL", "\"" + text +
                                            "\": use 1..5 or staff, programs, technology, service, producer");
}

// CTLR_PASSWORD when set; otherwise a line from the terminal without echo, or
// from standard input when that is not a terminal. A number 0..65535; what
// was typed never appears in a message.
inline std::uint16_t ReadNumberPassword(Context& ctx, int level, const char* model) {
    std::string line;
    ReadPassword(ctx, "login", fmt::format("Password for level {}: ", LevelText(level)), line);
    std::uint16_t value = 0;
    const bool number = ParseNumberPassword(line, value);
    Telvik::IO::CommunicationInterfaces::WipeSecret(line);
    if (!number) ctx.Fail("login", fmt::format("a {} password is a number 0..65535", model), ExitStatus::usage);
    return value;
}

// `ctlr login LEVEL` on a model whose password is a number: `Password` and
// `LogResult` are the model's records of the login.
template <class Password, class LogResult, class Driver>
void NumberLogin(Context& ctx, CLI::App& command, Corvane::Controlers::DevicesFamily family, const char* model) {
    namespace B = Corvane::Controlers::Base;
    const int level = ParseLevel(command.get_option("LEVEL")->as<std::string>());
    auto& d = ctx.DriverAs<Driver>(family, "login");
    const SecretHeld undumpable; // a password is in memory
    Password password{static_cast<B::EAccessLevels>(level), ReadNumberPassword(ctx, level, model)};
    LogResult result;
    const auto r = d.AccessLevel_Login(password, result);
    password.password = 0;
    if (r == B::access_login_incorect_password)
        ctx.Fail("login",
                 fmt::format("the device refused the password (access_login_incorect_password); level now {}",
                             LevelText(result.level)),
                 ExitStatus::refused);
    if (r == B::access_login_time_out)
        ctx.Fail("login",
                 "the device refuses logins for a while after wrong passwords (access_login_time_out)",
                 ExitStatus::refused);
    ctx.Check("login", r);
    Json j = ResultJson(r);
    j["lpsLogResult"] = ToJson(result);
    ctx.Print(j, "logged in at level " + LevelText(result.level) + "\n");
}

// `ctlr logout`: the device falls back to its minimal level.
template <class Driver> void NumberLogout(Context& ctx, Corvane::Controlers::DevicesFamily family) {
    auto& d = ctx.DriverAs<Driver>(family, "logout");
    const auto r = d.AccessLevel_Logout();
    ctx.Check("logout", r);
    Json j = ResultJson(r);
    j["level"] = static_cast<int>(d.LevelActive());
    ctx.Print(j, "logged out, level " + LevelText(d.LevelActive()) + "\n");
}

} // namespace ctlr
