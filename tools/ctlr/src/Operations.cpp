/*
 * Turns a result code into JSON: the number plus its name, or "device state N" for a code without
 * one.
 */
#include "Operations.h"

namespace ctlr {

Json ResultJson(Corvane::Controlers::Base::KaErrors result) {
    Json out = Json::object();
    out["result"] = static_cast<std::int64_t>(result);
    const auto name = Corvane::Controlers::Base::KaErrors_Name(result);
    out["result_name"] = name.empty() ? std::string("device state ") + std::to_string(result) : std::string(name);
    return out;
}

} // namespace ctlr
