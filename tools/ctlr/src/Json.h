#pragma once

// JSON of host records, written once per record as a list of its fields.
//
// A record is printed and read through the field list beside it in its public
// header (driverbase/Fields.h). A record whose JSON differs from its plain
// fields (a secret printed masked, a union's views) gets a specialisation of
// ctlr::Fields instead, which wins over its list (k40/AccessJson.h and
// k40/ProgramsJson.h have them):
//
//   template <> struct ctlr::Fields<K40::ProgramOne_Relay> : ctlr::FieldList {
//       template <class V, class R> static void visit(V& v, R& r) { v("programFunction", r.programFunction); ... }
//   };
//
// Printing: nested records as objects, fixed arrays and vectors as arrays,
// absent values as null, enumerations and booleans as integers, texts as
// strings, floats as numbers. Reading takes the same shape; a field left out
// keeps its value, and a key that is no field, a field of the wrong type or
// out of its range is an error that names the field's path.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"

namespace ctlr {

using Json = nlohmann::ordered_json;

// A value in a JSON document that cannot become the field it is meant for.
class JsonFieldError : public std::runtime_error {
public:
    JsonFieldError(const std::string& path, const std::string& what)
        : std::runtime_error(path + ": " + what), path_(path) {}
    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
};

struct FieldList {
    static constexpr bool kDefined = true;
};
template <class T> struct Fields; // specialised for records printed their own way

template <class T>
concept Specialised = requires {
    Fields<std::remove_cv_t<T>>::kDefined;
};

template <class T>
concept Record = Specialised<T> || Corvane::Controlers::Fields::Listed<T>;

// Calls v(name, field) for every field of a record, from its specialisation or
// else from its own list.
template <class V, class R> void VisitFields(V& v, R& record) {
    if constexpr (Specialised<R>)
        Fields<std::remove_cv_t<R>>::visit(v, record);
    else
        Corvane::Controlers::Fields::Visit(record,
                                           [&v](std::string_view name, auto& field) { v(name, field); });
}

// ---- printing ----

template <class T> Json ToJson(const T& value);
template <class T> Json ToJsonContainer(const std::optional<T>& value);
template <class T, std::size_t N> Json ToJsonContainer(const std::array<T, N>& value);
template <class T> Json ToJsonContainer(const std::vector<T>& value);

struct PrintVisitor {
    Json& out;
    template <class F> void operator()(std::string_view name, const F& field) { out[name] = ToJson(field); }
};

template <class T> Json ToJson(const T& value) {
    if constexpr (Record<T>) {
        Json out = Json::object();
        PrintVisitor v{out};
        VisitFields(v, value);
        return out;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return nullptr; // JSON has no NaN or infinity
        return static_cast<double>(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else {
        return ToJsonContainer(value);
    }
}

template <class T> Json ToJsonContainer(const std::optional<T>& value) {
    return value ? ToJson(*value) : Json(nullptr);
}
template <class T, std::size_t N> Json ToJsonContainer(const std::array<T, N>& value) {
    Json out = Json::array();
    for (const auto& e : value)
        out.push_back(ToJson(e));
    return out;
}
template <class T> Json ToJsonContainer(const std::vector<T>& value) {
    Json out = Json::array();
    for (const auto& e : value)
        out.push_back(ToJson(e));
    return out;
}

// ---- reading ----

// Reading is strict about names and lenient about absence: a key that is not
// a field of its record is an error naming its path, wherever it stands; a
// field the document leaves out keeps its value (zero in a fresh record), and
// its path is noted so that a write can say what it sent as zero.
struct LeftOut {
    std::vector<std::string> paths;
};

inline std::string FieldPath(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

template <class T>
void FromJson(const Json& in, T& value, const std::string& path, LeftOut* leftOut = nullptr);
template <class T>
void FromJsonContainer(const Json& in, std::optional<T>& value, const std::string& path, LeftOut* leftOut);
template <class T, std::size_t N>
void FromJsonContainer(const Json& in, std::array<T, N>& value, const std::string& path, LeftOut* leftOut);
template <class T>
void FromJsonContainer(const Json& in, std::vector<T>& value, const std::string& path, LeftOut* leftOut);

struct ReadVisitor {
    const Json& in;
    const std::string& path;
    LeftOut* leftOut;
    std::vector<std::string> known; // the record's names met so far

    template <class F> void operator()(std::string_view name, F& field) {
        known.emplace_back(name);
        const std::string at = FieldPath(path, name);
        if (const auto it = in.find(std::string(name)); it != in.end())
            FromJson(*it, field, at, leftOut);
        else if (leftOut != nullptr)
            leftOut->paths.push_back(at);
    }
    // A name of the record that this reading passes over (the views of a
    // union other than the one its tag selects): accepted, not read.
    void Skip(std::string_view name) { known.emplace_back(name); }

    void RefuseUnknown() const {
        for (auto it = in.begin(); it != in.end(); ++it) {
            bool isKnown = false;
            for (const auto& name : known)
                isKnown = isKnown || name == it.key();
            if (!isKnown) throw JsonFieldError(FieldPath(path, it.key()), "no such field");
        }
    }
};

template <class I> I IntegerFromJson(const Json& in, const std::string& path) {
    using Limits = std::numeric_limits<I>;
    if (!in.is_number_integer() &&
        !(in.is_number_float() && std::floor(in.get<double>()) == in.get<double>()))
        throw JsonFieldError(path, "expected an integer");
    const double asDouble = in.get<double>();
    if (asDouble < static_cast<double>(Limits::min()) || asDouble > static_cast<double>(Limits::max()))
        throw JsonFieldError(path, "out of range " + std::to_string(static_cast<long long>(Limits::min())) +
                                       ".." + std::to_string(static_cast<unsigned long long>(Limits::max())));
    return in.is_number_unsigned() ? static_cast<I>(in.get<std::uint64_t>())
                                   : static_cast<I>(in.get<std::int64_t>());
}

template <class T> void FromJson(const Json& in, T& value, const std::string& path, LeftOut* leftOut) {
    if constexpr (Record<T>) {
        if (!in.is_object()) throw JsonFieldError(path.empty() ? "(document)" : path, "expected an object");
        ReadVisitor v{in, path, leftOut, {}};
        VisitFields(v, value);
        v.RefuseUnknown();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (in.is_boolean())
            value = in.get<bool>();
        else
            value = IntegerFromJson<std::uint8_t>(in, path) != 0;
    } else if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>(IntegerFromJson<std::underlying_type_t<T>>(in, path));
    } else if constexpr (std::is_integral_v<T>) {
        value = IntegerFromJson<T>(in, path);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!in.is_number()) throw JsonFieldError(path, "expected a number");
        value = static_cast<T>(in.get<double>());
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!in.is_string()) throw JsonFieldError(path, "expected a text");
        value = in.get<std::string>();
    } else {
        FromJsonContainer(in, value, path, leftOut);
    }
}

template <class T>
void FromJsonContainer(const Json& in, std::optional<T>& value, const std::string& path, LeftOut* leftOut) {
    if (in.is_null()) {
        value.reset();
        return;
    }
    T inner{};
    FromJson(in, inner, path, leftOut);
    value = std::move(inner);
}
template <class T, std::size_t N>
void FromJsonContainer(const Json& in, std::array<T, N>& value, const std::string& path, LeftOut* leftOut) {
    if (!in.is_array() || in.size() != N)
        throw JsonFieldError(path, "expected an array of " + std::to_string(N));
    for (std::size_t i = 0; i < N; ++i)
        FromJson(in[i], value[i], path + "[" + std::to_string(i) + "]", leftOut);
}
template <class T>
void FromJsonContainer(const Json& in, std::vector<T>& value, const std::string& path, LeftOut* leftOut) {
    if (!in.is_array()) throw JsonFieldError(path, "expected an array");
    value.assign(in.size(), T{});
    for (std::size_t i = 0; i < in.size(); ++i)
        FromJson(in[i], value[i], path + "[" + std::to_string(i) + "]", leftOut);
}

} // namespace ctlr
