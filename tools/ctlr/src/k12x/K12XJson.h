#pragma once

// JSON of the K12X's records: every record prints from its own field list,
// except the password, a number that is read from JSON but printed masked.

#include "../Json.h"
#include "../NumberPasswordJson.h"
#include "../base/BaseJson.h"
#include "driverk12x/RecordsAccess.h"

namespace ctlr {

inline constexpr char K12XPasswordModel[] = "K12X";

template <>
struct Fields<Corvane::Controlers::K12X::AccessLevelOne_Password> : NumberPasswordFields<K12XPasswordModel> {
};

} // namespace ctlr
