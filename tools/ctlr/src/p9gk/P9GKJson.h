#pragma once

// JSON of the P9GK's records: every record prints from its own field list,
// except the password, which is read from JSON (a number, or its digits as a
// text: CTLR_PASSWORD) but printed masked: it is a secret and never shown.

#include <charconv>
#include <string>
#include <type_traits>

#include "../Json.h"
#include "../base/BaseJson.h"
#include "driverp9gk/RecordsAccess.h"

namespace ctlr {

template <> struct Fields<Corvane::Controlers::P9GK::AccessLevelOne_Password> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("level", r.level);
        if constexpr (std::is_same_v<V, PrintVisitor>) {
            v("password", std::string("********"));
        } else if constexpr (std::is_same_v<V, ReadVisitor>) {
            const auto it = v.in.find("password");
            if (it != v.in.end() && it->is_string()) {
                // The value is never repeated in the message.
                const std::string& digits = it->template get_ref<const std::string&>();
                const std::string path = FieldPath(v.path, "password");
                unsigned value = 0;
                const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
                if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() ||
                    value > 0xFFFF)
                    throw JsonFieldError(path, "a P9GK password is a number 0..65535");
                r.password = static_cast<std::uint16_t>(value);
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
