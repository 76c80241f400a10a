/*
 * Answers two calls on a device's driver: the list of its occupied programs, and one program as a
 * JSON document. Both find the concrete model by trying dynamic_cast for each driver built in,
 * read from the device, and turn the driver's result codes into HTTP statuses. Guarded wraps both,
 * so that an exception for a silent device ends in the same kind of answer as a failed read. No
 * state is kept between calls.
 */
#include "Programs.h"

#include <ctime>
#include <exception>

#include "drivers/DeviceDrivers.h"
#include "jsoncalls/JsonCalls.h"
#include "Models.h"

namespace ctlrd {

namespace C = Corvane::Controlers;
namespace B = Corvane::Controlers::Base;

namespace {

#ifdef CTLRD_HAVE_K40
// The K40 with its header read within reach, so that the list does not move
// every program whole. Made on the same channel; construction identifies the
// device once more.
class K40Headers : public C::DeviceDriverK40 {
public:
    using C::DeviceDriverK40::DeviceDriverK40;
    using C::DeviceDriverK40::ProgramOne_Header_Get;
};
#endif

// Codes that mean the exchange itself failed give 502, any other gives 409: read_data_fail becomes
// 502. The body repeats the status and carries the code as number and name.
CallOutcome Failed(B::KaErrors result, const std::string& what) {
    const bool silent = result == B::read_data_fail || result == B::write_data_fail || result == B::operation_time_out ||
                        result == B::operation_fail;
    const int status = silent ? 502 : 409;
    return {status,
            {{"error", what + ": " + std::string(B::KaErrors_Name(result))},
             {"status", status},
             {"result", static_cast<int>(result)},
             {"result_name", std::string(B::KaErrors_Name(result))}}};
}

CallOutcome NoPrograms() { return {404, {{"error", "this model keeps no programs"}, {"status", 404}}}; }

// What the tool stamps a program document with: where it came from.
Json Stamp(C::DeviceDriverBase& driver) {
    std::string model(C::DevicesFamily_Name(driver.Device_Get()));
    // The cast to unsigned char matters: tolower is undefined for negative char values.
    for (auto& c : model) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Json j = Json::object();
    j["model"] = model;
    j["family"] = static_cast<int>(driver.Device_Get());
    // Null when the identification holds no serial number, so that a reader cannot mistake a
    // filler for a real one.
    j["serial"] = driver.IdentificationRead().serialNumber ? Json(driver.DeviceSerialNumber().dwNumber) : Json(nullptr);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills our own buffer; gmtime shares one between threads, and each line runs on its
    // own.
    gmtime_r(&now, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    j["date"] = date;
    j["tool"] = "ctlrd";
    return j;
}

// A template because each model has its own header type; bStepsCount is all that is needed of it.
template <class Header> Json Entry(int number, const Header& h) {
    return {{"number", number}, {"steps", static_cast<int>(h.bStepsCount)}};
}

// Only the exception for a silent device is caught, and it becomes a 502; others pass on to the
// caller.
template <class Read>
CallOutcome Guarded(Read&& read) {
    try {
        return read();
    } catch (const B::Exception_DeviceNotRespond&) {
        return Failed(B::read_data_fail, "the device stopped answering half way");
    }
}

} // namespace

CallOutcome ProgramList(C::DeviceDriverBase& driver) {
    return Guarded([&]() -> CallOutcome {
        Json list = Json::array();
#ifdef CTLRD_HAVE_K40
        // The cast only tests the model; the reads go through a K40Headers made from the same
        // driver.
        if (dynamic_cast<C::DeviceDriverK40*>(&driver)) {
            K40Headers d(driver);
            for (int n = 0; n < C::K40::ProducerSettings::Programs_Count; ++n) {
                C::K40::ProgramOne_Header h;
                const auto r = d.ProgramOne_Header_Get(static_cast<std::uint8_t>(n), h);
                // One failed read ends the call with an error, so a list that is returned is
                // complete.
                if (r != B::no_errors) return Failed(r, "program " + std::to_string(n));
                // Free places are skipped but numbers are kept: with only 0 and 2 occupied, the
                // list holds 0 and 2.
                if (h.validity != C::K40::programFree) list.push_back(Entry(n, h));
            }
            return {200, {{"programs", list}}};
        }
#endif
#ifdef CTLRD_HAVE_K12X
        if (auto* d = dynamic_cast<C::DeviceDriverK12X*>(&driver)) {
            for (int n = 0; n < C::K12X::ProducerSettings::Programs_Count; ++n) {
                C::K12X::ProgramOne_Header h;
                const auto r = d->ProgramOne_Header_Get(static_cast<std::uint8_t>(n), h);
                if (r != B::no_errors) return Failed(r, "program " + std::to_string(n));
                if (h.validity != C::K12X::programFree) list.push_back(Entry(n, h));
            }
            return {200, {{"programs", list}}};
        }
#endif
#ifdef CTLRD_HAVE_K12
        if (auto* d = dynamic_cast<C::DeviceDriverK12*>(&driver)) {
            for (int n = 0; n < C::K12::ProducerSettings::Programs_Count; ++n) {
                C::K12::ProgramOne p;
                // Reads the whole program although only its header is used, so this list moves
                // more data than those of the other models.
                const auto r = d->ProgramOne_Get(n, p);
                if (r != B::no_errors) return Failed(r, "program " + std::to_string(n));
                if (p.header.validity != C::K12::programFree) list.push_back(Entry(n, p.header));
            }
            return {200, {{"programs", list}}};
        }
#endif
        // Reached when the driver is none of the models built in.
        return NoPrograms();
    });
}

CallOutcome ProgramDocument(C::DeviceDriverBase& driver, int number) {
    // Generic because each model has its own program type; the device stamp is added after the
    // conversion.
    const auto out = [&](const auto& program) -> CallOutcome {
        Json document = C::JsonCalls::ToJson(program);
        document["device"] = Stamp(driver);
        return {200, document};
    };
    // An empty result means the number is good. With a count of 16, number 16 gives 404 and "0 to
    // 15". It must run before the casts to unsigned, where -1 would become 4294967295.
    const auto range = [&](int count) -> std::optional<CallOutcome> {
        if (number >= 0 && number < count) return std::nullopt;
        return CallOutcome{404, {{"error", "no program " + std::to_string(number) + ": 0 to " + std::to_string(count - 1)}, {"status", 404}}};
    };
    return Guarded([&]() -> CallOutcome {
#ifdef CTLRD_HAVE_K40
        if (auto* d = dynamic_cast<C::DeviceDriverK40*>(&driver)) {
            if (auto bad = range(C::K40::ProducerSettings::Programs_Count)) return *bad;
            C::K40::ProgramOne p;
            const auto r = d->ProgramOne_Get(static_cast<std::uint32_t>(number), p);
            return r == B::no_errors ? out(p) : Failed(r, "program " + std::to_string(number));
        }
#endif
#ifdef CTLRD_HAVE_K12X
        if (auto* d = dynamic_cast<C::DeviceDriverK12X*>(&driver)) {
            if (auto bad = range(C::K12X::ProducerSettings::Programs_Count)) return *bad;
            C::K12X::ProgramOne p;
            const auto r = d->ProgramOne_Get(static_cast<std::uint32_t>(number), p);
            return r == B::no_errors ? out(p) : Failed(r, "program " + std::to_string(number));
        }
#endif
#ifdef CTLRD_HAVE_K12
        if (auto* d = dynamic_cast<C::DeviceDriverK12*>(&driver)) {
            if (auto bad = range(C::K12::ProducerSettings::Programs_Count)) return *bad;
            C::K12::ProgramOne p;
            auto r = d->ProgramOne_Get(number, p);
            // The read can succeed while the header carries an error code of its own; that code
            // then decides the outcome.
            if (r == B::no_errors) r = p.header.errors;
            return r == B::no_errors ? out(p) : Failed(r, "program " + std::to_string(number));
        }
#endif
        return NoPrograms();
    });
}

} // namespace ctlrd
