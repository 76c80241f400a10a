#pragma once

// The catalogue of a driver's operations: each model's driver publishes its
// operations by name (the member function, its parameter names, which of them
// the operation only fills, which fields carry a secret), so that any front
// end can call an operation by its name without knowing the model.
//
// Arguments and results travel through two small interfaces that a front end
// implements for its own format (JSON, a form, a script's values): a Reader
// that a record is read from and a Writer that a record is written to, field
// by field. The records are walked by the templates below over the field lists
// of Fields.h; a record whose fields cannot be walked by its list (a union's
// views, private members, a number that is printed masked) has a
// specialisation of Catalog::Shape beside its driver's catalogue, which wins
// over its list:
//
//   template <> struct Catalog::Shape<K40::ProgramOne_Relay> : Catalog::ShapeOf {
//       template <class V, class R> static void visit(V& v, R& r) { v("programFunction", r.programFunction); ... }
//   };
//
// v(name, field) reads or writes one field, v.Skip(name) accepts a name that
// this reading passes over; V::kReading tells the two walks apart.
//
// No format here: the header needs the standard library and the records only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "driverbase/CommonRecords.h"
#include "driverbase/DeviceDriverBase.h"
#include "driverbase/Export.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "portlink/Trace.h"

namespace Corvane::Controlers::Catalog {

// Where arguments are read from: a tree of records, lists and values, with a
// place that the walk moves. Every failure (a value of the wrong kind, out of
// its range, a name that is no field) raises the front end's own exception
// naming the place: nothing of a call is sent before its arguments are read.
class DRIVERBASE_API Reader {
public:
    virtual ~Reader();
    // The value at the place is there but empty (an absent optional).
    virtual bool IsNull() = 0;
    // The value at the place is a text (a number given as its digits).
    virtual bool IsText() = 0;

    // A record at the place: its fields one by one, each entered when the
    // document has it; a field left out keeps its value and is noted.
    virtual void BeginRecord() = 0;
    // The record has the field `name`: the place moves into it, true. False
    // when it is left out.
    virtual bool Enter(std::string_view name) = 0;
    virtual void Leave() = 0;
    // The record at the place has the field `name` (the place stays).
    virtual bool Has(std::string_view name) = 0;
    // A name of the record that this reading passes over.
    virtual void Skip(std::string_view name) = 0;
    // Names that are no field of the record are refused.
    virtual void EndRecord() = 0;

    // A list at the place, of exactly `fixed` elements when given: its length.
    virtual std::size_t BeginList(std::optional<std::size_t> fixed) = 0;
    virtual void EnterElement(std::size_t index) = 0;
    virtual void EndList() = 0;

