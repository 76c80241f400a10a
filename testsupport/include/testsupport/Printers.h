#pragma once

// How a failing test shows a host record: every field under its name, from
// the record's field list, instead of the record's bytes.
//
//   {bVersionMajor: 1, wVersionMinor: 2, ..., lpszInterfaceName: "K40"}
//
// Nested records print as braces, arrays as brackets, an absent value as
// null, enumerations and byte fields as numbers, texts quoted. GoogleTest
// finds the printer by the record's namespace; a model's tests add their
// namespace below.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "driverbase/Fields.h"

namespace testsupport {

template <class T> void PrintValue(const T& value, std::ostream& os);

template <class T> void PrintElements(const T& elements, std::ostream& os) {
    os << '[';
    bool first = true;
    for (const auto& e : elements) {
        if (!first) os << ", ";
        first = false;
        PrintValue(e, os);
    }
    os << ']';
}

template <class T> void PrintValue(const T& value, std::ostream& os) {
    namespace Fields = Corvane::Controlers::Fields;
    if constexpr (Fields::Listed<T>) {
        os << '{';
        bool first = true;
        Fields::Visit(value, [&](std::string_view name, const auto& field) {
            os << (first ? "" : ", ") << name << ": ";
            first = false;
            PrintValue(field, os);
        });
        os << '}';
    } else if constexpr (std::is_same_v<T, bool>) {
        os << (value ? "true" : "false");
    } else if constexpr (std::is_enum_v<T>) {
        os << static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
        os << static_cast<std::int64_t>(value); // bytes as numbers, not characters
    } else if constexpr (std::is_floating_point_v<T>) {
        os << value;
    } else if constexpr (std::is_same_v<T, std::string>) {
        os << '"' << value << '"';
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        if (value)
            PrintValue(*value, os);
        else
            os << "null";
    } else if constexpr (requires {
                             value.begin();
                             value.end();
                         }) {
        PrintElements(value, os);
    } else {
        // A record without a list (a union view): its size, not its bytes.
        os << "<" << sizeof(T) << "-byte record>";
    }
}

template <Corvane::Controlers::Fields::Listed R> void PrintTo(const R& record, std::ostream* os) {
    PrintValue(record, *os);
}

} // namespace testsupport

// The namespaces of host records.
namespace Corvane::KaTypes {
using testsupport::PrintTo;
}
namespace Telvik::Clock {
using testsupport::PrintTo;
}
namespace Corvane::Controlers::Base {
using testsupport::PrintTo;
}
namespace Corvane::Controlers::K40 {
using testsupport::PrintTo;
}
