#pragma once

// The tool's JSON is the JSON adapter's (jsoncalls/JsonCalls.h): records are
// printed and read through their field lists and their drivers' catalogue
// shapes; a value that cannot become its field is an ArgumentError naming its
// path.

#include "driverbase/CommonRecords.h"
#include "jsoncalls/JsonCalls.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace B = Corvane::Controlers::Base;
namespace JsonCalls = Corvane::Controlers::JsonCalls;

using Json = Corvane::Controlers::JsonCalls::Json;
using JsonFieldError = Corvane::Controlers::JsonCalls::ArgumentError;
using Corvane::Controlers::JsonCalls::FromJson;
using Corvane::Controlers::JsonCalls::ResultJson;
using Corvane::Controlers::JsonCalls::ToJson;

} // namespace ctlr
