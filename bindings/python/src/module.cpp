// ctlr._native: the devices of the bindings' core for Python. Values cross as
// JSON (nlohmann) turned into dicts and lists and back; every exchange runs
// with the interpreter lock released.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Session.h"

namespace py = pybind11;
using ctlr::bindings::Device;
using ctlr::bindings::Error;
using ctlr::bindings::ErrorKind;
using ctlr::bindings::Json;

namespace {

// Converts recursively and creates Python objects, so the caller must hold the interpreter lock.
py::object ToPython(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null: return py::none();
    case Json::value_t::boolean: return py::bool_(j.get<bool>());
    case Json::value_t::number_integer: return py::int_(j.get<std::int64_t>());
    // Kept apart from the signed case: a value above 2^63 - 1 would not survive a conversion to
    // `int64_t`.
    case Json::value_t::number_unsigned: return py::int_(j.get<std::uint64_t>());
    case Json::value_t::number_float: return py::float_(j.get<double>());
    case Json::value_t::string: return py::str(j.get_ref<const std::string&>());
    case Json::value_t::array: {
        py::list list;
        for (const auto& item : j) list.append(ToPython(item));
        return list;
    }
    case Json::value_t::object: {
        py::dict dict;
        for (const auto& [key, value] : j.items()) dict[py::str(key)] = ToPython(value);
        return dict;
    }
    // Neither has a counterpart here, so both come out as None.
    case Json::value_t::binary:
    case Json::value_t::discarded: break;
    }
    return py::none();
}

// `path` tells where in the arguments the bad value sits, as in "a.b[2]: not a finite number". At
// the top level it is empty and the text starts with "arguments", while the "path" detail stays
// empty.
[[noreturn]] void BadValue(const std::string& path, const std::string& what) {
    throw Error(ErrorKind::Argument, (path.empty() ? std::string("arguments") : path) + ": " + what,
                Json{{"path", path}});
}

// The inverse of `ToPython`, building up `path` on the way down so that a failure can name its
// place. It reads Python objects, so it too needs the interpreter lock.
Json FromPython(py::handle o, const std::string& path) {
    if (o.is_none()) return nullptr;
    // Tested before int, because Python's bool is a subclass of int and True would otherwise turn
    // into 1.
    if (py::isinstance<py::bool_>(o)) return o.cast<bool>();
    if (py::isinstance<py::int_>(o)) {
        // Through Python's own conversions: a value beyond 64 bits is an argument error, not a wrap.
        int overflow = 0;
        // `overflow` is 1 above the signed range and -1 below it. 2^63 overflows here but fits the
        // unsigned attempt; 2^64 fails both, and a value below -2^63 goes straight to the error.
        const long long v = PyLong_AsLongLongAndOverflow(o.ptr(), &overflow);
        if (overflow == 0) return static_cast<std::int64_t>(v);
        if (overflow > 0) {
            const unsigned long long u = PyLong_AsUnsignedLongLong(o.ptr());
            if (!PyErr_Occurred()) return static_cast<std::uint64_t>(u);
            // The failed conversion left a Python OverflowError pending; it has to go before
            // `BadValue` reports the problem in its own way.
            PyErr_Clear();
        }
        BadValue(path, "the integer does not fit in 64 bits");
    }
    if (py::isinstance<py::float_>(o)) {
        const double v = o.cast<double>();
        // JSON has no notation for NaN or infinity.
        if (!std::isfinite(v)) BadValue(path, "not a finite number");
        return v;
    }
    if (py::isinstance<py::str>(o)) return o.cast<std::string>();
    if (py::isinstance<py::dict>(o)) {
        Json object = Json::object();
        for (const auto& [key, value] : o.cast<py::dict>()) {
            if (!py::isinstance<py::str>(key)) BadValue(path, "a key that is not a string");
            const auto name = key.cast<std::string>();
            // Key "b" inside "a" gets the path "a.b"; a top-level key stands alone, without a
            // leading dot.
            object[name] = FromPython(value, path.empty() ? name : path + "." + name);
        }
        return object;
    }
    // A tuple becomes an array like a list does, so it would come back from `ToPython` as a list.
    if (py::isinstance<py::list>(o) || py::isinstance<py::tuple>(o)) {
        Json array = Json::array();
        std::size_t i = 0;
        for (const auto& item : o) array.push_back(FromPython(item, path + "[" + std::to_string(i++) + "]"));
        return array;
    }
    BadValue(path, std::string("a value of type ") + py::str(py::type::handle_of(o).attr("__name__")).cast<std::string>() +
                       " has no JSON form");
}

