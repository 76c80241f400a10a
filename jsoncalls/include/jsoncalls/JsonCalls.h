#pragma once

// Every operation of a driver by its name, with JSON arguments and a JSON
// result, over the drivers' catalogue (driverbase/Catalog.h); and records to
// and from JSON through their field lists.
//
//     DeviceDriverBase device(channel, true);
//     auto driver = DeviceDriver_Make(device);
//     for (const auto& op : JsonCalls::Operations(*driver)) ...
//     Json out = JsonCalls::Call(*driver, "Interoperability_ProcesValues_Get", Json::object());
//
// JSON of a record: nested records as objects, fixed arrays and vectors as
// arrays, absent values as null, enumerations and booleans as integers, texts
// as strings (without the NULs that pad a fixed-width text), floats as
// numbers (a float in its shortest form that reads back the same). Reading
// takes the same shape, strictly: a key that is no field (at any depth), a
// value of the wrong type or out of its range is an ArgumentError naming the
// field's path; a field left out keeps its value. Secrets are never written
// back.
//
// Threads: Operations, FindOperation, Parse, Annotated, ToJson and FromJson
// may be called from any thread at once. Call runs the driver's operation on
// the calling thread, so it follows the driver's rule: one thread at a time
// for each driver object (DeviceDriverBase.h), any number of drivers at once.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "driverbase/Catalog.h"
#include "driverbase/DeviceDriverBase.h"
#include "driverbase/KaErrors.h"
#include "jsoncalls/Export.h"

