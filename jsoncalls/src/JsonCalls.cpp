#include "jsoncalls/JsonCalls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <map>
#include <mutex>
#include <set>

#include "drivers/DeviceDrivers.h"
#include "portlink/Clock.h"

namespace Corvane::Controlers::JsonCalls {

namespace {

std::string FieldPath(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The operations of a driver: its model's over the base ones.
struct Catalogue {
    std::vector<OperationInfo> infos; // sorted by name
    std::map<std::string, const Catalog::Operation*, std::less<>> ops;
};

const Catalogue& CatalogueOf(const DeviceDriverBase& driver) {
    static std::mutex mutex;
    static std::map<const Catalog::Model*, Catalogue> made;
    const auto* model = DeviceDriver_ModelOf(driver);
    const std::lock_guard lock(mutex);
    auto [it, fresh] = made.try_emplace(model);
    if (fresh) {
        auto& c = it->second;
        for (const auto& [name, op] : Catalog::BaseOperations().All())
            c.ops[name] = &op;
        if (model != nullptr)
            for (const auto& [name, op] : model->operations().All())
                c.ops[name] = &op;
        for (const auto& [name, op] : c.ops)
            c.infos.push_back({op->name, op->parameters, op->outputs, op->secrets, op->records});
    }
    return it->second;
}

std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The parameter a path of the arguments lies in.
std::string ParameterOf(const std::string& path) { return path.substr(0, path.find_first_of(".[")); }

// `over` written onto `base`: records key by key, lists element by element
// when both have the same length; anything else is `over`.
Json Overlay(const Json& base, const Json& over) {
    if (base.is_object() && over.is_object()) {
        Json out = base;
        for (auto it = over.begin(); it != over.end(); ++it)
            out[it.key()] = out.contains(it.key()) ? Overlay(out[it.key()], it.value()) : it.value();
        return out;
    }
    if (base.is_array() && over.is_array() && base.size() == over.size()) {
        Json out = Json::array();
        for (std::size_t i = 0; i < over.size(); ++i)
            out.push_back(Overlay(base[i], over[i]));
        return out;
    }
    return over;
}

} // namespace

ArgumentError::ArgumentError(std::string path, const std::string& what)
    : std::runtime_error(path.empty() ? what : path + ": " + what), path_(std::move(path)) {}

std::vector<OperationInfo> Operations(const DeviceDriverBase& driver) { return CatalogueOf(driver).infos; }

const OperationInfo* FindOperation(const DeviceDriverBase& driver, std::string_view name) {
    const auto& infos = CatalogueOf(driver).infos;
    const auto it = std::find_if(infos.begin(), infos.end(), [&](const OperationInfo& i) { return i.name == name; });
    return it == infos.end() ? nullptr : &*it;
}

Json ResultJson(Base::KaErrors result) {
    Json out = Json::object();
    out["result"] = static_cast<std::int64_t>(result);
    const auto name = Base::KaErrors_Name(result);
    out["result_name"] = name.empty() ? std::string("device state ") + std::to_string(result) : std::string(name);
    return out;
}

Json Parse(std::string_view text) {
    // The keys of every object open at this point of the parse.
    std::vector<std::set<std::string>> open;
    const Json::parser_callback_t check = [&open](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            open.emplace_back();
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!open.empty()) open.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second)
                throw ArgumentError(parsed.get<std::string>(), "given twice");
            break;
        case Json::parse_event_t::value:
            break;
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), check);
    } catch (const Json::parse_error& e) {
        // Never the text itself: it may hold a password.
        throw ArgumentError("", "not valid JSON (syntax error at byte " + std::to_string(e.byte) + ")");
    } catch (const Json::out_of_range&) {
        throw ArgumentError("", "a number is too large for any field");
    }
}

// ---- names and dates beside the raw fields ----

std::string Named(std::initializer_list<std::pair<std::int64_t, const char*>> names, std::int64_t value) {
    for (const auto& [v, n] : names)
        if (v == value) return n;
    return "unknown " + std::to_string(value);
}

