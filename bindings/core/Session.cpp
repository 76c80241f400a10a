/*
 * Opens devices on serial ports, runs their operations as JSON calls and turns failures into
 * `Error`. `Device::Open` takes a channel from the registry, identifies the device through `base_`
 * and builds `model_` on it; `Call` and `Operations` use `model_`, or `base_` when there is no
 * model. Two kinds of mutex guard this: one for each port name, held during exchanges, and one for
 * the process-wide registry, held while ports are listed and channels opened or closed. Where both
 * are needed, the port's mutex is taken first, and that order has to stay or two threads can
 * deadlock.
 */
#include "Session.h"

#include <fmt/format.h>

#include <map>
#include <utility>

#include "driverbase/DeviceDriverBase.h"
#include "driverbase/KaErrors.h"
#include "drivers/DeviceDrivers.h"
#include "portlink/CommunicationList.h"
#ifdef CTLR_HAVE_JSONCALLS
#include "jsoncalls/JsonCalls.h"
#endif

namespace ctlr::bindings {

namespace CI = Telvik::IO::CommunicationInterfaces;
namespace B = Corvane::Controlers::Base;
using Corvane::Controlers::DeviceDriverBase;

namespace {

// The registry of open ports is used by one thread at a time.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

} // namespace

// One per port name while devices of that port are open: their exchanges take turns.
struct Device::PortLock {
    std::mutex exchange;
};

std::string_view ErrorKindName(ErrorKind kind) noexcept {
    switch (kind) {
    case ErrorKind::NoAnswer: return "no_answer";
    case ErrorKind::Refused: return "refused";
    case ErrorKind::Port: return "port";
    case ErrorKind::Argument: return "argument";
    case ErrorKind::UnknownOperation: return "unknown_operation";
    case ErrorKind::Closed: return "closed";
    case ErrorKind::Other: break;
    }
    return "other";
}

// Writes kind and message first, then copies `details` over them, so an entry of the same name in
// `details` wins. `Json` keeps insertion order, which puts these two at the front of the dumped
// text.
Error::Error(ErrorKind kind, const std::string& message, Json details)
    : std::runtime_error(message), kind_(kind), details_(Json::object()) {
    details_["kind"] = std::string(ErrorKindName(kind));
    details_["message"] = message;
    for (auto& [key, value] : details.items()) details_[key] = std::move(value);
}

Json ToJson(const Identity& identity) {
    Json j = Json::object();
    j["address"] = identity.address;
    j["family"] = identity.familyName;
    j["family_code"] = identity.family;
    // A missing serial number becomes null, so the key is present either way.
    j["serial"] = identity.serial ? Json(*identity.serial) : Json(nullptr);
    return j;
}

std::vector<std::string> Ports() {
    std::lock_guard registry(RegistryMutex());
    return CI::CommunicationList::DevicesList();
}

namespace {

// Hands out one shared lock for each key. The table holds weak references, so a lock lives as long
// as some device holds it, not as long as the table.
template <class Key, class Lock> class LockTable {
public:
    std::shared_ptr<Lock> For(const Key& key) {
        std::lock_guard g(mutex_);
        // A new key gets an empty weak pointer here, whose `lock()` gives null just as an expired
        // one does; both cases lead to a fresh lock.
        auto& weak = locks_[key];
        auto lock = weak.lock();
        if (!lock) weak = lock = std::make_shared<Lock>();
        // Forget the ports whose devices are all gone.
        for (auto it = locks_.begin(); it != locks_.end();)
            it = it->second.expired() ? locks_.erase(it) : std::next(it);
        return lock;
    }

private:
    std::mutex mutex_;
    std::map<Key, std::weak_ptr<Lock>> locks_;
};

// The key is the port's text as given, compared exactly: devices share a lock when they were
// opened under the same spelling.
std::shared_ptr<Device::PortLock> PortLockFor(const std::string& port) {
    static LockTable<std::string, Device::PortLock> table;
    return table.For(port);
}

#ifdef CTLR_HAVE_JSONCALLS
// Builds the readable part of a failed result. A code 7 without a name gives "the device refused
// (7)"; with a name, the name stands before the number.
std::string ResultText(B::KaErrors result) {
    const auto name = B::KaErrors_Name(result);
    const std::string code = name.empty() ? fmt::format("{}", static_cast<int>(result))
                                          : fmt::format("{}, {}", name, static_cast<int>(result));
    if (result == B::read_data_fail || result == B::write_data_fail)
        return fmt::format("no valid reply from the device ({})", code);
    return fmt::format("the device refused ({})", code);
}
#endif

} // namespace

// `closed_` starts out true and stays so until `Open` has a channel.
Device::Device(Key, std::string port, int address, std::shared_ptr<PortLock> lock)
    : port_(std::move(port)), address_(address), lock_(std::move(lock)) {
    identity_.address = address;
}

// The guard is released at the end of this body, before the members are destroyed, so `lock_`
// still keeps the mutex alive when it is unlocked.
Device::~Device() {
    std::lock_guard g(lock_->exchange);
    CloseLocked();
}

// Throws in all cases. The message holds the whole line, such as "port P, address 1: open: ...",
// while "what" in the details holds just its last part. Entries in `extra` replace those of the
// same name.
void Device::Fail(ErrorKind kind, const std::string& operation, const std::string& what, Json extra) const {
    Json details = Json::object();
    details["port"] = port_;
    details["address"] = address_;
    details["operation"] = operation;
    details["what"] = what;
    for (auto& [key, value] : extra.items()) details[key] = std::move(value);
    throw Error(kind, fmt::format("port {}, address {}: {}: {}", port_, address_, operation, what), std::move(details));
}

std::unique_ptr<Device> Device::Open(const std::string& port, int address) {
    // Checked before the cast to `uint8_t` below, which would turn 256 into address 0.
    if (address < 0 || address > 255)
        throw Error(ErrorKind::Argument, fmt::format("address {} is outside 0..255", address),
                    Json{{"port", port}, {"address", address}, {"operation", "open"}, {"path", "address"}});
    auto device = std::make_unique<Device>(Key{}, port, address, PortLockFor(port));
    // Declared after `device` on purpose: when an exception leaves this function, the guard
    // unlocks first and then the device's destructor locks the same mutex. In the opposite order
    // the thread would wait for itself.
    std::lock_guard g(device->lock_->exchange);
    try {
        CI::Envelope envelope;
        {
            // Held just for opening the channel. Identification below runs without it, so a slow
            // or silent device does not hold up the opening of other ports.
            std::lock_guard registry(RegistryMutex());
            try {
                envelope = CI::CommunicationList::Channel_Open(port, static_cast<std::uint8_t>(address));
            } catch (const CI::ExceptionCommunication_UnusableDevice& e) {
                const auto reason = e.Reason();
                device->Fail(ErrorKind::Port, "open", reason.Describe(),
                             Json{{"reason", reason.Describe()},
                                  {"system_code", reason.systemCode},
                                  {"system_text", reason.systemText}});
            } catch (const CI::ExceptionCommunication_AddressIsAlreadyUsed&) {
                device->Fail(ErrorKind::Port, "open", "the address is already open",
                             Json{{"reason", "the address is already open"}, {"system_code", 0}, {"system_text", ""}});
            }
        }
        device->closed_ = false;
        device->base_ = std::make_unique<DeviceDriverBase>(envelope, true);
        auto& base = *device->base_;
        if (base.Device_Get() == Corvane::Controlers::none)
            device->Fail(ErrorKind::NoAnswer, "identify",
                         "no device answers (no valid reply in the main or the P9 format)");
        // May leave `model_` null; `Operations` and `Call` then fall back to `base_`.
        device->model_ = Corvane::Controlers::DeviceDriver_Make(base);
        auto& identity = device->identity_;
        identity.family = static_cast<std::int32_t>(base.Device_Get());
        identity.familyName = std::string(Corvane::Controlers::DevicesFamily_Name(base.Device_Get()));
        if (base.IdentificationRead().serialNumber) identity.serial = base.DeviceSerialNumber().dwNumber;
    } catch (const Error&) {
        // The error already names its cause, so it goes on unchanged once the channel is handed
        // back. Other exceptions are wrapped as `Other` by the next handler.
        device->CloseLocked();
        throw;
    } catch (const std::exception& e) {
        device->CloseLocked();
        device->Fail(ErrorKind::Other, "open", e.what());
    }
    return device;
}

Json Device::Operations() const {
    std::lock_guard g(lock_->exchange);
    // Checked under the port's lock, so a `Close` from another thread cannot come between this
    // test and the use of the driver.
    if (closed_) Fail(ErrorKind::Closed, "operations", "the device is closed");
    Json list = Json::array();
#ifdef CTLR_HAVE_JSONCALLS
    // Without the JSON calls library this loop is left out and the list comes back empty.
    for (const auto& op : Corvane::Controlers::JsonCalls::Operations(model_ ? *model_ : *base_))
        list.push_back(Json{{"name", op.name}, {"parameters", op.parameters}, {"outputs", op.outputs},
                            {"secrets", op.secrets}});
#endif
    return list;
}

Json Device::Call(std::string_view name, const Json& args) {
    const std::string operation(name);
    std::lock_guard g(lock_->exchange);
    if (closed_) Fail(ErrorKind::Closed, operation, "the device is closed");
#ifdef CTLR_HAVE_JSONCALLS
    namespace JC = Corvane::Controlers::JsonCalls;
    Json reply;
    try {
        // The handler for `std::exception` has to stay last, or it would also take the more
        // specific types derived from it. Since `Fail` does not return, `reply` is filled whenever
        // the code after the handlers runs.
        reply = JC::Call(model_ ? *model_ : *base_, name, args);
    } catch (const JC::ArgumentError& e) {
        Fail(ErrorKind::Argument, operation, e.what(), Json{{"path", e.Path()}});
    } catch (const JC::UnknownOperation& e) {
        Fail(ErrorKind::UnknownOperation, operation, e.what());
    } catch (const B::Exception_DeviceNotRespond&) {
        Fail(ErrorKind::NoAnswer, operation, "the device stopped answering half way");
    } catch (const std::exception& e) {
        Fail(ErrorKind::Other, operation, e.what());
    }
    // A reply without a "result" entry is judged as result 0.
    const auto result = static_cast<B::KaErrors>(reply.value("result", 0));
    if (!B::KaErrors_Decoder::IsSuccess(result)) {
        // These two codes mean that no valid reply came, so they are reported as `NoAnswer`; other
        // unsuccessful results count as refusals. Both carry the full reply in the details.
        const bool silent = result == B::read_data_fail || result == B::write_data_fail;
        Fail(silent ? ErrorKind::NoAnswer : ErrorKind::Refused, operation, ResultText(result),
             Json{{"result", static_cast<int>(result)},
                  {"result_name", std::string(B::KaErrors_Name(result))},
                  {"reply", reply}});
    }
    return reply;
#else
    (void)args;
    Fail(ErrorKind::Other, operation, "built without the JSON calls library");
#endif
}

void Device::Close() {
    std::lock_guard g(lock_->exchange);
    CloseLocked();
}

// Reads the atomic flag without the port's lock, so it does not wait for a running exchange.
// Another thread may change the answer right after.
bool Device::Closed() const { return closed_; }

// The caller must hold the port's exchange lock. The envelope is fetched from `base_` before that
// is destroyed, and `model_` goes first because it was made from `base_`. A second call finds
// `base_` null and changes nothing.
void Device::CloseLocked() {
    if (base_) {
        std::lock_guard registry(RegistryMutex());
        if (const auto envelope = base_->ComChannel_Get()) CI::CommunicationList::Channel_Close(envelope);
    }
    model_.reset();
    base_.reset();
    closed_ = true;
}

std::vector<Identity> Scan(const std::string& port, const std::vector<int>& addresses) {
    std::vector<Identity> found;
    for (const int address : addresses) {
        try {
            // Lives for one pass of the loop, so its channel is handed back before the next
            // address is tried. An address listed twice is therefore opened twice and can appear
            // twice in the result.
            auto device = Device::Open(port, address);
            found.push_back(device->Identification());
        } catch (const Error& e) {
            // Silence skips the address; any other failure ends the scan and drops what was found
            // so far.
            if (e.Kind() != ErrorKind::NoAnswer) throw;
        }
    }
    return found;
}

} // namespace ctlr::bindings
