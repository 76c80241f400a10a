#pragma once

// `ctlr program ...` as the models with whole programs share it: the state of
// a program in words, the access level a program is locked at, a program to
// and from a JSON file, and what the tool says once a program is written or
// its lock is set. Each model keeps its own records, columns and checks.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "Context.h"
#include "Json.h"
#include "Recordings.h" // WriteTextFile
#include "driverbase/KaErrors.h"

namespace ctlr {

// A program's state; `Validity` is the model's EProgramValidity.
template <class Validity> std::string ProgramValidityText(Validity v) {
    switch (v) {
    case Validity::programValid:
        return "valid";
    case Validity::programCorrupted:
        return "corrupted";
    case Validity::programFree:
        return "free";
    }
    return fmt::format("0x{:02X}", static_cast<unsigned>(v));
}

inline constexpr const char* LockLevelNames[] = {"unlocked",   "staff",   "programs",
                                                 "technology", "service", "producer"};

// The level a program is locked at: "-" for none.
inline std::string LockLevelText(Corvane::Controlers::Base::EAccessLevels level) {
    const auto i = static_cast<int>(level);
    if (i == 0) return "-";
    if (i > 0 && i < 6) return LockLevelNames[i];
    return fmt::format("level {}", i);
}

// `LEVEL` of `ctlr program lock`: 0..5 or the level's name.
inline Corvane::Controlers::Base::EAccessLevels ParseLockLevel(const std::string& text) {
    for (int i = 0; i < 6; ++i)
        if (text == LockLevelNames[i] || text == std::to_string(i))
            return static_cast<Corvane::Controlers::Base::EAccessLevels>(i);
    throw CLI::ValidationError("LEVEL", "'" + text +
                                            "' is not a level: 0..5 or unlocked, staff, programs, "
                                            "technology, service, producer");
}

inline std::string ReadTextFile(Context& ctx, const std::string& operation, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ctx.Fail(operation, "cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a long transfer; a device that stops answering becomes the tool's
// one-line error.
template <class F>
Corvane::Controlers::Base::KaErrors Transfer(Context& ctx, const std::string& operation, F&& f) {
    try {
        return f();
    } catch (const Corvane::Controlers::Base::Exception_DeviceNotRespond& e) {
        std::string what = "the device stopped answering half way (Exception_DeviceNotRespond)";
        if (e.Report().Failed()) what += ": " + e.Report().Describe();
        ctx.Fail(operation, what, ExitStatus::noAnswer);
    }
}

// `ctlr program get`: the document to standard output when no file is given
// (false), otherwise to the file (true).
inline bool WriteProgramDocument(Context& ctx, const std::string& file, const Json& document) {
    if (file.empty()) {
        std::puts(document.dump(2).c_str());
        std::fflush(stdout);
        return false;
    }
    WriteTextFile(ctx, "program get", file, document.dump(2) + "\n");
    return true;
}

// What `ctlr program get` says of a program written to a file, beside the
// words (`text`).
template <class Header>
void PrintProgramSaved(Context& ctx, int number, const std::string& file, const Header& header,
                       const std::string& text) {
    Json j = Json::object();
    j["program"] = number;
    j["file"] = file;
    j["header"] = ToJson(header);
    ctx.Print(j, text);
}

// The program in a file, made by `parse` from the document (which throws
// JsonFieldError where it does not fit); a file that is no JSON document or
// does not fit ends the run before anything is sent.
template <class Parse>
auto ReadProgramFile(Context& ctx, const std::string& what, const std::string& file, Parse&& parse) {
    decltype(parse(std::declval<const Json&>())) program;
    try {
        program = parse(Json::parse(ReadTextFile(ctx, what, file)));
    } catch (const Json::parse_error& e) {
        ctx.Fail(what, fmt::format("{}: not a JSON document: {}; nothing was written", file, e.what()),
                 ExitStatus::usage);
    } catch (const JsonFieldError& e) {
        ctx.Fail(what, fmt::format("{}: {}; nothing was written", file, e.what()), ExitStatus::usage);
    }
    return program;
}

// The result of writing program `number`: a program locked above the level
// logged in is refused as such.
inline void CheckProgramWrite(Context& ctx, const std::string& what, Corvane::Controlers::Base::KaErrors r,
                              int number) {
    if (r == Corvane::Controlers::Base::write_access_denied)
        ctx.Fail(what,
                 fmt::format("program {} is locked above the level logged in (write_access_denied); nothing "
                             "was written",
                             number),
                 ExitStatus::refused);
    ctx.Check(what, r);
}

// What `ctlr program set` says once program `number` is written from `file`,
// which held program `fromFile`.
inline void PrintProgramWritten(Context& ctx, Corvane::Controlers::Base::KaErrors r, int number,
                                const std::string& file, const std::string& type, int steps, int fromFile) {
    Json j = ResultJson(r);
    j["program"] = number;
    j["file"] = file;
    std::string text = fmt::format("program {} written from {} ({}, {} steps)\n", number, file, type, steps);
    if (fromFile != number) text += fmt::format("(the file held program {})\n", fromFile);
    ctx.Print(j, text);
}

// What `ctlr program lock` says once the lock of program `number` is set.
inline void PrintProgramLocked(Context& ctx, Corvane::Controlers::Base::KaErrors r, int number,
                               Corvane::Controlers::Base::EAccessLevels level) {
    Json j = ResultJson(r);
    j["program"] = number;
    j["prgLock"] = static_cast<int>(level);
    ctx.Print(j, level == Corvane::Controlers::Base::unlocked
                     ? fmt::format("program {} unlocked\n", number)
                     : fmt::format("program {} locked at level {} ({})\n", number, LockLevelText(level),
                                   static_cast<int>(level)));
}

// An option's value as given, or the fallback.
template <class T> T OptionValue(CLI::App& command, const std::string& name, T fallback) {
    const CLI::Option* o = command.get_option_no_throw(name);
    return o != nullptr && o->count() > 0 ? o->as<T>() : fallback;
}

} // namespace ctlr
