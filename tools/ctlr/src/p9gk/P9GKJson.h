#pragma once

// JSON of the P9GK's records: every record prints from its own field list,
// except the password, a number that is read from JSON but printed masked.

#include "../Json.h"
#include "../NumberPasswordJson.h"
#include "../base/BaseJson.h"
#include "driverp9gk/RecordsAccess.h"

namespace ctlr {

inline constexpr char P9GKPasswordModel[] = "P9GK";

template <>
struct Fields<Corvane::Controlers::P9GK::AccessLevelOne_Password> : NumberPasswordFields<P9GKPasswordModel> {
};

} // namespace ctlr
