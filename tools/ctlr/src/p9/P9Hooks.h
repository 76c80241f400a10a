/*
 * Declares the P9 functions that P9Model.cpp stores in its ModelSupport; the process-value and
 * clock ones hand back their answer as JSON and text.
 */
#pragma once

#include <string>

#include "../Json.h"

namespace CLI {
class App;
}
namespace Telvik::Clock {
struct Info_DateTime;
}

namespace ctlr {

class Context;

void AddP9Commands(CLI::App& app, Context& context);
void P9ProcessValues(Context& context, Json& json, std::string& text);
void P9ClockGet(Context& context, Json& json, std::string& text);
void P9ClockSet(Context& context, const Telvik::Clock::Info_DateTime& time, Json& json, std::string& text);

} // namespace ctlr
