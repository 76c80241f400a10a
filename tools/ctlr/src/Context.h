#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Json.h"
#include "driverbase/DeviceDriverBase.h"
#include "portlink/CommunicationList.h"

namespace CLI {
class App;
}
namespace Telvik::Clock {
struct Info_DateTime;
}

namespace ctlr {

// The tool's exit statuses, as `ctlr --help`, the man page and the README
// list them (ExitStatusTable).
enum class ExitStatus : int {
    ok = 0,
    failed = 1,       // anything else: a file that cannot be read or written, a command the model lacks
    usage = 2,        // the command line, the JSON arguments or a file's contents are wrong; nothing was sent
    refused = 3,      // the device answered, with a result that is not a success
    noAnswer = 4,     // the line: no valid reply, a device that stopped answering
    portUnusable = 5, // the port cannot be used: open failed, permission, held by another process
    // 128 + the signal's number (130 for SIGINT, 143 for SIGTERM): stopped by a signal
};

// One row of the table of exit statuses: the status, its name under --json
// ("kind") and its meaning.
struct ExitStatusRow {
    int code;
    const char* kind;
    const char* meaning;
};
// Every exit status, in order; the last row stands for 128 + the signal.
const std::vector<ExitStatusRow>& ExitStatusTable();
// The name of a status under --json: "no_answer".
const char* ExitStatusKind(int code);

// A failure a person reads: one line naming the port, the address, the
// operation and what failed. The tool prints it (under --json as an object on
// stderr, with `details` in it) and exits with its status.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message, ExitStatus status = ExitStatus::failed, ctlr::Json details = {})
        : std::runtime_error(message), code_(static_cast<int>(status)), details_(std::move(details)) {}
    ToolError(const std::string& message, int code, ctlr::Json details)
        : std::runtime_error(message), code_(code), details_(std::move(details)) {}
    int Code() const noexcept { return code_; }
    const ctlr::Json& Details() const noexcept { return details_; }

private:
    int code_;
    ctlr::Json details_;
};

// Raised between two exchanges once SIGINT or SIGTERM has come: the exchange
// in flight has finished, and nothing more is sent. A long transfer tells how
// far it got (`done` of `total` parts of `caption`, total 0 when not a
// transfer).
class Interrupted : public std::exception {
public:
    Interrupted(int signal, std::string caption = {}, std::int32_t done = 0, std::int32_t total = 0)
        : signal_(signal), caption_(std::move(caption)), done_(done), total_(total) {}
    const char* what() const noexcept override { return "interrupted"; }
    int Signal() const noexcept { return signal_; }
    const std::string& Caption() const noexcept { return caption_; }
    std::int32_t Done() const noexcept { return done_; }
    std::int32_t Total() const noexcept { return total_; }
    // The exit status: 128 + the signal's number.
    int Code() const noexcept { return 128 + signal_; }

private:
    int signal_;
    std::string caption_;
    std::int32_t done_, total_;
};

// Raises Interrupted when a signal has come since the tool started.
void StopIfInterrupted();

struct GlobalOptions {
    std::string port;
    int address = 1;
    bool json = false;
    bool trace = false;
    // --device NAME: a device of the configuration file (--config FILE);
    // its line's port and its address stand for --port and --address.
    std::string device;
    std::string config;
    // --interval SECONDS: the time between two readings of a --watch.
    double interval = 1;
    // --wait SECONDS: how long to queue behind another process that holds the port.
    double wait = 0;
};

class Context;