std::string AccessLevelName(std::int64_t v) {
    return Named({{0, "logout"}, {1, "staff"}, {2, "programs"}, {3, "technology"}, {4, "service"}, {5, "producer"}},
                 v);
}

// The fields whose integer stands for a name, by field name: the same name
// means the same codes in every model's records.
std::optional<std::string> NameOf(std::string_view key, std::int64_t v) {
    if (key == "errors") {
        const auto name = Base::KaErrors_Name(static_cast<Base::KaErrors>(v));
        return name.empty() ? "device state " + std::to_string(v) : std::string(name);
    }
    if (key == "level" || key == "levelActive" || key == "levelMinimal") return AccessLevelName(v);
    if (key == "recLock" || key == "prgLock") return v == 0 ? std::string("unlocked") : AccessLevelName(v);
    if (key == "command")
        return Named({{0, "answer"}, {1, "run"}, {2, "stop"}, {3, "goto"}, {4, "terminate"}, {5, "run_record"},
                      {6, "run_print"}, {7, "delayed_run"}},
                     v);
    if (key == "validity") return Named({{0xAE, "valid"}, {0x33, "corrupted"}, {0x3D, "free"}}, v);
    if (key == "recValidity") return Named({{0, "deleted"}, {1, "running"}, {2, "finished"}}, v);
    if (key == "bValidity") return Named({{0, "free"}, {1, "corrupted"}, {2, "finished"}, {3, "running"}}, v);
    if (key == "programStatus") {
        if (v >= 0 && v < 8) return "step " + std::to_string(v + 1);
        return Named({{8, "end_step"}, {9, "finished"}, {10, "waiting"}, {11, "starting"}, {255, "done"}}, v);
    }
    if (key == "deviceFamily" || key == "family") {
        const auto name = DevicesFamily_Name(static_cast<DevicesFamily>(v));
        return name.empty() ? "unknown " + std::to_string(v) : std::string(name);
    }
    return std::nullopt;
}

// The fields that hold a device time (seconds since 2000-01-01 00:00:00).
bool IsDeviceTime(std::string_view key) {
    static const std::set<std::string_view> keys = {
        "dwTime",           "dwSecTime",          "dwRecordTime",     "dwLastModify",        "dwLastRunning",
        "dwTimeOfChange",   "dwClearDateTime",    "dwProgramStartTime", "dwProgramEndTime", "dwProgramChangeDate"};
    return keys.contains(key);
}

std::string DeviceTimeIso(std::uint32_t seconds) {
    Telvik::Clock::Info_DateTime t;
    Telvik::Clock::ClockConvertors::ConvertSecondsToTime(seconds, t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned(t.wYear), unsigned(t.bMonth),
                  unsigned(t.bDay), unsigned(t.bHour), unsigned(t.bMinute), unsigned(t.bSecond));
    return text;
}

constexpr std::string_view NameSuffix = "_name", TimeSuffix = "_utc";

// A key that only stands beside a raw field (a name or a date made of it).
bool IsBeside(const std::string& key, const std::function<bool(const std::string&)>& isField) {
    for (const auto suffix : {NameSuffix, TimeSuffix})
        if (EndsWith(key, suffix) && isField(key.substr(0, key.size() - suffix.size()))) return true;
    return false;
}

// ---- the JSON writer ----

JsonWriter::JsonWriter() = default;
JsonWriter::~JsonWriter() = default;

void JsonWriter::Put(Json value) {
    if (stack_.empty()) {
        done_ = std::move(value);
        return;
    }
    auto& top = stack_.back();
    if (top.value.is_object())
        top.value[top.key] = std::move(value);
    else
        top.value.push_back(std::move(value));
}