    // An integer within min..max, returned as its two's complement bits.
    virtual std::uint64_t Integer(std::int64_t min, std::uint64_t max) = 0;
    // A truth value (true/false or an integer 0..255, non-zero being true).
    virtual bool Boolean() = 0;
    virtual double Number() = 0;
    // A text, into the string given (a password is read in place).
    virtual void Text(std::string& into) = 0;
    // Raises the front end's exception for the place.
    [[noreturn]] virtual void Fail(const std::string& what) = 0;
};

// Where results are written: the same tree, written in order.
class DRIVERBASE_API Writer {
public:
    virtual ~Writer();
    virtual void BeginRecord() = 0;
    // The next value written is the field `name` of the record.
    virtual void Key(std::string_view name) = 0;
    virtual void EndRecord() = 0;
    virtual void BeginList() = 0;
    virtual void EndList() = 0;
    virtual void Null() = 0;
    virtual void Integer(std::int64_t value) = 0;
    // A floating-point field; `single` when it is a float (its shortest form
    // is that of the float, not of the double it widens to).
    virtual void Number(double value, bool single) = 0;
    virtual void Text(std::string_view value) = 0;
};

template <class T> struct Shape; // specialised for records walked their own way

// The base of every specialisation of Shape.
struct ShapeOf {
    static constexpr bool kShaped = true;
};

template <class T>
concept Shaped = requires { Shape<std::remove_cv_t<T>>::kShaped; };

template <class T>
concept Record = Shaped<T> || Fields::Listed<T>;

// Calls v(name, field) for every field of a record, from its shape or else
// from its own list.
template <class V, class R> void VisitFields(V& v, R& record) {
    if constexpr (Shaped<R>)
        Shape<std::remove_cv_t<R>>::visit(v, record);
    else
        Fields::Visit(record, [&v](std::string_view name, auto& field) { v(name, field); });
}

// ---- reading ----

template <class T> void Read(Reader& in, T& value);

struct ReadVisitor {
    static constexpr bool kReading = true;
    Reader& in;
    template <class F> void operator()(std::string_view name, F& field) {
        if (in.Enter(name)) {
            Read(in, field);
            in.Leave();
        }
    }
    void Skip(std::string_view name) { in.Skip(name); }
};

template <class T> void ReadContainer(Reader& in, std::optional<T>& value) {
    if (in.IsNull()) {
        value.reset();
        return;
    }
    T inner{};
    Read(in, inner);
    value = std::move(inner);
}
template <class T, std::size_t N> void ReadContainer(Reader& in, std::array<T, N>& value) {
    in.BeginList(N);
    for (std::size_t i = 0; i < N; ++i) {
        in.EnterElement(i);
        Read(in, value[i]);
        in.Leave();
    }
    in.EndList();
}
template <class T> void ReadContainer(Reader& in, std::vector<T>& value) {
    const auto n = in.BeginList(std::nullopt);
    value.assign(n, T{});
    for (std::size_t i = 0; i < n; ++i) {
        in.EnterElement(i);
        Read(in, value[i]);
        in.Leave();
    }
    in.EndList();
}

template <class I> I ReadInteger(Reader& in) {
    using L = std::numeric_limits<I>;
    return static_cast<I>(in.Integer(static_cast<std::int64_t>(L::min()), static_cast<std::uint64_t>(L::max())));
}

template <class T> void Read(Reader& in, T& value) {
    if constexpr (Record<T>) {
        in.BeginRecord();
        ReadVisitor v{in};
        VisitFields(v, value);
        in.EndRecord();
    } else if constexpr (std::is_same_v<T, bool>) {
        value = in.Boolean();
    } else if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>(ReadInteger<std::underlying_type_t<T>>(in));
    } else if constexpr (std::is_integral_v<T>) {
        value = ReadInteger<T>(in);
    } else if constexpr (std::is_floating_point_v<T>) {
        value = static_cast<T>(in.Number());
    } else if constexpr (std::is_same_v<T, std::string>) {
        in.Text(value);
    } else {
        ReadContainer(in, value);
    }
}

// ---- writing ----

template <class T> void Write(Writer& out, const T& value);

struct WriteVisitor {
    static constexpr bool kReading = false;
    Writer& out;
    template <class F> void operator()(std::string_view name, const F& field) {
        out.Key(name);
        Write(out, field);
    }
    void Skip(std::string_view) {}
};

template <class T> void WriteContainer(Writer& out, const std::optional<T>& value) {
    if (value)
        Write(out, *value);
    else
        out.Null();
}
template <class C> void WriteList(Writer& out, const C& value) {
    out.BeginList();
    for (const auto& e : value)
        Write(out, e);
    out.EndList();
}
template <class T, std::size_t N> void WriteContainer(Writer& out, const std::array<T, N>& value) {
    WriteList(out, value);
}
template <class T> void WriteContainer(Writer& out, const std::vector<T>& value) { WriteList(out, value); }

