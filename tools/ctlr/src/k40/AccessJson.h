#pragma once

// JSON of the K40's access-level records. A password is read from JSON but
// printed masked: it is a secret and never shown.

#include <string>
#include <type_traits>

#include "../Json.h"
#include "driverk40/RecordsAccess.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

// The record's own list, with the password printed masked.
template <> struct Fields<K40R::AccessLevelOne_Password> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        Corvane::Controlers::Fields::Visit(r, [&v](std::string_view name, auto& field) {
            if constexpr (std::is_same_v<V, PrintVisitor> &&
                          std::is_same_v<std::remove_cvref_t<decltype(field)>, std::string>) {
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

} // namespace ctlr