void JsonWriter::BeginRecord() { stack_.push_back({Json::object(), {}}); }
void JsonWriter::Key(std::string_view name) { stack_.back().key = name; }
void JsonWriter::EndRecord() {
    Json v = std::move(stack_.back().value);
    stack_.pop_back();
    Put(std::move(v));
}
void JsonWriter::BeginList() { stack_.push_back({Json::array(), {}}); }
void JsonWriter::EndList() { EndRecord(); }
void JsonWriter::Null() { Put(nullptr); }
void JsonWriter::Integer(std::int64_t value) { Put(value); }
void JsonWriter::Number(double value, bool single) {
    if (!std::isfinite(value)) return Put(nullptr); // JSON has no NaN or infinity
    if (single) {
        // The shortest text that reads back as the same float (23.7, not the
        // 23.700000762939453 of the double it widens to), as a double.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
        double shortest = value;
        std::from_chars(text, end, shortest);
        return Put(shortest);
    }
    Put(value);
}
void JsonWriter::Text(std::string_view value) {
    // A fixed-width text of the device ends in NULs: not part of the text.
    while (!value.empty() && value.back() == '\0')
        value.remove_suffix(1);
    Put(std::string(value));
}
Json JsonWriter::Take() { return std::move(done_); }

// ---- the JSON reader ----

JsonReader::JsonReader(const Json& in, std::string path) { places_.push_back({&in, std::move(path), {}}); }
JsonReader::~JsonReader() = default;

void JsonReader::Fail(const std::string& what) { throw ArgumentError(Here().path, what); }

bool JsonReader::IsNull() { return Here().value->is_null(); }
bool JsonReader::IsText() { return Here().value->is_string(); }

void JsonReader::BeginRecord() {
    if (!Here().value->is_object())
        throw ArgumentError(Here().path.empty() ? "(document)" : Here().path, "expected an object");
    Here().known.clear();
}

bool JsonReader::Enter(std::string_view name) {
    auto& here = Here();
    here.known.emplace_back(name);
    const auto it = here.value->find(std::string(name));
    if (it == here.value->end()) {
        leftOut_.push_back(FieldPath(here.path, name));
        return false;
    }
    const Json* at = &*it;
    places_.push_back({at, FieldPath(here.path, name), {}});
    return true;
}

void JsonReader::Leave() { places_.pop_back(); }

bool JsonReader::Has(std::string_view name) {
    return Here().value->is_object() && Here().value->contains(std::string(name));
}

void JsonReader::Skip(std::string_view name) { Here().known.emplace_back(name); }

void JsonReader::EndRecord() {
    const auto& here = Here();
    const auto known = [&here](const std::string& key) {
        return std::find(here.known.begin(), here.known.end(), key) != here.known.end();
    };
    // The names and dates printed beside raw fields go back in as they stand.
    for (auto it = here.value->begin(); it != here.value->end(); ++it)
        if (!known(it.key()) && !IsBeside(it.key(), known))
            throw ArgumentError(FieldPath(here.path, it.key()), "no such field");
}

std::size_t JsonReader::BeginList(std::optional<std::size_t> fixed) {
    const Json& v = *Here().value;
    if (fixed && (!v.is_array() || v.size() != *fixed)) Fail("expected an array of " + std::to_string(*fixed));
    if (!v.is_array()) Fail("expected an array");
    return v.size();
}

void JsonReader::EnterElement(std::size_t index) {
    const Json* at = &(*Here().value)[index];
    places_.push_back({at, Here().path + "[" + std::to_string(index) + "]", {}});
}

void JsonReader::EndList() {}

std::uint64_t JsonReader::Integer(std::int64_t min, std::uint64_t max) {
    const Json& in = *Here().value;
    if (!in.is_number_integer() && !(in.is_number_float() && std::floor(in.get<double>()) == in.get<double>()))
        Fail("expected an integer");
    const double asDouble = in.get<double>();
    if (asDouble < static_cast<double>(min) || asDouble > static_cast<double>(max))
        Fail("out of range " + std::to_string(static_cast<long long>(min)) + ".." +
             std::to_string(static_cast<unsigned long long>(max)));
    return in.is_number_unsigned() ? in.get<std::uint64_t>() : static_cast<std::uint64_t>(in.get<std::int64_t>());
}

