#pragma once

// `ctlr program ...` as the models with whole programs share it: the state of
// a program in words, the access level a program is locked at, a program to
// and from a JSON file, and what the tool says once a program is written or
// its lock is set. Each model keeps its own records, columns and checks.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Context.h"
#include "Json.h"
#include "Platform.h"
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

// The text of a file; "-" is standard input.
inline std::string ReadTextFile(Context& ctx, const std::string& operation, const std::string& path) {
    if (path == "-") return ctx.StandardInput();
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

// What a whole-program write had sent when it stopped after `done` of its
// parts: the header, then the `slots` step slots one by one, then the relays.
inline std::string ProgramPartsText(std::int32_t done, int slots) {
    const int steps = std::clamp(done - 1, 0, slots);
    std::string written = done >= 1 ? "the header" : "nothing";
    if (steps == 1) written += " and step slot 0";
    else if (steps > 1) written += fmt::format(" and step slots 0-{}", steps - 1);
    std::string missing;
    if (done < 1) missing = "the header, ";
    if (steps < slots - 1) missing += fmt::format("step slots {}-{} and ", steps, slots - 1);
    else if (steps == slots - 1) missing += fmt::format("step slot {} and ", steps);
    missing += "the relays";
    return "written: " + written + "; not written: " + missing;
}

// Writes program `number` from `file` with `write` (the driver's whole-program
// write of `slots` step slots). A write that stops part-way, on a signal or
// on a device that stops answering, says which parts were written and which
// were not, and exits with its cause's status.
template <class F>
Corvane::Controlers::Base::KaErrors WriteWholeProgram(Context& ctx, const std::string& what, int number,
                                                      const std::string& file, int slots, F&& write) {
    const auto stopped = [&](const std::string& why, std::int32_t done, std::int32_t total, int code) {
        const std::string message =
            done < 1 ? fmt::format("program {} from {}: {} before the header; nothing was written", number, file, why)
                     : fmt::format("program {} from {}: {}: {}; the device's program {} is now partly the old one: "
                                   "write it again",
                                   number, file, why, ProgramPartsText(done, slots), number);
        throw ToolError(fmt::format("{}: {}: {}", ctx.Where(), what, message), code,
                        Json{{"port", ctx.options.port},
                             {"address", ctx.options.address},
                             {"operation", what},
                             {"what", message},
                             {"parts_written", done},
                             {"parts", total}});
    };
    LastTransfer() = {};
    try {
        return write();
    } catch (const Interrupted& stop) {
        // The exchange in flight has finished; the driver's guard has given the
        // automatic refresh back. The device now holds part old, part new.
        stopped(fmt::format("stopped by {}", SignalName(stop.Signal())), stop.Done(), stop.Total(), stop.Code());
    } catch (const Corvane::Controlers::Base::Exception_DeviceNotRespond&) {
        const auto& t = LastTransfer();
        stopped("the device stopped answering (the part in flight may or may not have been taken)", t.done,
                t.total, static_cast<int>(ExitStatus::noAnswer));
    }
    return Corvane::Controlers::Base::no_errors; // not reached
}

// `ctlr program get`: the document to standard output when no file is given
// or the file is "-" (false), otherwise to the file (true). Standard output
// may feed `ctlr program set N -` on the same port: the port is let go
// before the document goes out.
inline bool WriteProgramDocument(Context& ctx, const std::string& file, Json document) {
    document["device"] = ctx.DeviceStamp();
    if (file.empty() || file == "-") {
        ctx.Close();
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
        Json document = Json::parse(ReadTextFile(ctx, what, file));
        ctx.TakeStamp(document, what, file);
        program = parse(document);
    } catch (const Json::parse_error& e) {
        ctx.Fail(what, fmt::format("{}: not a JSON document (syntax error at byte {}); nothing was written", file, e.byte),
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

// ---- verify, and a whole device's programs in a folder ----

// The arguments of a program command that `--all DIR` stands in for: given,
// or `--all` on a model that has it (`withAll`).
// A backup from another model is refused as such.
inline void RequireProgramArguments(Context& ctx, CLI::App& command, std::initializer_list<const char*> names,
                                    bool withAll) {
    const CLI::Option* all = command.get_option_no_throw("--all");
    if (all != nullptr && all->count() > 0) {
        if (withAll) return;
        const auto dir = all->as<std::string>();
        const std::string what = "program " + command.get_name();
        if (std::filesystem::is_directory(dir))
            for (const auto& entry : std::filesystem::directory_iterator(dir))
                if (entry.path().extension() == ".json") {
                    Json document = Json::parse(ReadTextFile(ctx, what, entry.path().string()), nullptr, false);
                    if (!document.is_discarded()) ctx.TakeStamp(document, what, entry.path().string());
                }
        throw CLI::ValidationError("--all", "a whole device's programs are copied on the K40 only, so far");
    }
    for (const char* name : names)
        if (command.count(name) == 0) throw CLI::RequiredError(std::string(name) + " (or --all DIR)");
}

// The file that holds program `number` in a backup folder.
inline std::string ProgramBackupFile(const std::string& dir, int number) {
    return fmt::format("{}/program-{:02}.json", dir, number);
}

// The programs a backup folder holds, by number, in order.
inline std::vector<std::pair<int, std::string>> ProgramBackupFiles(Context& ctx, const std::string& what,
                                                                   const std::string& dir, int count) {
    std::vector<std::pair<int, std::string>> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) ctx.Fail(what, dir + ": no such folder", ExitStatus::usage);
    for (int n = 0; n < count; ++n) {
        const auto file = ProgramBackupFile(dir, n);
        if (std::filesystem::exists(file, ec)) files.emplace_back(n, file);
    }
    if (files.empty())
        ctx.Fail(what, fmt::format("{}: no program files (program-NN.json) in it", dir), ExitStatus::usage);
    return files;
}

// A program document as the comparison sees it: without the stamp and the
// fields the device keeps itself (its number, when it was changed and run,
// how often it ran).
inline Json ComparableProgram(Json document) {
    if (!document.is_object()) return document;
    document.erase("device");
    if (document.contains("header") && document["header"].is_object())
        for (const char* field : {"bProgramNumber", "dwLastModify", "dwLastRunning", "dwRunCount", "wRunCount"})
            document["header"].erase(field);
    return document;
}

// `ctlr program verify`: a program as read (`onDevice`, its JSON) against
// `file`. Returns the paths that differ (none: equal) and says so.
inline std::vector<std::string> VerifyProgramDocument(Context& ctx, const std::string& file,
                                                      const Json& onDevice) {
    const std::string what = "program verify";
    Json document;
    try {
        document = Json::parse(ReadTextFile(ctx, what, file));
    } catch (const Json::parse_error& e) {
        ctx.Fail(what, fmt::format("{}: not a JSON document (syntax error at byte {})", file, e.byte),
                 ExitStatus::usage);
    }
    ctx.TakeStamp(document, what, file);
    std::vector<std::string> differ;
    for (const auto& op : Json::diff(ComparableProgram(onDevice), ComparableProgram(document)))
        differ.push_back(op.value("path", std::string()));
    return differ;
}

// What verify says of one program; false when it differs.
inline bool PrintVerified(int number, const std::string& file, const std::vector<std::string>& differ,
                          Json& results, std::string& text) {
    Json j = Json::object();
    j["program"] = number;
    j["file"] = file;
    j["equal"] = differ.empty();
    j["differ"] = differ;
    results.push_back(j);
    if (differ.empty()) {
        text += fmt::format("program {} is as in {}\n", number, file);
        return true;
    }
    std::string list;
    for (std::size_t i = 0; i < differ.size() && i < 8; ++i) list += (i ? ", " : "") + differ[i];
    if (differ.size() > 8) list += fmt::format(" and {} more", differ.size() - 8);
    text += fmt::format("program {} differs from {}: {}\n", number, file, list);
    return false;
}

// Ends a verify run: the results printed, and exit 1 when a program differs.
inline void FinishVerify(Context& ctx, const Json& results, const std::string& text, int differing) {
    ctx.Print(results.size() == 1 ? results[0] : results, text);
    if (differing > 0)
        throw ToolError(fmt::format("{}: program verify: {} program{} differ{} from the file{}", ctx.Where(),
                                    differing, differing == 1 ? "" : "s", differing == 1 ? "s" : "",
                                    results.size() == 1 ? "" : "s"),
                        ExitStatus::failed,
                        Json{{"port", ctx.options.port}, {"address", ctx.options.address},
                             {"operation", "program verify"}, {"differ", differing}});
}

// Every file of a backup folder is checked to be from this model before a
// program is written.
inline void CheckBackupModel(Context& ctx, const std::string& what,
                             const std::vector<std::pair<int, std::string>>& files) {
    for (const auto& entry : files) {
        const auto& file = entry.second;
        try {
            Json document = Json::parse(ReadTextFile(ctx, what, file));
            ctx.TakeStamp(document, what, file);
        } catch (const Json::parse_error& e) {
            ctx.Fail(what, fmt::format("{}: not a JSON document (syntax error at byte {}); nothing was written", file,
                                       e.byte),
                     ExitStatus::usage);
        }
    }
}

} // namespace ctlr
