#include "Context.h"

#include <fmt/format.h>

#include <cstdio>

#include "Platform.h"
#include "base/BaseOps.h"
#include "driverbase/CommonRecords.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/CommunicationList.h"

namespace ctlr {

using namespace Corvane::Controlers;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

const ModelSupport* Models::Find(DevicesFamily family) {
    for (const auto& m : All())
        if (m.family == family) return &m;
    return nullptr;
}

const std::vector<ModelSupport>& Models::All() {
    static const std::vector<ModelSupport> models = RegisteredModels();
    return models;
}

Context::~Context() { Close(); }

std::string Context::FamilyText(DevicesFamily family) {
    const auto name = DevicesFamily_Name(family);
    if (name.empty()) return fmt::format("an unknown family ({})", static_cast<int>(family));
    if (family == none) return "no device";
    return fmt::format("a {} ({})", name, static_cast<int>(family));
}

std::string Context::Where() const {
    return fmt::format("port {}, address {}", options.port.empty() ? "(none)" : options.port, options.address);
}

void Context::Fail(const std::string& operation, const std::string& what) const {
    throw ToolError(fmt::format("{}: {}: {}", Where(), operation, what));
}

std::string OpenFailureText(const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e) {
    using Telvik::IO::CommunicationInterfaces::EPortOpenFailure;
    const auto reason = e.Reason();
    std::string text = reason.Describe();
    if (reason.kind == EPortOpenFailure::PermissionDenied)
        if (const auto hint = PermissionHint(e.what()); !hint.empty()) text += " (" + hint + ")";
    return text;
}

void Context::Check(const std::string& operation, Base::KaErrors result) const {
    if (Base::KaErrors_Decoder::IsSuccess(result)) return;
    const auto name = Base::KaErrors_Name(result);
    std::string what;
    if (result == Base::read_data_fail || result == Base::write_data_fail)
        what = fmt::format("no valid reply from the device ({})", name);
    else
        what = fmt::format("the device answered {} ({})", name.empty() ? "an error" : std::string(name),
                           static_cast<int>(result));
    Fail(operation, what);
}

void Context::Open() {
    if (base_) return;
    if (options.port.empty())
        throw ToolError("no port given: use --port PATH (`ctlr ports` lists the serial ports)");
    if (options.address < 0 || options.address > 255)
        throw ToolError(fmt::format("address {} is outside 0..255", options.address));
    try {
        envelope_ = CommunicationList::Channel_Open(options.port, static_cast<std::uint8_t>(options.address));
    } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_UnusableDevice& e) {
        Fail("open", OpenFailureText(e));
    } catch (const Telvik::IO::CommunicationInterfaces::ExceptionCommunication_AddressIsAlreadyUsed&) {
        Fail("open", "the address is already open");
    }
    base_ = std::make_unique<DeviceDriverBase>(envelope_, true);
    if (base_->Device_Get() == none)
        Fail("identify", "no device answers (no valid reply in the main or the P9 format)");
    modelSupport_ = Models::Find(base_->Device_Get());
    if (modelSupport_) {
        // The library's choice of driver; the model's own only for a family it does not know.
        model_ = DeviceDriver_Make(*base_);
        if (!model_ && modelSupport_->makeDriver) model_ = modelSupport_->makeDriver(*base_);
    }
}

DeviceDriverBase& Context::Base() {
    Open();
    return *base_;
}

DeviceDriverBase& Context::Driver() {
    Open();
    return model_ ? *model_ : *base_;
}

const ModelSupport* Context::Model() {
    Open();
    return modelSupport_;
}

const OperationTable& Context::Operations() {
    if (!operations_) {
        operations_.emplace();
        AddBaseOperations(*operations_);
        if (Model() && model_ && modelSupport_->addOperations) modelSupport_->addOperations(*operations_);
    }
    return *operations_;
}

void Context::Print(const ctlr::Json& json, const std::string& text) const {
    if (options.json) std::puts(json.dump(2).c_str());
    else std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void Context::Close() {
    model_.reset();
    if (base_) base_->ComChannel_Close();
    base_.reset();
    if (envelope_) CommunicationList::Channel_Close(envelope_);
    envelope_.reset();
    operations_.reset();
    modelSupport_ = nullptr;
}

} // namespace ctlr