namespace Corvane::Controlers::JsonCalls {

using Json = nlohmann::ordered_json;

struct OperationInfo {
    std::string name;
    std::vector<std::string> parameters, outputs, secrets;
    std::vector<std::string> records; // the parameters that are records or lists
};

// Every operation of the driver's model (base operations included), sorted by name.
JSONCALLS_API std::vector<OperationInfo> Operations(const DeviceDriverBase& driver);
// nullptr: the driver's model has no such operation.
JSONCALLS_API const OperationInfo* FindOperation(const DeviceDriverBase& driver, std::string_view name);

// The arguments cannot be read (unknown key, wrong type, out of range,
// duplicate key, ...): nothing was sent. what() is "PATH: what is wrong".
class JSONCALLS_API ArgumentError : public std::runtime_error {
public:
    ArgumentError(std::string path, const std::string& what);
    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
};

// what(): names the nearest operation.
class JSONCALLS_API UnknownOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A _Set whose left-out fields were to be taken from a fresh read of the
// record, and the read failed: nothing was written. Result() is the read's.
class JSONCALLS_API ReadFirstFailed : public std::runtime_error {
public:
    ReadFirstFailed(const std::string& what, Base::KaErrors result) : std::runtime_error(what), result_(result) {}
    Base::KaErrors Result() const noexcept { return result_; }

private:
    Base::KaErrors result_;
};

struct CallOptions {
    // Paths of fields the JSON left out (the tool says which were sent as
    // zero / taken from a read), called before anything is sent; not called
    // for reads or when nothing was left out. Fields the driver fills itself
    // (the parameters an operation only fills, a record's `errors`) are not
    // in it.
    std::function<void(const std::vector<std::string>&)> leftOut;
    // A _Set with fields of a record left out (or a whole record) takes
    // them from a fresh read of the same record (its _Get with the same other
    // arguments) first, and writes the record read with the JSON's fields
    // over it; a single value left out (an index) is sent as its default, as
    // the read had it. Fields of two records left out, or a _Set without
    // such a read, are refused (ArgumentError); a read that fails raises
    // ReadFirstFailed. A call whose records are complete sends exactly what
    // it would without this.
    bool readBeforeWrite = false;
    // With readBeforeWrite: the paths of the fields taken from the read
    // (called after the read, before the write); leftOut when not set.
    std::function<void(const std::vector<std::string>&)> takenFromRead;
};

// Calls operation `name` with the JSON arguments (an object keyed by
// parameter name) and returns exactly the JSON that `ctlr call` prints:
// {"result": <int>, "result_name": "<name>", "<param>": ...}. The keys
// "result" and "result_name" of the arguments (as a _Get printed them) are
// ignored. Raises UnknownOperation, ArgumentError (nothing sent), and what
// the driver raises (a device that stopped answering).
JSONCALLS_API Json Call(DeviceDriverBase& driver, std::string_view name, const Json& args,
                        const CallOptions& = {});
// {"result":..,"result_name":..}
JSONCALLS_API Json ResultJson(Base::KaErrors);

// The document with, after each raw field that stands for a name or a date,
// that name or date: "errors_name": "no_errors" after "errors", the access
// level's, a program's or a recording's validity's, a run's state's name
// ("<field>_name"), and a device time (seconds since 2000-01-01) in ISO 8601
// as UTC ("<field>_utc": "2026-12-24T18:35:58Z"). A field of unknown value is
// named "unknown N". Reading (FromJson, Call) passes over these keys, so that
// what was printed goes back in as it stands; the raw fields are what is read.
JSONCALLS_API Json Annotated(const Json& document);

// A JSON text parsed strictly: a syntax error, a duplicate key or a number
// out of any range is an ArgumentError in our own words (never the text
// itself, which may hold a password).
JSONCALLS_API Json Parse(std::string_view text);

// ---- records to and from JSON ----

// The Reader and Writer of the catalogue over JSON.
class JSONCALLS_API JsonWriter final : public Catalog::Writer {
public:
    JsonWriter();
    ~JsonWriter() override;
    void BeginRecord() override;
    void Key(std::string_view name) override;
    void EndRecord() override;
    void BeginList() override;
    void EndList() override;
    void Null() override;
    void Integer(std::int64_t value) override;
    void Number(double value, bool single) override;
    void Text(std::string_view value) override;
    // The document written (one value).
    Json Take();

private:
    void Put(Json value);
    struct Frame {
        Json value;
        std::string key;
    };
    std::vector<Frame> stack_;
    Json done_;
};

class JSONCALLS_API JsonReader final : public Catalog::Reader {
public:
    // Reads from `in`; paths start at `path`. The paths of fields left out
    // are noted in LeftOut().
    JsonReader(const Json& in, std::string path = {});
    ~JsonReader() override;
    bool IsNull() override;
    bool IsText() override;
    void BeginRecord() override;
    bool Enter(std::string_view name) override;
    void Leave() override;
    bool Has(std::string_view name) override;
    void Skip(std::string_view name) override;
    void EndRecord() override;
    std::size_t BeginList(std::optional<std::size_t> fixed) override;
    void EnterElement(std::size_t index) override;
    void EndList() override;
    std::uint64_t Integer(std::int64_t min, std::uint64_t max) override;
    bool Boolean() override;
    double Number() override;
    void Text(std::string& into) override;
    [[noreturn]] void Fail(const std::string& what) override;
    const std::vector<std::string>& LeftOut() const noexcept { return leftOut_; }

private:
    struct Place {
        const Json* value;
        std::string path;
        std::vector<std::string> known;
    };
    Place& Here() { return places_.back(); }
    std::vector<Place> places_;
    std::vector<std::string> leftOut_;
};

template <class T> Json ToJson(const T& value) {
    JsonWriter w;
    Catalog::Write(w, value);
    return w.Take();
}

// Reads `value` from `in`; a field left out keeps its value. Paths in errors
// start at `path`.
template <class T> void FromJson(const Json& in, T& value, const std::string& path = "") {
    JsonReader r(in, path);
    Catalog::Read(r, value);
}

// The same, with the paths of the fields left out added to `leftOut`.
template <class T>
void FromJson(const Json& in, T& value, const std::string& path, std::vector<std::string>& leftOut) {
    JsonReader r(in, path);
    Catalog::Read(r, value);
    leftOut.insert(leftOut.end(), r.LeftOut().begin(), r.LeftOut().end());
}

} // namespace Corvane::Controlers::JsonCalls
