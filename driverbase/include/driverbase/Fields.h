#pragma once

// Field lists of host records.
//
// Every host record names its fields once, with their names, right after its
// definition in its public header:
//
//   struct Identification_SerialNumber {
//       std::uint32_t dwNumber = 0;
//       std::uint32_t dwTime = 0;
//   };
//   DRIVERBASE_FIELDS(Identification_SerialNumber, dwNumber, dwTime);
//
// The list serves whatever treats a record field by field: a host's JSON,
// printers in tests, comparisons. Fields::Visit(record, visitor) calls
// visitor(name, field) for each field in declaration order, the field const
// when the record is. Records keep a defaulted operator==, which takes every
// member already; Fields::Equal is for a record that cannot default it.
//
// The macro checks the list against the record when it is compiled: the list
// must have as many entries as the record has data members, and name each of
// them once. The count is checked by binding the record to exactly that many
// names (a structured binding), which is a compile error when a field is left
// out or one too many is listed; a field listed twice (in the place of another)
// fails a static_assert. So a field added to a record and forgotten in its list
// does not compile. A structured binding counts data members exactly, whatever
// their types and the record's constructors (where counting the initialisers
// an aggregate takes is thrown off by brace elision and converting
// constructors), and GCC 12 and clang 14 agree on it. It needs every data
// member public and in the record's own class: a record with an anonymous
// union (a union view) or non-public members has no list here, and where it is
// used (a tool's JSON) its fields are treated explicitly.
//
// The header needs nothing but the standard library: no JSON, no streams.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Corvane::Controlers::Fields {

// One field: its name and where it is in the record.
template <class R, class M> struct Field {
    using Record = R;
    using Type = M;
    std::string_view name;
    M R::*member;
};

template <class R, class M> constexpr Field<R, M> Entry(std::string_view name, M R::*member) noexcept {
    return {name, member};
}

// The fields of a record R, in order.
template <class R, class... M> struct List {
    static constexpr std::size_t size = sizeof...(M);
    std::tuple<Field<R, M>...> fields;
};

template <class R, class... M> constexpr List<R, M...> Make(Field<R, M>... fields) noexcept {
    return List<R, M...>{{fields...}};
}

// A record with a field list: FieldsOf(std::type_identity<R>) found beside it.
template <class R>
concept Listed = requires {
    FieldsOf(std::type_identity<std::remove_cv_t<R>>{});
};

template <Listed R> constexpr auto ListOf() noexcept {
    return FieldsOf(std::type_identity<std::remove_cv_t<R>>{});
}

// Calls visitor(name, field) for every field of the record, in order.
template <Listed R, class V> constexpr void Visit(R& record, V&& visitor) {
    constexpr auto list = ListOf<R>();
    std::apply([&](const auto&... field) { (visitor(field.name, record.*(field.member)), ...); },
               list.fields);
}

// The number of fields in the record's list.
template <Listed R> inline constexpr std::size_t Count = decltype(ListOf<R>())::size;

// Field by field, in order: the same result as a defaulted operator== for a
// record whose fields all compare.
template <Listed R> constexpr bool Equal(const R& a, const R& b) {
    constexpr auto list = ListOf<R>();
    return std::apply([&](const auto&... field) { return ((a.*(field.member) == b.*(field.member)) && ...); },
                      list.fields);
}

