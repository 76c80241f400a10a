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
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Context.h"
#include "Features.h"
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

// The stamp ("device") taken out of a document, as a document of its own,
// so that the rest can be checked before the port is opened and the stamp
// (Context::TakeStamp) once the device is known.
inline Json SplitStamp(Json& document) {
    Json stamp = Json::object();
    if (document.is_object() && document.contains("device")) {
        stamp["device"] = document["device"];
        document.erase("device");
    }
    return stamp;
}

// Runs a long transfer; a device that stops answering becomes the tool's
// one-line error.
template <class F>
Corvane::Controlers::Base::KaErrors Transfer(Context& ctx, const std::string& operation, F&& f) {
    try {
        return f();
    } catch (const Corvane::Controlers::Base::Exception_DeviceNotRespond& e) {
        // A part the device answered with a refusal is the device's answer.
        if (Context::StatusOf(e.Result()) == ExitStatus::refused)
            ctx.Fail(operation, "half way, " + Context::ResultText(e.Result()), ExitStatus::refused);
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
    } catch (const Corvane::Controlers::Base::Exception_DeviceNotRespond& e) {
        const auto& t = LastTransfer();
        if (Context::StatusOf(e.Result()) == ExitStatus::refused)
            stopped(Context::ResultText(e.Result()) + " (twice, for the next part)", t.done, t.total,
                    static_cast<int>(ExitStatus::refused));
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
// or `--all`.
inline void RequireProgramArguments(CLI::App& command, std::initializer_list<const char*> names) {
    const CLI::Option* all = command.get_option_no_throw("--all");
    if (all != nullptr && all->count() > 0) return;
    for (const char* name : names)
        if (command.count(name) == 0) throw CLI::RequiredError(std::string(name) + " (or --all DIR)");
}

// The file that holds program `number` in a backup folder.
inline std::string ProgramBackupFile(const std::string& dir, int number) {
    return fmt::format("{}/program-{:02}.json", dir, number);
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

// `ctlr program verify N FILE`: program `number` as read (`onDevice`, its JSON)
// against the file; exit 1 when they differ.
inline void VerifyProgram(Context& ctx, int number, const std::string& file, const Json& onDevice) {
    Json results = Json::array();
    std::string text;
    const bool equal = PrintVerified(number, file, VerifyProgramDocument(ctx, file, onDevice), results, text);
    FinishVerify(ctx, results, text, equal ? 0 : 1);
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

// ---- whole-device backups: `program get|set|verify --all DIR` ----

// What a model keeps that a backup holds: its programs (DIR/program-NN.json)
// and its other parts, a calendar or the week's programs (DIR/NAME.json).
struct DeviceBackup {
    enum class ProgramState { valid, free, corrupted };
    int programs = 0;
    // The state of program n, from a read of its header.
    std::function<ProgramState(int)> state;
    // Program n as its file holds it (without the stamp).
    std::function<Json(int)> readProgram;
    // Writes program n from a file, as `program set N FILE` does.
    std::function<void(int, const std::string&)> writeProgram;
    struct Part {
        std::string name;                                 // "calendar": DIR/calendar.json
        std::function<Json()> read;                       // what the device holds, as the file holds it
        std::function<void(const std::string&)> write;    // writes it from a file
    };
    std::vector<Part> parts;
};

// A program's state for a backup; `Validity` is the model's EProgramValidity.
template <class Validity> DeviceBackup::ProgramState BackupState(Validity v) {
    if (v == Validity::programValid) return DeviceBackup::ProgramState::valid;
    if (v == Validity::programCorrupted) return DeviceBackup::ProgramState::corrupted;
    return DeviceBackup::ProgramState::free;
}

inline std::string BackupPartFile(const std::string& dir, const std::string& name) {
    return fmt::format("{}/{}.json", dir, name);
}

// `program get --all DIR`: every valid program, one file each (a corrupted
// one is named, and not saved: it could not be written back), and each other
// part; every file carries the device's stamp.
inline void BackupGet(Context& ctx, const std::string& dir, const DeviceBackup& backup) {
    const std::string what = "program get";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) ctx.Fail(what, fmt::format("{}: cannot make the folder ({})", dir, ec.message()));
    Json saved = Json::array(), parts = Json::array();
    std::vector<int> corrupted;
    std::string text;
    const auto save = [&](const std::string& file, Json document) {
        document["device"] = ctx.DeviceStamp();
        WriteTextFile(ctx, what, file, document.dump(2) + "\n");
    };
    for (int n = 0; n < backup.programs; ++n) {
        const auto state = backup.state(n);
        if (state == DeviceBackup::ProgramState::corrupted) corrupted.push_back(n);
        if (state != DeviceBackup::ProgramState::valid) continue;
        const auto file = ProgramBackupFile(dir, n);
        save(file, backup.readProgram(n));
        saved.push_back(Json{{"program", n}, {"file", file}});
        text += fmt::format("program {} written to {}\n", n, file);
    }
    for (const auto& part : backup.parts) {
        const auto file = BackupPartFile(dir, part.name);
        save(file, part.read());
        parts.push_back(Json{{"part", part.name}, {"file", file}});
        text += fmt::format("{} written to {}\n", part.name, file);
    }
    if (backup.programs > 0) text += fmt::format("{} programs saved in {}\n", saved.size(), dir);
    for (const int n : corrupted) text += fmt::format("program {} is corrupted on the device: not saved\n", n);
    ctx.Print(Json{{"dir", dir}, {"programs", saved}, {"parts", parts}, {"corrupted", corrupted}}, text);
}

// The files of a backup folder this model takes: its programs, then its
// other parts (by name); a folder with none of them is a usage error.
struct BackupFiles {
    std::vector<std::pair<int, std::string>> programs;
    std::vector<std::pair<const DeviceBackup::Part*, std::string>> parts;
};
inline BackupFiles FindBackupFiles(Context& ctx, const std::string& what, const std::string& dir,
                                   const DeviceBackup& backup) {
    BackupFiles files;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) ctx.Fail(what, dir + ": no such folder", ExitStatus::usage);
    for (int n = 0; n < backup.programs; ++n)
        if (const auto file = ProgramBackupFile(dir, n); std::filesystem::exists(file, ec)) files.programs.emplace_back(n, file);
    for (const auto& part : backup.parts)
        if (const auto file = BackupPartFile(dir, part.name); std::filesystem::exists(file, ec))
            files.parts.emplace_back(&part, file);
    if (files.programs.empty() && files.parts.empty()) {
        // A backup of another model is named as such.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.path().extension() == ".json") {
                Json document = Json::parse(ReadTextFile(ctx, what, entry.path().string()), nullptr, false);
                if (!document.is_discarded()) ctx.TakeStamp(document, what, entry.path().string());
            }
        std::string names = backup.programs > 0 ? "program-NN.json" : "";
        for (const auto& part : backup.parts) names += (names.empty() ? "" : ", ") + part.name + ".json";
        ctx.Fail(what, fmt::format("{}: none of the files this device takes ({}) in it", dir, names), ExitStatus::usage);
    }
    return files;
}

// `program set --all DIR`: every file is checked to be from this model
// before anything is written; then the programs, then the other parts.
inline void BackupSet(Context& ctx, const std::string& dir, const DeviceBackup& backup) {
    const std::string what = "program set";
    const auto files = FindBackupFiles(ctx, what, dir, backup);
    std::vector<std::pair<int, std::string>> all = files.programs;
    for (const auto& part : files.parts) all.emplace_back(-1, part.second);
    CheckBackupModel(ctx, what, all);
    // A file that stops the restore is named with what was restored before it.
    std::vector<std::string> done, left;
    for (const auto& [number, file] : files.programs) left.push_back(fmt::format("program {}", number));
    for (const auto& [part, file] : files.parts) left.push_back(part->name);
    const auto each = [&](const std::function<void()>& write) {
        try {
            write();
        } catch (const ToolError& e) {
            const auto list = [](const std::vector<std::string>& names, std::size_t from, std::size_t to) {
                std::string out;
                for (std::size_t i = from; i < to; ++i) out += (out.empty() ? "" : ", ") + names[i];
                return out.empty() ? std::string("nothing") : out;
            };
            throw ToolError(fmt::format("{}; of the backup, restored before it: {}; not restored after it: {}",
                                        e.what(), list(left, 0, done.size()),
                                        list(left, done.size() + 1, left.size())),
                            e.Code(), e.Details());
        }
        done.push_back(left[done.size()]);
    };
    for (const auto& [number, file] : files.programs) each([&, n = number, f = file] { backup.writeProgram(n, f); });
    for (const auto& [part, file] : files.parts) each([&, p = part, f = file] { p->write(f); });
}

// `program verify --all DIR`: each file against what the device holds.
inline void BackupVerify(Context& ctx, const std::string& dir, const DeviceBackup& backup) {
    const auto files = FindBackupFiles(ctx, "program verify", dir, backup);
    Json results = Json::array();
    std::string text;
    int differing = 0;
    for (const auto& [number, file] : files.programs)
        if (!PrintVerified(number, file, VerifyProgramDocument(ctx, file, backup.readProgram(number)), results, text))
            ++differing;
    for (const auto& [part, file] : files.parts) {
        const auto differ = VerifyProgramDocument(ctx, file, part->read());
        Json j{{"part", part->name}, {"file", file}, {"equal", differ.empty()}, {"differ", differ}};
        results.push_back(j);
        if (differ.empty()) {
            text += fmt::format("{} is as in {}\n", part->name, file);
        } else {
            ++differing;
            std::string list;
            for (std::size_t i = 0; i < differ.size() && i < 8; ++i) list += (i ? ", " : "") + differ[i];
            if (differ.size() > 8) list += fmt::format(" and {} more", differ.size() - 8);
            text += fmt::format("{} differs from {}: {}\n", part->name, file, list);
        }
    }
    FinishVerify(ctx, results, text, differing);
}

// `program get|set|verify` of a model without programs (`model`: "P9"):
// only `--all DIR`, which copies the parts `backup` names (`parts`: what
// they are, in words).
inline void OnBackupOnly(CLI::App& app, Context& ctx, Corvane::Controlers::DevicesFamily family,
                         const std::string& model, const std::string& parts,
                         std::function<DeviceBackup(const std::string& operation)> backup) {
    auto& program = FeatureGroup(app, "program", "Programs: list them, copy one to or from a JSON file, lock one");
    for (const char* name : {"get", "set", "verify"}) {
        auto& command = FeatureCommand(program, ctx, name, "");
        SharedOption(command, "--all", "the whole device, each part to or from a file in DIR");
        OnFeature(command, ctx, family, [&ctx, &command, backup, model, parts, name = std::string(name)] {
            const std::string what = "program " + name;
            const auto dir = OptionValue<std::string>(command, "--all", "");
            if (dir.empty())
                ctx.Fail(what, fmt::format("a {} keeps no programs; `{} --all DIR` copies {}", model, what, parts));
            const auto b = backup(what);
            if (name == "get") BackupGet(ctx, dir, b);
            else if (name == "set") BackupSet(ctx, dir, b);
            else BackupVerify(ctx, dir, b);
        });
    }
}

} // namespace ctlr