template <class T> void Write(Writer& out, const T& value) {
    if constexpr (Record<T>) {
        out.BeginRecord();
        WriteVisitor v{out};
        VisitFields(v, value);
        out.EndRecord();
    } else if constexpr (std::is_same_v<T, bool>) {
        out.Integer(value ? 1 : 0);
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
        out.Integer(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        out.Number(static_cast<double>(value), std::is_same_v<T, float>);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.Text(value);
    } else {
        WriteContainer(out, value);
    }
}

// ---- operations ----

// One operation of a driver, callable by its name.
struct Operation {
    std::string name;
    std::vector<std::string> parameters;
    // Parameters passed by reference that the operation only fills (a
    // login's result): what the arguments leave out of them is not missed.
    std::vector<std::string> outputs;
    // Fields that carry a secret ("lpsPassword.szPassword"): never echoed.
    std::vector<std::string> secrets;
    // The parameters that are records or lists (the others are single values).
    std::vector<std::string> records;
    // Fields of the arguments the driver sets itself from the other
    // arguments ("lpcProgram.header.bProgramNumber"): not asked of the
    // caller. A record's `errors` is always one of them.
    std::vector<std::string> filled;
    // Reads every parameter the arguments (a record keyed by parameter name)
    // hold and asks ready() once all are read (nothing is sent before); when
    // it says go, calls the operation and writes every parameter passed by
    // reference under its name to `out` (a record begun by the caller), and
    // returns the result; otherwise returns nothing, having sent nothing. A
    // parameter left out is sent as its default. The driver must be of the
    // operation's model.
    using Ready = std::function<bool()>;
    std::function<std::optional<Base::KaErrors>(DeviceDriverBase& driver, Reader& args, const Ready& ready,
                                                Writer& out)>
        invoke;
};

// The operations of a model, by name.
class DRIVERBASE_API Table {
public:
    // Adds or replaces the operation of the same name.
    void Add(Operation op);
    const Operation* Find(std::string_view name) const;
    const std::map<std::string, Operation, std::less<>>& All() const noexcept { return ops_; }

private:
    std::map<std::string, Operation, std::less<>> ops_;
};

// The operations every controller understands, on DeviceDriverBase.
DRIVERBASE_API const Table& BaseOperations();

// What a model's driver library publishes: its family, its name, how its
// driver is made from the identified device, whether a driver object is one
// of its own, and its operations (the base operations aside).
struct Model {
    DevicesFamily family{};
    std::string name;
    std::function<std::unique_ptr<DeviceDriverBase>(DeviceDriverBase& identified)> make;
    std::function<bool(const DeviceDriverBase&)> owns;
    std::function<const Table&()> operations;
};

// A model's entry for the driver class D.
template <class D>
Model MakeModel(DevicesFamily family, std::string name, const Table& (*operations)()) {
    Model m;
    m.family = family;
    m.name = std::move(name);
    m.make = [](DeviceDriverBase& identified) -> std::unique_ptr<DeviceDriverBase> {
        return std::make_unique<D>(identified);
    };
    m.owns = [](const DeviceDriverBase& d) { return dynamic_cast<const D*>(&d) != nullptr; };
    m.operations = operations;
    return m;
}

namespace detail {
template <class Arg> using Stored = std::remove_cvref_t<Arg>;

// A record that carries a password has it wiped once the call is done.
template <class T> void WipeSecretFields(T& value) noexcept {
    if constexpr (requires { value.szPassword.capacity(); })
        Telvik::IO::CommunicationInterfaces::WipeSecret(value.szPassword);
}

// An index given as a signed number is never negative.
template <class T> void RefuseNegativeIndex(Reader& in, std::string_view name, const T& value) {
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        if (value < 0 && name.size() >= 5 && name.substr(name.size() - 5) == "Index")
            in.Fail("out of range 0.." + std::to_string(std::numeric_limits<T>::max()));
}

template <class Driver, class R, class... Args, std::size_t... I>
std::optional<Base::KaErrors> Invoke(Driver& driver, R (Driver::*fn)(Args...),
                                     const std::array<const char*, sizeof...(Args)>& names, Reader& args,
                                     const std::function<bool()>& ready, Writer& out, std::index_sequence<I...>) {
    std::tuple<Stored<Args>...> values{};
    struct Wipe {
        std::tuple<Stored<Args>...>& values;
        ~Wipe() { (WipeSecretFields(std::get<I>(values)), ...); }
    } wipe{values};
    (
        [&] {
            if (args.Enter(names[I])) {
                Read(args, std::get<I>(values));
                RefuseNegativeIndex(args, names[I], std::get<I>(values));
                args.Leave();
            }
        }(),
        ...);
    if (ready && !ready()) return std::nullopt;
    const auto result = (driver.*fn)(static_cast<Args>(std::get<I>(values))...);
    (
        [&] {
            if constexpr (std::is_lvalue_reference_v<Args> && !std::is_const_v<std::remove_reference_t<Args>>) {
                out.Key(names[I]);
                Write(out, std::get<I>(values));
            }
        }(),
        ...);
    return result;
}
} // namespace detail

// An entry for a member operation of Driver returning KaErrors. Parameters
// passed by value are inputs only; those passed by reference are written
// back after the call.
template <class Driver, class... Args>
Operation MakeOperation(const char* name, Base::KaErrors (Driver::*fn)(Args...),
                        std::array<const char*, sizeof...(Args)> names) {
    Operation op;
    op.name = name;
    for (const char* n : names)
        op.parameters.emplace_back(n);
    std::size_t i = 0;
    ((std::is_arithmetic_v<detail::Stored<Args>> || std::is_enum_v<detail::Stored<Args>>
          ? void(++i)
          : void(op.records.emplace_back(names[i++]))),
     ...);
    op.invoke = [fn, names](DeviceDriverBase& base, Reader& args, const Operation::Ready& ready, Writer& out) {
        auto& driver = static_cast<Driver&>(base);
        return detail::Invoke(driver, fn, names, args, ready, out, std::index_sequence_for<Args...>{});
    };
    return op;
}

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

// The same entry with fields that the driver sets itself.
inline Operation WithFilled(Operation op, std::vector<std::string> filled) {
    op.filled = std::move(filled);
    return op;
}

// ---- shapes several models share ----

// A program's relay (`programFunction`, `bRelayIndex`) whose parameter area
// has a view per function (`segments`, `band`, `servo`, `watching`, `cooler`,
// `programStop`) and is raw (`RawName`, the member `RawArea`) for the
// functions without one. The area is written in every one of its views.
// Reading takes the view of the relay's own function only (the raw area for
// none and unknown functions) and passes over the others: reading all of
// them would let the last one win.
template <const char* RawName, auto RawArea> struct ProgramRelayShape : ShapeOf {
    template <class V, class R> static void visit(V& v, R& r) {
        using F = std::remove_cv_t<decltype(r.programFunction)>;
        v("programFunction", r.programFunction);
        v("bRelayIndex", r.bRelayIndex);
        if constexpr (std::is_const_v<R>) {
            v("segments", r.segments);
            v("band", r.band);
            v("servo", r.servo);
            v("watching", r.watching);
            v("cooler", r.cooler);
            v("programStop", r.programStop);
            v(RawName, r.*RawArea);
        } else {
            bool viewed = false;
            const auto view = [&](F function, const char* name, auto& field) {
                if (r.programFunction == function) {
                    v(name, field);
                    viewed = true;
                } else {
                    v.Skip(name);
                }
            };
            view(F::segments, "segments", r.segments);
            view(F::bands, "band", r.band);
            view(F::servo, "servo", r.servo);
            view(F::watching, "watching", r.watching);
            view(F::cooler, "cooler", r.cooler);
            view(F::programStop, "programStop", r.programStop);
            if (viewed)
                v.Skip(RawName);
            else
                v(RawName, r.*RawArea);
        }
    }
};

// The digits of a password, whole and no more than 0xFFFF; false otherwise.
DRIVERBASE_API bool ParseNumberPassword(const std::string& digits, std::uint16_t& password) noexcept;

// A password record (`level`, `password`) whose password is a number
// 0..65535: read as a number or as its digits in a text, written masked: it
// is a secret and never shown. `ModelName` names the model in the message for
// a password that is not a number.
template <const char* ModelName> struct NumberPasswordShape : ShapeOf {
    template <class V, class R> static void visit(V& v, R& r) {
        v("level", r.level);
        if constexpr (!V::kReading) {
            v("password", std::string("********"));
        } else {
            if (v.in.Enter("password")) {
                if (v.in.IsText()) {
                    std::string digits;
                    v.in.Text(digits);
                    const bool ok = ParseNumberPassword(digits, r.password);
                    Telvik::IO::CommunicationInterfaces::WipeSecret(digits);
                    // The value is never repeated in the message.
                    if (!ok) v.in.Fail(std::string("a ") + ModelName + " password is a number 0..65535");
                } else {
                    Read(v.in, r.password);
                }
                v.in.Leave();
            }
        }
    }
};

// A text password record printed masked (empty stays empty).
struct TextPasswordShape : ShapeOf {
    template <class V, class R> static void visit(V& v, R& r) {
        Fields::Visit(r, [&v](std::string_view name, auto& field) {
            if constexpr (!V::kReading && std::is_same_v<std::remove_cvref_t<decltype(field)>, std::string>) {
                if (name == "szPassword") {
                    const std::string masked = field.empty() ? "" : "********";
                    v(name, masked);
                    return;
                }
            }
            v(name, field);
        });
    }
};

} // namespace Corvane::Controlers::Catalog