// The names are looked up as attributes of `ctlr._errors`, so each one returned here has to exist
// there.
const char* ExceptionName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NoAnswer: return "NoAnswer";
    case ErrorKind::Refused: return "Refused";
    case ErrorKind::Port: return "PortError";
    case ErrorKind::Argument: return "ArgumentError";
    case ErrorKind::UnknownOperation: return "UnknownOperation";
    case ErrorKind::Closed: return "Closed";
    case ErrorKind::Other: break;
    }
    return "Error";
}

// The core's error as the package's exception of its kind, details attached.
void Translate(std::exception_ptr p) {
    // An exception that is not an `Error` leaves this function again, and pybind11 then offers it
    // to the next translator.
    try {
        if (p) std::rethrow_exception(p);
    } catch (const Error& e) {
        py::object cls = py::module_::import("ctlr._errors").attr(ExceptionName(e.Kind()));
        // The exception class is called with two arguments, the message and the details as a dict,
        // and has to accept both.
        py::object exc = cls(py::str(e.what()), ToPython(e.Details()));
        PyErr_SetObject(cls.ptr(), exc.ptr());
    }
}

// The Python-side owner of a device. Methods that may wait for the port's lock release the
// interpreter lock first, since holding it would stall the other Python threads for the length of
// an exchange. Conversions to and from Python happen outside those stretches.
class PyDevice {
public:
    explicit PyDevice(std::unique_ptr<Device> device) : device_(std::move(device)) {}
    // Declaring a destructor suppresses the implicit moves, and "open" below hands its `PyDevice`
    // over by value.
    PyDevice(PyDevice&&) = default;
    PyDevice& operator=(PyDevice&&) = default;
    // Closing may wait for another thread's exchange on the same port.
    ~PyDevice() {
        // A moved-from object has no device left and nothing to close.
        if (!device_) return;
        py::gil_scoped_release release;
        device_.reset();
    }

    // Works after `Close` as well, because closing leaves the stored identity in place.
    py::dict Identification() const { return ToPython(ToJson(device_->Identification())).cast<py::dict>(); }
    const std::string& Port() const { return device_->Port(); }
    py::object Operations() const {
        // Declared outside the inner block so that it outlives it: the interpreter lock is back at
        // the closing brace, before `ToPython` runs.
        Json list;
        {
            py::gil_scoped_release release;
            list = device_->Operations();
        }
        return ToPython(list);
    }
    py::object Call(const std::string& name, const py::dict& args) {
        // Converted while the interpreter lock is still held; an argument without a JSON form
        // fails here, before anything reaches the device.
        const Json in = FromPython(args, "");
        Json out;
        {
            py::gil_scoped_release release;
            out = device_->Call(name, in);
        }
        return ToPython(out);
    }
    // Closes the device but keeps the object, so `port`, `identification` and `closed` stay usable
    // afterwards.
    void Close() {
        py::gil_scoped_release release;
        device_->Close();
    }
    // Reads an atomic flag without waiting, so the interpreter lock can stay held.
    bool Closed() const { return device_->Closed(); }

private:
    std::unique_ptr<Device> device_;
};

} // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "Controllers on serial lines: the native part of the package ctlr";
    // Without this, an `Error` would reach Python as a plain RuntimeError, without its kind and
    // details.
    py::register_exception_translator(&Translate);

    py::class_<PyDevice>(m, "Device")
        .def_property_readonly("identification", &PyDevice::Identification)
        .def_property_readonly("port", &PyDevice::Port)
        .def_property_readonly("closed", &PyDevice::Closed)
        .def("operations", &PyDevice::Operations)
        .def("call", &PyDevice::Call, py::arg("name"), py::arg("args"))
        .def("close", &PyDevice::Close);

    m.def("ports", [] {
        py::gil_scoped_release release;
        return ctlr::bindings::Ports();
    });
    m.def(
        "open",
        [](const std::string& port, int address) {
            std::unique_ptr<Device> device;
            {
                // If `Open` throws, unwinding this guard takes the interpreter lock back before
                // the exception is translated into Python objects.
                py::gil_scoped_release release;
                device = Device::Open(port, address);
            }
            return PyDevice(std::move(device));
        },
        py::arg("port"), py::arg("address"));
    // Returns plain dicts in the order asked; the devices themselves are already closed by then.
    m.def(
        "scan",
        [](const std::string& port, const std::vector<int>& addresses) {
            std::vector<ctlr::bindings::Identity> found;
            {
                py::gil_scoped_release release;
                found = ctlr::bindings::Scan(port, addresses);
            }
            py::list list;
            for (const auto& identity : found) list.append(ToPython(ToJson(identity)));
            return list;
        },
        py::arg("port"), py::arg("addresses"));
}