bool JsonReader::Boolean() {
    if (Here().value->is_boolean()) return Here().value->get<bool>();
    return Integer(0, 255) != 0;
}

double JsonReader::Number() {
    if (!Here().value->is_number()) Fail("expected a number");
    return Here().value->get<double>();
}

void JsonReader::Text(std::string& into) {
    if (!Here().value->is_string()) Fail("expected a text");
    into = Here().value->get<std::string>();
}

// ---- calls ----

namespace {

struct Prepared {
    const Catalog::Operation* op;
    Json args;
    bool reads;
};

Prepared Prepare(DeviceDriverBase& driver, std::string_view name, const Json& given) {
    const auto& catalogue = CatalogueOf(driver);
    const auto it = catalogue.ops.find(name);
    if (it == catalogue.ops.end()) {
        std::string nearest;
        std::size_t best = std::string::npos;
        for (const auto& info : catalogue.infos) {
            const auto d = Distance(name, info.name);
            if (d < best) best = d, nearest = info.name;
        }
        throw UnknownOperation("no such operation " + std::string(name) +
                               (nearest.empty() ? std::string() : " (the nearest is " + nearest + ")"));
    }
    const auto* op = it->second;
    if (!given.is_object() && !given.is_null()) throw ArgumentError("", "arguments must be a JSON object");
    Json args = given.is_null() ? Json::object() : given;
    // What a _Get printed goes back as it stands.
    for (const char* printed : {"result", "result_name"})
        if (std::find(op->parameters.begin(), op->parameters.end(), printed) == op->parameters.end())
            args.erase(printed);
    const auto isParameter = [op](const std::string& key) {
        return std::find(op->parameters.begin(), op->parameters.end(), key) != op->parameters.end();
    };
    for (auto a = args.begin(); a != args.end();) {
        if (isParameter(a.key())) {
            ++a;
        } else if (IsBeside(a.key(), isParameter)) {
            a = args.erase(a);
        } else {
            throw ArgumentError("", "operation " + op->name + " has no parameter " + a.key());
        }
    }
    return {op, std::move(args), EndsWith(op->name, "_Get") || EndsWith(op->name, "_Count")};
}

// The left-out paths that the user is asked for: not those of parameters
// the operation only fills, nor a record's `errors`, which the driver sets.
std::vector<std::string> Asked(const Catalog::Operation& op, const std::vector<std::string>& leftOut) {
    std::vector<std::string> paths;
    for (const auto& path : leftOut) {
        if (std::find(op.outputs.begin(), op.outputs.end(), ParameterOf(path)) != op.outputs.end()) continue;
        if (path.find_first_of(".[") != std::string::npos && EndsWith(path, ".errors")) continue;
        if (std::find(op.filled.begin(), op.filled.end(), path) != op.filled.end()) continue;
        paths.push_back(path);
    }
    return paths;
}

Json Run(DeviceDriverBase& driver, const Catalog::Operation& op, const Json& args,
         const std::function<bool(const std::vector<std::string>&)>& ready) {
    JsonReader reader(args);
    JsonWriter writer;
    writer.BeginRecord();
    const auto result =
        op.invoke(driver, reader, [&] { return ready ? ready(reader.LeftOut()) : true; }, writer);
    writer.EndRecord();
    if (!result) return nullptr;
    Json out = ResultJson(*result);
    Json fields = writer.Take();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out[it.key()] = std::move(it.value());
    // A secret is never echoed, whatever the record's own shape writes.
    for (const auto& path : op.secrets) {
        std::string pointer = "/" + path;
        std::replace(pointer.begin(), pointer.end(), '.', '/');
        const auto p = Json::json_pointer(pointer);
        if (out.contains(p) && out[p].is_string() && !out[p].get_ref<const std::string&>().empty()) out[p] = "********";
    }
    return out;
}

} // namespace

