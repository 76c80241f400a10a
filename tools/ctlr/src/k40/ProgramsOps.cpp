// The K40's programs and recordings in `ctlr call`, and the checks of a
// program file.

#include <fmt/format.h>

#include "K40Hooks.h"
#include "ProgramsJson.h"
#include "driverk40/DeviceDriverK40.h"

namespace ctlr {

using Corvane::Controlers::DeviceDriverK40;


namespace {

// Throws, so a check can stand as a plain if without an else, and the first failing field ends the
// reading. The path is that of the field inside the document.
[[noreturn]] void Bad(const std::string& path, const std::string& what) { throw JsonFieldError(path, what); }

// Turns an enumeration into a plain number, which fmt can print without a formatter for the type.
template <class E> long long Int(E value) { return static_cast<long long>(value); }

} // namespace

// The checks build on each other: the reader fills the record first, then the header is checked,
// and the steps are judged by the header's type and count. Nothing is returned unless all of them
// pass.
K40R::ProgramOne ProgramFromJson(const Json& document) {
    using namespace Corvane::Controlers;
    using F = K40R::ERelayProgramFunctions;
    if (!document.is_object()) Bad("(document)", "expected an object with header, steps and relays");
    K40R::ProgramOne p;
    FromJson(document, p, "");

    const auto& h = p.header;
    // The valid states are scattered numbers, so they are compared one by one; a range check would
    // let the values between them through.
    if (h.validity != K40R::programValid && h.validity != K40R::programCorrupted && h.validity != K40R::programFree)
        Bad("header.validity", fmt::format("{} is not a program state (174 valid, 51 corrupted, 61 free)", Int(h.validity)));
    if (h.programType != K40R::withTime && h.programType != K40R::withSlope)
        Bad("header.programType", fmt::format("{} is not a program type (0 with time, 1 with slope)", Int(h.programType)));
    // level_max_index lies one past the last level, hence the comparison with >=.
    if (h.prgLock < Base::unlocked || h.prgLock >= Base::level_max_index)
        Bad("header.prgLock", fmt::format("{} is not a lock level (0..5)", Int(h.prgLock)));
    // Local copies: formatting takes its arguments by reference, and a DLL's
    // class constants have no address to import on Windows.
    constexpr auto stepsMax = K40R::ProducerSettings::ProgramOne_Steps_Count;
    constexpr auto slopeMin = K40R::ProgramOne_Step_WithSlope::Slope_Min;
    constexpr auto slopeMax = K40R::ProgramOne_Step_WithSlope::Slope_Max;
    if (h.bStepsCount > stepsMax)
        Bad("header.bStepsCount", fmt::format("{} steps; a program has at most {}", h.bStepsCount, stepsMax));

    // Steps in use must be steps the device runs; the slots past the count
    // travel as they are and only have to fit their bytes.
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        const auto& s = p.steps[i];
        const std::string at = fmt::format("steps[{}]", i);
        // With a count of 3, slots 0 to 2 get the full checks below, while slot 3 and later ones
        // are only tested to fit a byte.
        if (i >= h.bStepsCount) {
            for (const auto& [name, value] : {std::pair{".programType", Int(s.programType)},
                                              std::pair{".stepEtap", Int(s.stepEtap)},
                                              std::pair{".stepFlags", Int(s.stepFlags)}})
                if (value < 0 || value > 255) Bad(at + name, fmt::format("{} does not fit its byte (0..255)", value));
            continue;
        }
        if (s.programType != h.programType)
            Bad(at + ".programType",
                fmt::format("{} differs from the program's type {}", Int(s.programType), Int(h.programType)));
        if (s.stepEtap < K40R::etap_fallUncontroled || s.stepEtap >= K40R::etap_MaxIndex)
            Bad(at + ".stepEtap", fmt::format("{} is not a step phase (0..5)", Int(s.stepEtap)));
        // The flags are bits, and print and record together make 3, so the range 0..3 covers each
        // combination without a gap.
        if (s.stepFlags < K40R::flag_none || s.stepFlags > (K40R::flag_print | K40R::flag_record))
            Bad(at + ".stepFlags", fmt::format("{} is not a set of step flags (0..3)", Int(s.stepFlags)));
        const auto slope = s.valuesWithSlope.iSlope;
        // The slope matters only in a program with slopes; in one with times the field may hold
        // any value its type can.
        if (s.programType == K40R::withSlope &&
            (slope < slopeMin || slope > slopeMax))
            Bad(at + ".valuesWithSlope.iSlope", fmt::format("{} is outside {}..{}", slope, slopeMin, slopeMax));
    }
    for (std::size_t i = 0; i < p.relays.relays.size(); ++i) {
        const auto& r = p.relays.relays[i];
        const std::string at = fmt::format("relays.relays[{}]", i);
        if (r.programFunction < F::none || r.programFunction > F::programStop)
            Bad(at + ".programFunction", fmt::format("{} is not a relay function (0..6)", Int(r.programFunction)));
        // An entry's place and its own index must name the same relay: entry 2 with a bRelayIndex
        // of 5 is refused as "5 in the place of relay 2".
        if (r.bRelayIndex != i) Bad(at + ".bRelayIndex", fmt::format("{} in the place of relay {}", r.bRelayIndex, i));
    }
    return p;
}

} // namespace ctlr