// What the tool knows of one controller model beyond the common commands.
// A model's folder (src/<model>/, with its line in the list of models)
// registers it once, in any one of its sources:
//
//     CTLR_MODEL(k40) {
//         ModelSupport m;
//         m.family = Corvane::Controlers::k40;
//         m.name = "k40"; // also the simulated device `ctlr demo` talks to
//         m.addCommands = ...;
//         return m;
//     }
struct ModelSupport {
    Corvane::Controlers::DevicesFamily family{};
    std::string name;
    // Adds the model's own commands to the command line.
    std::function<void(CLI::App&, Context&)> addCommands;
    // Further demo steps once the common ones have run.
    std::function<void(Context&)> demo;
    // Common commands that the model answers its own way; each, when set,
    // runs in place of the common one and fills the JSON and the text shown.
    // "process values": one reading.
    std::function<void(Context&, Json&, std::string&)> processValues;
    // "clock get" and "clock set" (the time to set).
    std::function<void(Context&, Json&, std::string&)> clockGet;
    std::function<void(Context&, const Telvik::Clock::Info_DateTime&, Json&, std::string&)> clockSet;
};

// The registrations of the model folders, in list order (made by the build).
std::vector<ModelSupport> RegisteredModels();

class Models {
public:
    static const ModelSupport* Find(Corvane::Controlers::DevicesFamily family);
    static const std::vector<ModelSupport>& All();
};

// The state of one run of the tool: options, the channel and the drivers,
// opened on first use.
class Context {
public:
    GlobalOptions options;
    // Set by a command that a signal ends as asked (`--watch` until Ctrl-C):
    // the run then exits 0.
    bool watchEndsOnSignal = false;

    ~Context();

    // "port /dev/ttyUSB0, address 1"
    std::string Where() const;
    // Raises ToolError with the one-line message for an operation.
    [[noreturn]] void Fail(const std::string& operation, const std::string& what,
                           ExitStatus status = ExitStatus::failed) const;
    // Raises ToolError when the result is not a success: the device refused,
    // or did not answer. Between exchanges, raises Interrupted once a signal
    // has come.
    // A stored record the device reports as corrupted counts as a success for
    // the libraries (a transfer goes on past it); the tool notes it, shows
    // what the device sent and then exits as refused.
    void Check(const std::string& operation, Corvane::Controlers::Base::KaErrors result) const;
    // The same without the stop on a signal, for a result whose output is
    // already printed.
    void RaiseIfFailed(const std::string& operation, Corvane::Controlers::Base::KaErrors result) const;
    // For a read whose refusal the command can do without: true on success,
    // false when the device refused; a read that got no answer raises as Check.
    bool Optional(const std::string& operation, Corvane::Controlers::Base::KaErrors result) const;
    // The operations whose records the device reported as corrupted, in order.
    const std::vector<std::string>& Corrupted() const noexcept { return corrupted_; }
    // The exit status a result stands for.
    static ExitStatus StatusOf(Corvane::Controlers::Base::KaErrors result);
    // A result in words: "the device refused: write access denied (write_access_denied, -20)".
    static std::string ResultText(Corvane::Controlers::Base::KaErrors result);

    // The identified device (opens the channel on first use).
    Corvane::Controlers::DeviceDriverBase& Base();
    // The model's driver when the tool knows the model, otherwise the base.
    Corvane::Controlers::DeviceDriverBase& Driver();
    const ModelSupport* Model();
    // The model's driver as a given type; raises ToolError naming the model
    // found when the device is another one.
    template <class D> D& DriverAs(Corvane::Controlers::DevicesFamily family, const std::string& operation) {
        if (Base().Device_Get() != family || Model() == nullptr || Model()->family != family)
            Fail(operation,
                 "the device is " + FamilyText(Base().Device_Get()) + ", not " + FamilyText(family));
        return static_cast<D&>(Driver());
    }

