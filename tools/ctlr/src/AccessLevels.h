#pragma once

// Access levels by number or name, and what `ctlr login` and `logout` say
// whatever a model's password is like.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <string>

#include "Context.h"
#include "Json.h"
#include "driverbase/KaErrors.h"

namespace ctlr {

inline constexpr const char* LevelNames[] = {"logged out", "staff",   "programs",
                                             "technology", "service", "producer"};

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

// The result of a login: a wrong password and the device's time-out after
// wrong passwords are refusals of their own (`level` is the one the device
// reports after it).
inline void CheckLogin(Context& ctx, Corvane::Controlers::Base::KaErrors r, int level) {
    namespace B = Corvane::Controlers::Base;
    if (r == B::access_login_incorect_password)
        ctx.Fail("login",
                 fmt::format("the device refused the password (access_login_incorect_password); level now {}",
                             LevelText(level)),
                 ExitStatus::refused);
    if (r == B::access_login_time_out)
        ctx.Fail("login",
                 "the device refuses logins for a while after wrong passwords (access_login_time_out)",
                 ExitStatus::refused);
    ctx.Check("login", r);
}

// `ctlr logout`: the device falls back to its minimal level.
template <class Driver> void Logout(Context& ctx, Corvane::Controlers::DevicesFamily family) {
    auto& d = ctx.DriverAs<Driver>(family, "logout");
    const auto r = d.AccessLevel_Logout();
    ctx.Check("logout", r);
    Json j = ResultJson(r);
    j["level"] = static_cast<int>(d.LevelActive());
    ctx.Print(j, "logged out, level " + LevelText(d.LevelActive()) + "\n");
}

} // namespace ctlr