namespace detail {

template <class A, class B> constexpr bool SameMember(const A& a, const B& b) noexcept {
    if constexpr (std::is_same_v<typename A::Type, typename B::Type>)
        return a.member == b.member;
    else
        return false;
}

// True when no member and no name is listed twice.
template <class L> constexpr bool EachOnce(const L& list) noexcept {
    return std::apply(
        [](const auto&... a) {
            const auto once = [&](const auto& x) {
                return ((SameMember(x, a) ? 1 : 0) + ...) == 1 && ((x.name == a.name ? 1 : 0) + ...) == 1;
            };
            return (once(a) && ...);
        },
        list.fields);
}

// Binds a record to N names; does not compile unless the record has exactly N
// data members. The return type is deduced, so that naming the call's type
// (as Binds does) compiles its body.
template <class R> struct Probe {
    template <std::size_t N> static constexpr auto Bind(R& r) noexcept {
        static_assert(N >= 1 && N <= 40, "a field list of 1 to 40 fields");
        // clang-format off
        if constexpr (N == 1) { [[maybe_unused]] auto& [f1] = r; }
        else if constexpr (N == 2) { [[maybe_unused]] auto& [f1,f2] = r; }
        else if constexpr (N == 3) { [[maybe_unused]] auto& [f1,f2,f3] = r; }
        else if constexpr (N == 4) { [[maybe_unused]] auto& [f1,f2,f3,f4] = r; }
        else if constexpr (N == 5) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5] = r; }
        else if constexpr (N == 6) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6] = r; }
        else if constexpr (N == 7) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7] = r; }
        else if constexpr (N == 8) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8] = r; }
        else if constexpr (N == 9) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9] = r; }
        else if constexpr (N == 10) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10] = r; }
        else if constexpr (N == 11) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11] = r; }
        else if constexpr (N == 12) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12] = r; }
        else if constexpr (N == 13) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13] = r; }
        else if constexpr (N == 14) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14] = r; }
        else if constexpr (N == 15) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15] = r; }
        else if constexpr (N == 16) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16] = r; }
        else if constexpr (N == 17) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17] = r; }
        else if constexpr (N == 18) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18] = r; }
        else if constexpr (N == 19) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19] = r; }
        else if constexpr (N == 20) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20] = r; }
        else if constexpr (N == 21) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21] = r; }
        else if constexpr (N == 22) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22] = r; }
        else if constexpr (N == 23) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23] = r; }
        else if constexpr (N == 24) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24] = r; }
        else if constexpr (N == 25) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25] = r; }
        else if constexpr (N == 26) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26] = r; }
        else if constexpr (N == 27) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27] = r; }
        else if constexpr (N == 28) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28] = r; }
        else if constexpr (N == 29) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29] = r; }
        else if constexpr (N == 30) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30] = r; }
        else if constexpr (N == 31) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31] = r; }
        else if constexpr (N == 32) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32] = r; }
        else if constexpr (N == 33) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32,f33] = r; }
        else if constexpr (N == 34) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32,f33,f34] = r; }
        else if constexpr (N == 35) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32,f33,f34,f35] = r; }
        else if constexpr (N == 36) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32,f33,f34,f35,f36] = r; }
        else if constexpr (N == 37) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32,f33,f34,f35,f36,f37] = r; }
        else if constexpr (N == 38) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32,f33,f34,f35,f36,f37,f38] = r; }
        else if constexpr (N == 39) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32,f33,f34,f35,f36,f37,f38,f39] = r; }
        else if constexpr (N == 40) { [[maybe_unused]] auto& [f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f21,f22,f23,f24,f25,f26,f27,f28,f29,f30,f31,f32,f33,f34,f35,f36,f37,f38,f39,f40] = r; }
        // clang-format on
        return true;
    }
};

template <class R, std::size_t N>
inline constexpr bool Binds = std::is_same_v<decltype(Probe<R>::template Bind<N>(std::declval<R&>())), bool>;

} // namespace detail

// True for a record whose list names each of its data members once; a list
// that leaves one out does not compile.
template <Listed R>
inline constexpr bool Complete = detail::EachOnce(ListOf<R>()) && detail::Binds<R, Count<R>>;

} // namespace Corvane::Controlers::Fields

// ---- the list macro ----

#define DRIVERBASE_FIELDS_PARENS ()
// Each field is one more rescan: 4 * 4 * 4 = 64 fields at most.
#define DRIVERBASE_FIELDS_EXPAND(...)                                                                        \
    DRIVERBASE_FIELDS_EXPAND2(                                                                               \
        DRIVERBASE_FIELDS_EXPAND2(DRIVERBASE_FIELDS_EXPAND2(DRIVERBASE_FIELDS_EXPAND2(__VA_ARGS__))))
#define DRIVERBASE_FIELDS_EXPAND2(...)                                                                       \
    DRIVERBASE_FIELDS_EXPAND1(                                                                               \
        DRIVERBASE_FIELDS_EXPAND1(DRIVERBASE_FIELDS_EXPAND1(DRIVERBASE_FIELDS_EXPAND1(__VA_ARGS__))))
#define DRIVERBASE_FIELDS_EXPAND1(...)                                                                       \
    DRIVERBASE_FIELDS_EXPAND0(                                                                               \
        DRIVERBASE_FIELDS_EXPAND0(DRIVERBASE_FIELDS_EXPAND0(DRIVERBASE_FIELDS_EXPAND0(__VA_ARGS__))))
#define DRIVERBASE_FIELDS_EXPAND0(...) __VA_ARGS__
#define DRIVERBASE_FIELDS_EACH(first, ...)                                                                   \
    ::Corvane::Controlers::Fields::Entry(#first, &R_::first)                                                 \
        __VA_OPT__(, DRIVERBASE_FIELDS_AGAIN DRIVERBASE_FIELDS_PARENS(__VA_ARGS__))
#define DRIVERBASE_FIELDS_AGAIN() DRIVERBASE_FIELDS_EACH

// The field list of Record, naming each field once, checked complete. Written
// in the record's namespace, after the record (and, for a nested record, after
// the class that holds it).
#define DRIVERBASE_FIELDS(Record, ...)                                                                       \
    constexpr auto FieldsOf(std::type_identity<Record>) noexcept {                                           \
        using R_ = Record;                                                                                   \
        return ::Corvane::Controlers::Fields::Make<R_>(                                                      \
            DRIVERBASE_FIELDS_EXPAND(DRIVERBASE_FIELDS_EACH(__VA_ARGS__)));                                  \
    }                                                                                                        \
    static_assert(::Corvane::Controlers::Fields::Complete<Record>, "each field of " #Record " listed once")
