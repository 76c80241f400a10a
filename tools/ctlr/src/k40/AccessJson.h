#pragma once

// JSON of the K40's access-level records. A password is read from JSON but
// printed masked: it is a secret and never shown.

#include <string>
#include <type_traits>

#include "../Json.h"
#include "driverk40/RecordsAccess.h"

namespace ctlr {

namespace K40R = Corvane::Controlers::K40;

template <> struct Fields<K40R::AccessLevelOne_Password> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("level", r.level);
        if constexpr (std::is_same_v<V, PrintVisitor>) {
            const std::string masked = r.szPassword.empty() ? "" : "********";
            v("szPassword", masked);
        } else {
            v("szPassword", r.szPassword);
        }
    }
};

template <> struct Fields<K40R::AccessLevel_LogState> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("levelActive", r.levelActive);
        v("levelMinimal", r.levelMinimal);
        v("bInvalidLoginCount", r.bInvalidLoginCount);
        v("bTimeClearInvalidLogin", r.bTimeClearInvalidLogin);
        v("bTimeAtLastCommand", r.bTimeAtLastCommand);
        v("bTimeOfValidity", r.bTimeOfValidity);
    }
};

template <> struct Fields<K40R::AccessLevel_LogsStates> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("user", r.user);
        v("serial", r.serial);
    }
};

template <> struct Fields<K40R::AccessLevelOne_Settings> : FieldList {
    template <class V, class R> static void visit(V& v, R& r) {
        v("errors", r.errors);
        v("level", r.level);
        v("user_bfUsePassword", r.user_bfUsePassword);
        v("serial_bfUsePassword", r.serial_bfUsePassword);
        v("user_bTimeOfValidity", r.user_bTimeOfValidity);
        v("serial_bTimeOfValidity", r.serial_bTimeOfValidity);
        v("dwTimeOfChange", r.dwTimeOfChange);
    }
};

} // namespace ctlr
