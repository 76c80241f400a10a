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
#include "Operations.h"
#include "driverbase/DeviceDriverBase.h"
#include "portlink/CommunicationList.h"

namespace CLI {
class App;
}
namespace Telvik::Clock {
struct Info_DateTime;
}

namespace ctlr {

// A failure a person reads: one line naming the port, the address, the
// operation and what failed. The tool prints it and exits non-zero.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GlobalOptions {
    std::string port;
    int address = 1;
    bool json = false;
    bool trace = false;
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
//         m.makeDriver = ...;
//         return m;
//     }
struct ModelSupport {
    Corvane::Controlers::DevicesFamily family{};
    std::string name;
    // Builds the model's driver from the identified base driver when the
    // library's DeviceDriver_Make has none for the family.
    std::function<std::unique_ptr<Corvane::Controlers::DeviceDriverBase>(
        Corvane::Controlers::DeviceDriverBase&)>
        makeDriver;
    // Adds the model's operations to its `ctlr call` table (the common ones are there already).
    std::function<void(OperationTable&)> addOperations;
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

    ~Context();

    // "port /dev/ttyUSB0, address 1"
    std::string Where() const;
    // Raises ToolError with the one-line message for an operation.
    [[noreturn]] void Fail(const std::string& operation, const std::string& what) const;
    // Raises ToolError when the result is not a success.
    void Check(const std::string& operation, Corvane::Controlers::Base::KaErrors result) const;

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
    // The operations `ctlr call` offers for the identified device.
    const OperationTable& Operations();

    // Prints a JSON document (with --json) or the human text.
    void Print(const Json& json, const std::string& text) const;
    bool Json() const noexcept { return options.json; }

    // Closes the channel (the port closes with its last channel).
    void Close();

    static std::string FamilyText(Corvane::Controlers::DevicesFamily family);

    // The handlers of the feature commands (Features.h), by command and family.
    std::map<std::string, std::map<Corvane::Controlers::DevicesFamily, std::function<void()>>> featureHandlers;

private:
    void Open();

    std::shared_ptr<Telvik::IO::CommunicationInterfaces::CommunicationOnChannelEnvelope> envelope_;
    std::unique_ptr<Corvane::Controlers::DeviceDriverBase> base_;
    std::unique_ptr<Corvane::Controlers::DeviceDriverBase> model_;
    const ModelSupport* modelSupport_ = nullptr;
    std::optional<OperationTable> operations_;
};

// Why a port could not be opened, in a few words, with a hint where one is
// certain: "permission denied (add yourself to group dialout)".
std::string OpenFailureText(const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e);

// The terminal progress bar for long transfers (on stderr, only when it is a
// terminal and JSON is not asked for).
void InstallProgressBar(bool enabled);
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
