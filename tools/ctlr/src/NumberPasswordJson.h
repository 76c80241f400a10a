#pragma once

// A password that is a number 0..65535 in JSON: read as a number or as its
// digits in a text (CTLR_PASSWORD), printed masked.

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <type_traits>

#include "Json.h"

namespace ctlr {

// The digits of a password, whole and no more than 0xFFFF; false otherwise.
inline bool ParseNumberPassword(const std::string& digits, std::uint16_t& password) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || value > 0xFFFF)
        return false;
    password = static_cast<std::uint16_t>(value);
    return true;
}

// The fields of a model's password record (`level`, `password`): the password
// is read from JSON as a number or as its digits in a text (CTLR_PASSWORD),
// and printed masked: it is a secret and never shown. `Model` names the model
// in the message for a password that is not a number.
template <const char* Model> struct NumberPasswordFields : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("level", r.level);
        if constexpr (std::is_same_v<V, PrintVisitor>) {
            v("password", std::string("********"));
        } else if constexpr (std::is_same_v<V, ReadVisitor>) {
            const auto it = v.in.find("password");
            if (it != v.in.end() && it->is_string()) {
                // The value is never repeated in the message.
                if (!ParseNumberPassword(it->template get_ref<const std::string&>(), r.password))
                    throw JsonFieldError(FieldPath(v.path, "password"),
                                         fmt::format("a {} password is a number 0..65535", Model));
                v.Skip("password");
            } else {
                v("password", r.password);
            }
        } else {
            v("password", r.password);
        }
    }
};

} // namespace ctlr
