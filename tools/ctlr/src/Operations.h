#pragma once

// `ctlr call`: every operation of a driver by its name, from one table per
// driver. An entry is made from the member function and the names of its
// parameters; arguments come from a JSON object keyed by those names, and the
// records the operation filled or read (every parameter passed by reference)
// are printed under the same names next to the result.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Json.h"
#include "driverbase/DeviceDriverBase.h"
#include "driverbase/KaErrors.h"
#include "portlink/Trace.h"

namespace ctlr {

struct Operation {
    std::string name;
    std::vector<std::string> parameters;
    // Fields that carry a secret ("lpsPassword.szPassword"): never taken from
    // the command line; from standard input or CTLR_PASSWORD instead.
    std::vector<std::string> secrets;
    // Parameters passed by reference that the operation only fills (a
    // login's result): what the JSON leaves out of them is not sent.
    std::vector<std::string> outputs;
    // Reads the arguments, tells leftOut which of them (and which fields of
    // them) the JSON left out, then calls the operation. Nothing is sent when
    // the arguments cannot be read.
    std::function<Json(Corvane::Controlers::DeviceDriverBase& driver, const Json& args,
                       const std::function<void(const std::vector<std::string>&)>& leftOut)>
        call;
};

class OperationTable {
public:
    void Add(Operation op) {
        const std::string key = op.name;
        ops_.insert_or_assign(key, std::move(op));
    }
    const Operation* Find(const std::string& name) const {
        const auto it = ops_.find(name);
        return it == ops_.end() ? nullptr : &it->second;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& [name, op] : ops_)
            names.push_back(name);
        return names;
    }
    std::size_t Size() const noexcept { return ops_.size(); }

private:
    std::map<std::string, Operation> ops_;
};

Json ResultJson(Corvane::Controlers::Base::KaErrors result);

namespace detail {
template <class Arg> using Stored = std::remove_cvref_t<Arg>;

// A record that carries a password has it wiped once the call is done.
template <class T> void WipeSecretFields(T& value) noexcept {
    if constexpr (requires { value.szPassword.capacity(); })
        Telvik::IO::CommunicationInterfaces::WipeSecret(value.szPassword);
}

template <class Driver, class R, class... Args, std::size_t... I>
Json Invoke(Driver& driver, R (Driver::*fn)(Args...), const std::array<const char*, sizeof...(Args)>& names,
            const Json& args, const std::function<void(const std::vector<std::string>&)>& leftOut,
            std::index_sequence<I...>) {
    std::tuple<Stored<Args>...> values{};
    LeftOut absent;
    (
        [&] {
            if (const auto it = args.find(names[I]); it != args.end())
                FromJson(*it, std::get<I>(values), names[I], &absent);
            else
                absent.paths.emplace_back(names[I]);
        }(),
        ...);
    if (leftOut) leftOut(absent.paths);
    const auto result = (driver.*fn)(static_cast<Args>(std::get<I>(values))...);
    Json out = ResultJson(result);
    (
        [&] {
            if constexpr (std::is_lvalue_reference_v<Args> && !std::is_const_v<std::remove_reference_t<Args>>)
                out[names[I]] = ToJson(std::get<I>(values));
        }(),
        ...);
    (WipeSecretFields(std::get<I>(values)), ...);
    return out;
}
} // namespace detail

// The same entry with fields that carry a secret.
inline Operation WithSecrets(Operation op, std::vector<std::string> secrets) {
    op.secrets = std::move(secrets);
    return op;
}

// The same entry with parameters that the operation only fills.
inline Operation WithOutputs(Operation op, std::vector<std::string> outputs) {
    op.outputs = std::move(outputs);
    return op;
}

// An entry for a member operation of Driver returning KaErrors. Parameters
// passed by value are inputs only; those passed by reference are printed.
template <class Driver, class... Args>
Operation MakeOperation(const char* name, Corvane::Controlers::Base::KaErrors (Driver::*fn)(Args...),
                        std::array<const char*, sizeof...(Args)> names) {
    Operation op;
    op.name = name;
    for (const char* n : names)
        op.parameters.emplace_back(n);
    op.call = [fn, names](Corvane::Controlers::DeviceDriverBase& base, const Json& args,
                          const std::function<void(const std::vector<std::string>&)>& leftOut) {
        auto& driver = static_cast<Driver&>(base);
        return detail::Invoke(driver, fn, names, args, leftOut, std::index_sequence_for<Args...>{});
    };
    return op;
}

} // namespace ctlr
