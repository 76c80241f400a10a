// The K12X's programs in `ctlr call`, and the checks of a program file.

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "K12XHooks.h"
#include "ProgramsJson.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace ctlr {


namespace {

// Being marked as not returning, it can end any check: code after a failed test may rely on the
// test having passed.
[[noreturn]] void Bad(const std::string& path, const std::string& what) {
    throw JsonFieldError(path, what);
}

// Turns an enumeration value into a plain number that fmt can print, so a message shows what the
// file held even when no member has that value.
template <class E> long long Int(E value) {
    return static_cast<long long>(value);
}

// programStop is not in this list although the JSON reader has a view for it, so a file that gives
// a relay that function is turned away.
bool HasDeviceCode(K12XR::ERelayProgramFunctions f) {
    using F = K12XR::ERelayProgramFunctions;
    return f == F::none || f == F::segments || f == F::bands || f == F::servo || f == F::watching ||
           f == F::cooler;
}

} // namespace

// The record is local and returned only at the end, so a caller gets either a program that passed
// every check or an exception, never a half-filled one.
K12XR::ProgramOne K12XProgramFromJson(const Json& document) {
    namespace Base = Corvane::Controlers::Base;
    // The lookups by name below need an object, so an array or a bare number has to be turned away
    // first.
    if (!document.is_object()) Bad("(document)", "expected an object with header, steps and relays");
    // A part left out would be written as zeros (no relay functions at all,
    // say): a program file holds every part.
    for (const char* part : {"header", "steps", "relays"})
        if (!document.contains(part)) Bad(part, "missing: a program file holds every part");
    // The relays part is an object that holds a list of the same name. An empty object would pass
    // the loop above and is caught here.
    if (!document["relays"].is_object() || !document["relays"].contains("relays"))
        Bad("relays.relays", "missing: a program file holds every relay");
    K12XR::ProgramOne p;
    // From here on the values fit their fields, but an enumeration field may still hold a number
    // that is no member, which is what the remaining checks look for.
    FromJson(document, p, "");

    const auto& h = p.header;
    // The state codes are not consecutive, so each is compared by itself. A range from 51 to 174
    // would let 100 through.
    if (h.validity != K12XR::programValid && h.validity != K12XR::programCorrupted &&
        h.validity != K12XR::programFree)
        Bad("header.validity",
            fmt::format("{} is not a program state (174 valid, 51 corrupted, 61 free)", Int(h.validity)));
    // max_index lies one past the last type, so the upper test excludes it: 2 passes and 3 is
    // refused.
    if (h.programType < K12XR::EProgramTypes::time || h.programType >= K12XR::EProgramTypes::max_index)
        Bad("header.programType",
            fmt::format("{} is not a program type (0 time, 1 segment, 2 slope)", Int(h.programType)));
    if (h.prgLock < Base::unlocked || h.prgLock >= Base::level_max_index)
        Bad("header.prgLock", fmt::format("{} is not a lock level (0..5)", Int(h.prgLock)));
    // A local copy: a DLL's class constants have no address to import on Windows.
    constexpr auto stepsMax = K12XR::ProducerSettings::ProgramOne_Steps_Count;
    // The limit itself is allowed, so 8 passes and 9 is refused. The number of step slots is no
    // substitute for it, as there is one slot more than a program may use.
    if (h.bStepsCount > stepsMax)
        Bad("header.bStepsCount", fmt::format("{} steps; a program has at most {}", h.bStepsCount, stepsMax));

    // Every slot goes to the device, used or not, so every slot must hold
    // values it takes.
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        const auto& s = p.steps[i];
        const std::string at = fmt::format("steps[{}]", i);
        if (s.stepType < K12XR::EStepTypes::time || s.stepType >= K12XR::EStepTypes::max_index)
            Bad(at + ".stepType",
                fmt::format("{} is not a step type (0 time, 1 slope, 2 finish)", Int(s.stepType)));
        if (s.stepEtap < K12XR::etap_fallUncontroled || s.stepEtap >= K12XR::etap_MaxIndex)
            Bad(at + ".stepEtap", fmt::format("{} is not a step etap (0..5)", Int(s.stepEtap)));
        // The two flags combine as bits, so 3 means both are set, and since every value from 0 to
        // 3 is a valid mix, a plain range test is enough.
        if (s.bFlags < K12XR::flag_none || s.bFlags > (K12XR::flag_print | K12XR::flag_record))
            Bad(at + ".bFlags", fmt::format("{} is not a set of step flags (0..3)", Int(s.bFlags)));
    }
    for (std::size_t i = 0; i < p.relays.relays.size(); ++i) {
        const auto& r = p.relays.relays[i];
        const std::string at = fmt::format("relays.relays[{}]", i);
        if (!HasDeviceCode(r.programFunction))
            Bad(at + ".programFunction",
                fmt::format("{} is not a function a K12X relay keeps (0 none, 7 segments, 8 bands, 9 servo, "
                            "10 watching, 11 cooler)",
                            Int(r.programFunction)));
        // A relay's place in the list is its number: the entry at place 2 must say 2. This catches
        // entries that were swapped, shifted or duplicated.
        if (r.bRelayIndex != i)
            Bad(at + ".bRelayIndex", fmt::format("{} in the place of relay {}", r.bRelayIndex, i));
    }
    return p;
}

} // namespace ctlr