Json Call(DeviceDriverBase& driver, std::string_view name, const Json& given, const CallOptions& options) {
    auto [op, args, reads] = Prepare(driver, name, given);
    std::vector<std::string> asked;
    bool readFirst = false;
    Json out = Run(driver, *op, args, [&](const std::vector<std::string>& leftOut) {
        asked = Asked(*op, leftOut);
        if (reads || asked.empty()) return true;
        const auto inRecord = [&](const std::string& path) {
            return std::find(op->records.begin(), op->records.end(), ParameterOf(path)) != op->records.end();
        };
        if (options.readBeforeWrite && EndsWith(op->name, "_Set") &&
            std::any_of(asked.begin(), asked.end(), inRecord)) {
            readFirst = true;
            return false;
        }
        if (options.leftOut) options.leftOut(asked);
        return true;
    });
    if (!readFirst) return out;

    // Read, change, write: the records are read under the same other
    // arguments. A parameter left out whole that the read does not fill (an
    // index) is sent as its default, as the read was.
    std::vector<std::string> partial; // the records with fields left out
    for (const auto& path : asked)
        if (path.find_first_of(".[") != std::string::npos &&
            std::find(partial.begin(), partial.end(), ParameterOf(path)) == partial.end())
            partial.push_back(ParameterOf(path));
    const auto isRecord = [&](const std::string& parameter) {
        return std::find(op->records.begin(), op->records.end(), parameter) != op->records.end();
    };
    const auto refuse = [&](const std::string& why) {
        throw ArgumentError(asked.front(), "left out, and " + why + "; nothing was written");
    };
    if (partial.size() > 1) refuse("fields of more than one record are missing");
    const std::string getName = op->name.substr(0, op->name.size() - 4) + "_Get";
    const auto& catalogue = CatalogueOf(driver);
    const auto get = catalogue.ops.find(getName);
    if (get == catalogue.ops.end() || get->second->parameters != op->parameters)
        refuse("the record cannot be read first (no " + getName + " with the same parameters)");
    Json getArgs = args;
    for (const auto& p : partial)
        getArgs.erase(p);
    const Json read = Run(driver, *get->second, getArgs, {});
    const auto result = static_cast<Base::KaErrors>(read.value("result", 0));
    if (!Base::KaErrors_Decoder::IsSuccess(result) || result == Base::data_record_corrupted)
        throw ReadFirstFailed(op->name + ": the record could not be read first (" + getName + ": " +
                                  read.value("result_name", std::string()) + "); nothing was written",
                              result);
    std::vector<std::string> taken, zero;
    for (const auto& path : asked) {
        const auto parameter = ParameterOf(path);
        if (!isRecord(parameter)) {
            zero.push_back(path);
            continue;
        }
        if (!read.contains(parameter)) refuse("the record cannot be read first");
        taken.push_back(path);
        if (parameter == path) args[parameter] = read[parameter];
    }
    for (const auto& p : partial)
        args[p] = Overlay(read[p], args[p]);
    if (!zero.empty() && options.leftOut) options.leftOut(zero);
    if (!taken.empty()) {
        if (options.takenFromRead)
            options.takenFromRead(taken);
        else if (options.leftOut)
            options.leftOut(taken);
    }
    return Run(driver, *op, args, {});
}

Json Annotated(const Json& document) {
    if (document.is_array()) {
        Json out = Json::array();
        for (const auto& e : document)
            out.push_back(Annotated(e));
        return out;
    }
    if (!document.is_object()) return document;
    Json out = Json::object();
    for (auto it = document.begin(); it != document.end(); ++it) {
        const std::string& key = it.key();
        out[key] = Annotated(it.value());
        if (!it.value().is_number_integer()) continue;
        const auto v = it.value().get<std::int64_t>();
        if (auto name = NameOf(key, v)) out[key + std::string(NameSuffix)] = *name;
        // An acquisition's measured value counts time with its quantity: not a date.
        else if (IsDeviceTime(key) && !document.contains("qwQuantum") && v >= 0 && v <= 0xFFFFFFFF)
            out[key + std::string(TimeSuffix)] = DeviceTimeIso(static_cast<std::uint32_t>(v));
    }
    return out;
}

} // namespace Corvane::Controlers::JsonCalls
