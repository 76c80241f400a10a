// The C interface over the bindings' core: opaque devices, JSON texts, and
// the last error kept per thread. No exception leaves it.

#include "ctlr/ctlr.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Session.h"

using ctlr::bindings::Device;
using ctlr::bindings::Error;
using ctlr::bindings::ErrorKind;
using ctlr::bindings::Json;

// The opaque handle that C callers hold. `ctlr_close` closes the device inside it and then deletes
// the handle.
struct ctlr_device {
    std::unique_ptr<Device> device;
};

namespace {

struct LastError {
    int kind = CTLR_OK;
    std::string text;
    std::string json = "{}";
};

// One record for each thread, built on its first use. The pointers that `ctlr_last_error` and
// `ctlr_last_error_json` return point into these strings, so the next `Set` on the same thread may
// invalidate them.
LastError& Last() {
    thread_local LastError last;
    return last;
}

int KindCode(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NoAnswer: return CTLR_NO_ANSWER;
    case ErrorKind::Refused: return CTLR_REFUSED;
    case ErrorKind::Port: return CTLR_PORT_ERROR;
    case ErrorKind::Argument: return CTLR_ARGUMENT_ERROR;
    case ErrorKind::UnknownOperation: return CTLR_UNKNOWN_OPERATION;
    case ErrorKind::Closed: return CTLR_CLOSED;
    case ErrorKind::Other: break;
    }
    return CTLR_ERROR;
}

void Set(int kind, const std::string& text, const Json& details) {
    auto& last = Last();
    last.kind = kind;
    last.text = text;
    last.json = details.dump();
}

// Allocates with `malloc` because `ctlr_free` releases with `std::free`; `size() + 1` carries the
// terminating zero along.
char* Copy(const std::string& text) {
    auto* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) {
        // Nothing is thrown here, so the error has to be recorded by hand; otherwise the caller
        // would get NULL together with `CTLR_OK`.
        Set(CTLR_ERROR, "out of memory", Json{{"kind", "other"}, {"message", "out of memory"}});
        return nullptr;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Runs `f`, clearing the last error first and keeping any failure as the new one.
template <class F> auto Guarded(F&& f) -> decltype(f()) {
    // A call that succeeds therefore leaves kind 0, an empty text and "{}".
    Set(CTLR_OK, "", Json::object());
    try {
        return f();
    } catch (const Error& e) {
        Set(KindCode(e.Kind()), e.what(), e.Details());
    } catch (const std::exception& e) {
        Set(CTLR_ERROR, e.what(), Json{{"kind", "other"}, {"message", e.what()}});
    } catch (...) {
        Set(CTLR_ERROR, "unknown failure", Json{{"kind", "other"}, {"message", "unknown failure"}});
    }
    // Reached after a caught failure. `f` has to return a pointer type, since `nullptr` is the
    // failure value for all callers.
    return nullptr;
}

// Throws on a missing device, so it has to be called inside `Guarded`, which turns the exception
// into the thread's last error.
Device& Of(ctlr_device* device) {
    if (device == nullptr || !device->device)
        throw Error(ErrorKind::Argument, "no device (NULL)", Json{{"path", "device"}});
    return *device->device;
}

} // namespace

extern "C" {

char* ctlr_ports(void) {
    return Guarded([] { return Copy(Json(ctlr::bindings::Ports()).dump()); });
}

ctlr_device* ctlr_open(const char* port, int address) {
    return Guarded([&]() -> ctlr_device* {
        if (port == nullptr) throw Error(ErrorKind::Argument, "no port (NULL)", Json{{"path", "port"}});
        auto handle = std::make_unique<ctlr_device>();
        // If this throws, `handle` still owns the struct and frees it; ownership passes to the
        // caller with `release()`.
        handle->device = Device::Open(port, address);
        return handle.release();
    });
}

char* ctlr_identify(ctlr_device* device) {
    return Guarded([&] { return Copy(ToJson(Of(device).Identification()).dump()); });
}

char* ctlr_operations(ctlr_device* device) {
    return Guarded([&] { return Copy(Of(device).Operations().dump()); });
}

char* ctlr_call(ctlr_device* device, const char* name, const char* args) {
    return Guarded([&] {
        auto& d = Of(device);
        if (name == nullptr) throw Error(ErrorKind::Argument, "no operation name (NULL)", Json{{"path", "name"}});
        Json in = Json::object();
        // NULL and "" both leave `in` as the empty object.
        if (args != nullptr && *args != '\0') {
            try {
                in = Json::parse(args);
            } catch (const Json::parse_error& e) {
                // Thrown before `d.Call` is reached, so malformed text causes no exchange with the
                // device.
                throw Error(ErrorKind::Argument, std::string("the arguments are no JSON: ") + e.what(),
                            Json{{"path", ""}, {"operation", name}});
            }
        }
        return Copy(d.Call(name, in).dump());
    });
}

void ctlr_close(ctlr_device* device) {
    // Owned again here: freed on every path.
    std::unique_ptr<ctlr_device> owned(device);
    // `Guarded` keeps an exception from `Close` away from the C caller. Deleting `owned`
    // afterwards runs the device's destructor, which closes again without effect.
    Guarded([&]() -> char* {
        if (owned && owned->device) owned->device->Close();
        return nullptr;
    });
}

void ctlr_free(char* text) { std::free(text); }

// The three readers bypass `Guarded`, because it would clear the very error they report.
const char* ctlr_last_error(void) { return Last().text.c_str(); }

int ctlr_last_error_kind(void) { return Last().kind; }

const char* ctlr_last_error_json(void) { return Last().json.c_str(); }

} // extern "C"