    // Prints a JSON document (with --json) or the human text.
    void Print(const Json& json, const std::string& text) const;
    // One reading of a --watch series: under --json one object on one line
    // (JSON Lines), otherwise the text.
    void PrintLine(const Json& json, const std::string& text) const;
    // `--watch SECONDS`: `reading` (which prints with PrintLine) every
    // `interval` seconds (--interval, 1 by default) for that long, or until
    // Ctrl-C for 0. A signal ends the watch after the reading in flight, and
    // the run then exits 0. A reading that gets no answer is reported on
    // stderr and the watch goes on; the run then ends as the line failure
    // it was (exit 4), saying how many readings were missed.
    void Watch(double seconds, const std::function<void()>& reading);
    bool Json() const noexcept { return options.json; }
    // Where a file the tool writes comes from: {"model", "family", "serial",
    // "date" (ISO 8601, UTC), "tool"}, kept under "device" in the file.
    ctlr::Json DeviceStamp();
    // Takes a document's "device" out of it; a file made from another model
    // is refused before anything is written ("this file is from a K40").
    void TakeStamp(ctlr::Json& document, const std::string& operation, const std::string& file);
    // The whole of standard input, read once (a file argument "-"). A command
    // reads it before the port is opened, so that `ctlr program get 2 | ctlr
    // program set 2 -` takes the port after the first command let it go.
    const std::string& StandardInput();

    // Closes the channel (the port closes with its last channel).
    void Close();

    static std::string FamilyText(Corvane::Controlers::DevicesFamily family);

    // The handlers of the feature commands (Features.h), by command and family.
    std::map<std::string, std::map<Corvane::Controlers::DevicesFamily, std::function<void()>>> featureHandlers;

    // Takes the port and the address of --device NAME from the configuration
    // file; raises a usage error for a name the file does not have.
    void ResolveDevice();

private:
    void Open();
    void NoteCorrupted(const std::string& operation) const;

    std::shared_ptr<Telvik::IO::CommunicationInterfaces::CommunicationOnChannelEnvelope> envelope_;
    std::unique_ptr<Corvane::Controlers::DeviceDriverBase> base_;
    std::unique_ptr<Corvane::Controlers::DeviceDriverBase> model_;
    const ModelSupport* modelSupport_ = nullptr;
    // The frame format the configuration's model speaks (a P9's own), asked first.
    std::optional<Corvane::Controlers::FrameFormat> formatExpected_;
    mutable std::vector<std::string> corrupted_;
    std::optional<std::string> standardInput_;
};

// How far the last long transfer got, as its progress said: `done` of
// `total` parts of `caption`; `started` once one began. A transfer that
// fails (a device that stops answering) leaves here what it had done.
struct TransferProgress {
    std::string caption;
    std::int32_t done = 0;
    std::int32_t total = 0;
    bool started = false;
};
TransferProgress& LastTransfer();

// A password into `password`: CTLR_PASSWORD when set; otherwise a line from
// the terminal without echo, or from standard input when that is not a
// terminal (line end removed). Read in place, with room reserved first, so
// that no copy is left behind; the caller wipes it. When standard input is
// closed before a line, the command fails naming `operation`: nothing is sent.
void ReadPassword(const Context& ctx, const std::string& operation, const std::string& prompt,
                  std::string& password);

// `open()` (a channel's opening), tried again while another process holds
// the port, for up to `seconds` (0: once); other failures, and the last one,
// are raised as they come. A signal stops the wait (Interrupted).
Telvik::IO::CommunicationInterfaces::Envelope WaitForPort(
    double seconds, const std::function<Telvik::IO::CommunicationInterfaces::Envelope()>& open);

// Why a port could not be opened, in a few words, with a hint where one is
// certain: "permission denied (add yourself to group dialout)".
std::string OpenFailureText(const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e);

// The progress of long transfers: a bar on stderr when `show` (and stderr is
// a terminal), and in every case the point where a transfer stops once a
// signal has come.
void InstallProgressBar(bool show);
// Frames as hex with time stamps on stderr.
void InstallTrace();

} // namespace ctlr

// Defines the registration of the model `id` (the name of its folder): a
// function body returning its ModelSupport.
#define CTLR_MODEL(id)                                                                                       \
    namespace ctlr::models {                                                                                 \
    ModelSupport id();                                                                                       \
    }                                                                                                        \
    ::ctlr::ModelSupport ctlr::models::id()
