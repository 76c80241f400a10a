/*
 * Serves the daemon's devices, history, live events and metrics over HTTP. Impl registers the
 * routes on an httplib server, whose pool threads run the handlers. Device lists and history are
 * read straight from the Service, while work that needs a device is submitted to the LineWorker
 * owning it and awaited through a future. Helpers that can refuse a request write the error reply
 * themselves, and the handler then just returns. Bind must come before Start, and Stop ends the
 * open streams before joining the server thread.
 */
#include "Api.h"

#include <pthread.h>

#include "Programs.h"

#include <httplib.h>

#include <atomic>
#include <cmath>
#include <map>
#include <sstream>
#include <thread>

#if __has_include("jsoncalls/JsonCalls.h")
#include "jsoncalls/JsonCalls.h"
// Set only when the header is found at build time. Without it CallByName answers 501 for a known
// device, while starting and stopping programs still works.
#define CTLRD_HAVE_CALLS 1
#endif
#ifdef CTLRD_HAVE_WEB
#include "ctlrdweb/Assets.h"
#endif

namespace ctlrd {

namespace B = Corvane::Controlers::Base;
using SteadyClock = std::chrono::steady_clock;

// Decides by the name's ending alone, and Call asks for no token when this is true. An operation
// that changes a device must therefore not end in _Get.
bool IsReadOnly(std::string_view operation) { return operation.ends_with("_Get"); }

// An empty token matches nothing, so a service without one refuses the calls that need it. The
// prefix is compared with its exact case and single space.
bool BearerMatches(std::string_view authorization, std::string_view token) {
    constexpr std::string_view prefix = "Bearer ";
    if (token.empty() || !authorization.starts_with(prefix)) return false;
    const std::string_view given = authorization.substr(prefix.size());
    // Every byte of the token is looked at, whatever the given one holds.
    unsigned diff = given.size() == token.size() ? 0u : 1u;
    // Missing bytes count as 0, and a length difference has already set diff. For the token "abc",
    // a given "abcd" differs in no compared byte but still fails through its length.
    for (std::size_t i = 0; i < token.size(); ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= static_cast<unsigned>(a ^ static_cast<unsigned char>(token[i]));
    }
    return diff == 0;
}

namespace {

void Reply(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// The status is repeated in the body, the same shape CallByName gives its own failures.
void Error(httplib::Response& res, int status, const std::string& text, Json extra = Json::object()) {
    Json body = {{"error", text}, {"status", status}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    Reply(res, status, body);
}

// Absent optional fields become null instead of being left out, so a client finds the same keys
// for each device.
Json DeviceJson(const DeviceView& d) {
    return {{"name", d.name},
            {"line", d.line},
            {"address", d.address},
            {"model", d.model ? Json(*d.model) : Json()},
            {"family", d.family ? Json(*d.family) : Json()},
            {"serial", d.serial ? Json(*d.serial) : Json()},
            {"state", d.state},
            {"last_seen", d.lastSeen ? Json(IsoTime(*d.lastSeen)) : Json()},
            {"values", d.values},
            {"clock", d.clock ? Json(*d.clock) : Json()}};
}

// Prometheus label values.
std::string Label(const std::string& text) {
    std::string out;
    // A raw quote would end the label early and a raw newline would end the sample line. The name
    // a"b becomes a\"b.
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') { out += "\\n"; continue; }
        out += c;
    }
    return out;
}

// A missing value becomes an empty field. The stream's default precision keeps six significant
// digits, so 123.4567 is written as 123.457.
std::string CsvNumber(const std::optional<double>& v) {
    if (!v) return "";
    std::ostringstream out;
    out << *v;
    return out.str();
}

// Requests per client address: a bucket that fills at the allowed rate.
class RateLimiter {
public:
    // The bucket holds twice the rate, so the rate must be at least 0.5 or no bucket ever reaches
    // the one token a request costs.
    explicit RateLimiter(double rate) : rate_(rate) {}
    // With a rate of 10, a new client may send 20 requests at once and about 10 a second after
    // that. The lock is needed because the pool threads share the map.
    bool Allow(const std::string& client) {
        std::lock_guard lock(mutex_);
        const auto now = SteadyClock::now();
        // Bounds the memory used for addresses. Clearing also gives the clients seen so far a full
        // bucket again.
        if (buckets_.size() > 10000) buckets_.clear();
        auto& b = buckets_[client];
        // A default time marks a bucket just created by the lookup, which starts full.
        if (b.at == SteadyClock::time_point{}) b = {rate_ * 2, now};
        b.tokens = std::min(rate_ * 2, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
        // Moved on for refused requests too, since the time up to now has already been credited as
        // tokens.
        b.at = now;
        if (b.tokens < 1) return false;
        b.tokens -= 1;
        return true;
    }

private:
    struct Bucket {
        double tokens = 0;
        SteadyClock::time_point at{};
    };
    double rate_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

} // namespace

struct Api::Impl {
    // Held by reference, so the service must outlive the Api.
    Service& service;
    ApiLimits limits;
    httplib::Server server;
    RateLimiter rates;
    std::thread thread;
    // Set by Stop and read by the stream handlers on their pool threads.
    std::atomic<bool> stopping{false};
    std::atomic<int> streams{0};
    // The monotonic clock keeps the reported uptime unaffected by changes to the system time. It
    // counts from construction, not from Start.
    SteadyClock::time_point started = SteadyClock::now();

    // The handlers capture this, so an Impl must stay at one address; Api keeps it behind a
    // unique_ptr.
    Impl(Service& s, ApiLimits l) : service(s), limits(l), rates(l.requestsPerSecond) { Routes(); }

    // On false the 401 has already been written, and the caller must return without touching the
    // reply.
    bool Authorized(const httplib::Request& req, httplib::Response& res) {
        if (BearerMatches(req.get_header_value("Authorization"), service.Options().token)) return true;
        res.set_header("WWW-Authenticate", "Bearer");
        Error(res, 401, service.Options().token.empty() ? "writes are off: the service has no token file"
                                                        : "this call needs the token (Authorization: Bearer TOKEN)");
        return false;
    }

    // The line that owns `name`, or a 404 reply.
    LineWorker* Line(const std::string& name, httplib::Response& res) {
        LineWorker* line = service.LineOf(name);
        if (!line) Error(res, 404, "no device " + name);
        return line;
    }

    // Runs work on the device's line and answers with its outcome.
    void RunOn(LineWorker& line, const std::string& device, LineWorker::Work work, httplib::Response& res) {
        // The work must own what it uses, because it can still be waiting or running after this
        // function has given up. The callers' lambdas capture by value for that reason.
        auto future = line.Submit(device, std::move(work));
        // Giving up after 120 seconds does not withdraw the work; a 504 doesn't mean that the
        // device was left alone.
        if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            Error(res, 504, "the line is busy: the call did not get its turn in time");
            return;
        }
        // An exception stored in the future is rethrown here and becomes a 500 in the exception
        // handler.
        CallOutcome outcome = future.get();
        Reply(res, outcome.status, outcome.body);
    }

    static std::optional<Json> Body(const httplib::Request& req, httplib::Response& res) {
        // No body at all counts as an empty object, so calls without arguments need not send one.
        if (req.body.empty()) return Json::object();
        // With exceptions off, bad JSON gives a discarded value, which is refused below together
        // with arrays and plain values.
        Json body = Json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            Error(res, 400, "the body is not a JSON object");
            return std::nullopt;
        }
        return body;
    }

    void Routes();
    void Metrics(httplib::Response& res);
    void Stream(httplib::Response& res);
    void Call(const std::string& device, const std::string& operation, const httplib::Request& req, httplib::Response& res);
    void Program(const std::string& device, bool start, const httplib::Request& req, httplib::Response& res);
};

// httplib tries the patterns of a method in the order they were registered and takes the first
// that matches the whole path, so the catch-all routes must stay last.
void Api::Impl::Routes() {
    server.set_payload_max_length(limits.bodyMax);
    // A reply goes out in pieces (headers, body): none waits for the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_max_count(100);
    // An open stream occupies one pool thread until it ends. With streamsMax at 16 the pool has 24
    // threads, which leaves eight for other requests. The server takes ownership of the pool.
    server.new_task_queue = [this] { return new httplib::ThreadPool(static_cast<std::size_t>(limits.streamsMax) + 8); };
    // Runs before routing, so a refused request reaches no handler. Clients behind one proxy share
    // its address and thus one bucket.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!rates.Allow(req.remote_addr)) {
            res.set_header("Retry-After", "1");
            Error(res, 429, "too many requests");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Catches what the handlers let through. Something not derived from std::exception keeps the
    // general text.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "internal error";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        Error(res, 500, what);
    });

    server.Get("/api/v1/devices", [this](const httplib::Request&, httplib::Response& res) {
        Json devices = Json::array();
        for (const auto& d : service.Devices()) devices.push_back(DeviceJson(d));
        Reply(res, 200, {{"devices", devices}});
    });

    server.Get(R"(/api/v1/devices/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        for (const auto& d : service.Devices())
            if (d.name == req.matches[1].str()) return Reply(res, 200, DeviceJson(d));
        Error(res, 404, "no device " + req.matches[1].str());
    });

    server.Get(R"(/api/v1/devices/([^/]+)/samples)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        // Checked first so that an unknown device gives a 404 and not an empty list.
        if (!Line(name, res)) return;
        std::optional<TimeMs> from, to;
        // Pairs each parameter with its variable so that both are parsed alike. One that is not
        // given stays unset and reaches the history that way.
        for (auto [key, out] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
            if (!req.has_param(key)) continue;
            *out = ParseIsoTime(req.get_param_value(key));
            if (!*out) return Error(res, 400, std::string(key) + ": expected an ISO 8601 time such as 2027-01-03T10:00:00Z");
        }
        std::size_t limit = 1000;
        if (req.has_param("limit")) {
            const std::string text = req.get_param_value("limit");
            char* end = nullptr;
            const long long n = std::strtoll(text.c_str(), &end, 10);
            // The check of *end refuses trailing text such as "10x". strtoll clamps a number too
            // large for it, and the range check then refuses that as well.
            if (text.empty() || *end != '\0' || n < 1 || n > 100000) return Error(res, 400, "limit: expected 1 to 100000");
            limit = static_cast<std::size_t>(n);
        }
        Json samples = Json::array();
        for (const auto& s : service.History().Samples(name, from, to, limit)) {
            Json j = SampleJson(s);
            // The reply names the device once at the top, so the rows need not repeat it.
            j.erase("device");
            j.erase("line");
            samples.push_back(std::move(j));
        }
        Reply(res, 200, {{"device", name}, {"samples", samples}});
    });

    server.Get(R"(/api/v1/devices/([^/]+)/events)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        if (!Line(name, res)) return;
        Json events = Json::array();
        // The number of events asked for is fixed at 1000; this route takes no limit parameter.
        for (const auto& e : service.History().Events(name, 1000)) {
            Json j = EventJson(e);
            j.erase("device");
            j.erase("line");
            events.push_back(std::move(j));
        }
        Reply(res, 200, {{"device", name}, {"events", events}});
    });

    server.Get(R"(/api/v1/devices/([^/]+)/recordings)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        if (!Line(name, res)) return;
        Json list = Json::array();
        // The list gives only the number of points in each recording; the points themselves come
        // from the next route.
        for (const auto& r : service.History().Recordings(name))
            list.push_back({{"id", r.id}, {"time", IsoTime(r.time)}, {"program", r.program}, {"samples", r.points.size()}});
        Reply(res, 200, {{"device", name}, {"recordings", list}});
    });

    server.Get(R"(/api/v1/devices/([^/]+)/recordings/(\d{1,18})(\.csv)?)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        if (!Line(name, res)) return;
        // The pattern allows 18 digits at most, which fit a long long, so stoll cannot overflow.
        auto r = service.History().RecordingOf(name, std::stoll(req.matches[2].str()));
        if (!r) return Error(res, 404, "no recording " + req.matches[2].str() + " of " + name);
        // The third group is empty unless the path ended in .csv, which selects the format.
        if (req.matches[3].length() > 0) {
            std::string csv = "time,channel,measured,target\n";
            for (const auto& p : r->points)
                csv += IsoTime(p.time) + "," + std::to_string(p.channel) + "," + CsvNumber(p.measured) + "," + CsvNumber(p.target) + "\n";
            res.set_content(csv, "text/csv");
            return;
        }
        // A missing measurement is null here, where the CSV form leaves the field empty.
        Json points = Json::array();
        for (const auto& p : r->points)
            points.push_back({{"time", IsoTime(p.time)}, {"channel", p.channel},
                              {"measured", p.measured ? Json(*p.measured) : Json()}, {"target", p.target ? Json(*p.target) : Json()}});
        Reply(res, 200, {{"id", r->id}, {"time", IsoTime(r->time)}, {"program", r->program}, {"samples", r->points.size()}, {"points", points}});
    });

    server.Post(R"(/api/v1/devices/([^/]+)/call/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
        Call(req.matches[1], req.matches[2], req, res);
    });
    server.Post(R"(/api/v1/devices/([^/]+)/program/(start|stop))", [this](const httplib::Request& req, httplib::Response& res) {
        Program(req.matches[1], req.matches[2] == "start", req, res);
    });

    server.Post(R"(/api/v1/demo/devices/([^/]+)/power)", [this](const httplib::Request& req, httplib::Response& res) {
        // Without a power function this route answers 404 even before it looks at the token.
        if (!service.Options().power) return Error(res, 404, "only the demo has simulated devices");
        if (!Authorized(req, res)) return;
        auto body = Body(req, res);
        if (!body) return;
        if (!body->contains("on") || !(*body)["on"].is_boolean()) return Error(res, 400, "on: expected true or false");
        const bool on = (*body)["on"].get<bool>();
        // A false result is reported as an unknown device.
        if (!service.Options().power(req.matches[1], on)) return Error(res, 404, "no device " + req.matches[1].str());
        Reply(res, 200, {{"device", req.matches[1].str()}, {"on", on}});
    });

    server.Get("/api/v1/stream", [this](const httplib::Request&, httplib::Response& res) { Stream(res); });
    server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) { Metrics(res); });

    // Programs: read through the line's owner thread like the calls.
    server.Get(R"(/api/v1/devices/([^/]+)/programs(/(\d{1,6}))?)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        LineWorker* line = Line(name, res);
        if (!line) return;
        // The outer group is optional: /programs gives the list, /programs/12 one program. At most
        // six digits are accepted, so stoi stays within an int.
        if (req.matches[3].matched) {
            const int number = std::stoi(req.matches[3].str());
            RunOn(*line, name, [number](Corvane::Controlers::DeviceDriverBase& d) { return ProgramDocument(d, number); }, res);
        } else {
            RunOn(*line, name, [](Corvane::Controlers::DeviceDriverBase& d) { return ProgramList(d); }, res);
        }
    });
    // Placed before the page route so that an unknown API path gets a JSON error and not a page.
    server.Get(R"(/api/.*)", [](const httplib::Request& req, httplib::Response& res) { Error(res, 404, "no such resource: " + req.path); });
    server.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
#ifdef CTLRD_HAVE_WEB
        if (const auto* asset = ctlrd::web::Find(req.path)) {
            res.set_content(std::string(asset->body), std::string(asset->contentType).c_str());
            return;
        }
        Error(res, 404, "no such page: " + req.path);
#else
        (void)req;
        res.status = 404;
        res.set_content("the page was not built into this ctlrd; the API is under /api/v1\n", "text/plain");
#endif
    });
}

// Does not check the token itself; a caller must do that first, as Api::Impl::Call does. Failures
// come back as an outcome with a status and body, so no HTTP types are needed.
CallOutcome CallByName(Service& service, const std::string& device, const std::string& operation, const Json& args) {
    LineWorker* line = service.LineOf(device);
    if (!line) return {404, {{"error", "no device " + device}, {"status", 404}}};
#ifdef CTLRD_HAVE_CALLS
    namespace JC = Corvane::Controlers::JsonCalls;
    // The operation and arguments are copied into the work, which may outlast this call if the
    // wait below times out.
    auto future = line->Submit(device, [operation, args](Corvane::Controlers::DeviceDriverBase& driver) -> CallOutcome {
        // This can be null, hence the test before the secrets are erased.
        const JC::OperationInfo* info = JC::FindOperation(driver, operation);
        try {
            Json out = JC::Call(driver, operation, args);
            // Secrets go to the device and nowhere else.
            if (info)
                for (const auto& secret : info->secrets) out.erase(secret);
            // What `ctlr call` prints: names and dates beside the raw fields.
            out = JC::Annotated(out);
            // A reply without a result field is read as code 0.
            const auto result = static_cast<B::KaErrors>(out.value("result", 0));
            if (result == B::no_errors) return {200, out};
            // Sorts failures by what the caller can do: 502 when the device did not answer, 409
            // when its present state is in the way, 422 for the rest. The device's own fields stay
            // in the body beside the error.
            switch (result) {
            case B::read_data_fail:
            case B::write_data_fail:
            case B::operation_time_out:
            case B::operation_fail:
                out["error"] = "the device did not answer";
                out["status"] = 502;
                return {502, out};
            case B::introp_another_process_is_running:
            case B::introp_no_running_process:
            case B::introp_it_is_not_running_process:
            case B::try_change_locked_item:
                out["error"] = "the device refused: " + out.value("result_name", std::string());
                out["status"] = 409;
                return {409, out};
            default:
                out["error"] = "the device refused: " + out.value("result_name", std::string());
                out["status"] = 422;
                return {422, out};
            }
        } catch (const JC::UnknownOperation& e) {
            return {404, {{"error", e.what()}, {"status", 404}}};
        } catch (const JC::ArgumentError& e) {
            // The path tells the caller which argument was wrong.
            return {400, {{"error", e.what()}, {"status", 400}, {"path", e.Path()}}};
        }
    });
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
        return {504, {{"error", "the line is busy: the call did not get its turn in time"}, {"status", 504}}};
    CallOutcome outcome = future.get();
    // Only refusals by the device go into its event history; timeouts, bad arguments and silent
    // devices do not.
    if (outcome.status == 409 || outcome.status == 422)
        service.History().Add(Event{line->Name(), device, 0, NowMs(), "call_refused",
                                    operation + ": " + outcome.body.value("result_name", std::string())});
    return outcome;
#else
    (void)line;
    (void)operation;
    (void)args;
    return {501, {{"error", "this ctlrd was built without calls by name"}, {"status", 501}}};
#endif
}

void Api::Impl::Call(const std::string& device, const std::string& operation, const httplib::Request& req,
                     httplib::Response& res) {
    // The checks run in a fixed order: an unknown device gives 404, then a missing token 401, then
    // a bad body 400. Nothing is submitted to the line until they have passed.
    LineWorker* line = Line(device, res);
    if (!line) return;
    // Writes, logins and program starts and stops need the token, read-only calls do not.
    if (!IsReadOnly(operation) && !Authorized(req, res)) return;
    auto args = Body(req, res);
    if (!args) return;
    const CallOutcome outcome = CallByName(service, device, operation, *args);
    Reply(res, outcome.status, outcome.body);
}

void Api::Impl::Program(const std::string& device, bool start, const httplib::Request& req, httplib::Response& res) {
    LineWorker* line = Line(device, res);
    if (!line) return;
    if (!Authorized(req, res)) return;
    auto body = Body(req, res);
    if (!body) return;
    // Stays 0 for a stop, which needs no program number in the body.
    int number = 0;
    if (start) {
        // A number written as 3.0 or "3" is refused, since only JSON integers pass.
        if (!body->contains("program") || !(*body)["program"].is_number_integer()) return Error(res, 400, "program: expected a program number");
        const auto n = (*body)["program"].get<long long>();
        // The number travels in one byte, so 256 would turn into 0 without this check. An unsigned
        // value too large for long long comes out negative and is refused too.
        if (n < 0 || n > 255) return Error(res, 400, "program: expected 0 to 255");
        number = static_cast<int>(n);
    }
    RunOn(*line, device, [start, number](Corvane::Controlers::DeviceDriverBase& driver) -> CallOutcome {
        B::Interoperability_ProcessState state;
        state.command = start ? B::process_run : B::process_stop;
        state.bProcessNumber = static_cast<std::uint8_t>(number);
        const auto result = driver.Interoperability_ProcessState_Set(state);
        Json out = {{"result", static_cast<int>(result)}, {"result_name", std::string(B::KaErrors_Name(result))}};
        if (B::KaErrors_Decoder::IsSuccess(result)) return {200, out};
        // These three codes give 502. Other failures are 409 here, without the 422 that CallByName
        // uses.
        const bool silent = result == B::read_data_fail || result == B::write_data_fail || result == B::operation_time_out;
        out["error"] = silent ? "the device did not answer" : "the device refused: " + out["result_name"].get<std::string>();
        out["status"] = silent ? 502 : 409;
        return {silent ? 502 : 409, out};
    }, res);
}

void Api::Impl::Metrics(httplib::Response& res) {
    // Doubles are written with six significant digits, so an uptime of 1234567 seconds reads
    // 1.23457e+06. Integer counters are written in full.
    std::ostringstream m;
    m << "# HELP ctlrd_exchanges_total Exchanges made on the line (polls, identifications, calls).\n"
         "# TYPE ctlrd_exchanges_total counter\n";
    // The text format wants the samples of one metric together under its TYPE line, so the lines
    // are walked once per metric. Metrics() is called anew each time, and counts may move between
    // two metrics of one reply.
    const auto lines = [&](auto each) {
        for (const auto& line : service.Lines()) each(line->Name(), line->Metrics());
    };
    lines([&](const std::string& n, const LineMetrics& l) { m << "ctlrd_exchanges_total{line=\"" << Label(n) << "\"} " << l.exchanges << "\n"; });
    m << "# HELP ctlrd_failures_total Exchanges that failed, by cause.\n# TYPE ctlrd_failures_total counter\n";
    // A line without failures has no causes to list and writes no sample here.
    lines([&](const std::string& n, const LineMetrics& l) {
        for (const auto& [cause, count] : l.failures)
            m << "ctlrd_failures_total{line=\"" << Label(n) << "\",cause=\"" << Label(cause) << "\"} " << count << "\n";
    });
    m << "# HELP ctlrd_exchange_seconds Time taken by exchanges.\n# TYPE ctlrd_exchange_seconds summary\n";
    // The summary has only a sum and a count, from which a reader gets the mean: 12 seconds over
    // 400 exchanges is 0.03 seconds each.
    lines([&](const std::string& n, const LineMetrics& l) {
        m << "ctlrd_exchange_seconds_sum{line=\"" << Label(n) << "\"} " << l.latencySeconds << "\n"
          << "ctlrd_exchange_seconds_count{line=\"" << Label(n) << "\"} " << l.exchanges << "\n";
    });
    m << "# HELP ctlrd_poll_lag_seconds How late the last poll of values started.\n# TYPE ctlrd_poll_lag_seconds gauge\n";
    lines([&](const std::string& n, const LineMetrics& l) { m << "ctlrd_poll_lag_seconds{line=\"" << Label(n) << "\"} " << l.lastLagSeconds << "\n"; });
    m << "# HELP ctlrd_poll_lag_max_seconds The latest start of a poll of values so far.\n# TYPE ctlrd_poll_lag_max_seconds gauge\n";
    lines([&](const std::string& n, const LineMetrics& l) { m << "ctlrd_poll_lag_max_seconds{line=\"" << Label(n) << "\"} " << l.maxLagSeconds << "\n"; });
    m << "# HELP ctlrd_devices_online Devices that answer.\n# TYPE ctlrd_devices_online gauge\n";
    lines([&](const std::string& n, const LineMetrics& l) { m << "ctlrd_devices_online{line=\"" << Label(n) << "\"} " << l.online << "\n"; });
    m << "# HELP ctlrd_devices Devices configured.\n# TYPE ctlrd_devices gauge\n";
    lines([&](const std::string& n, const LineMetrics& l) { m << "ctlrd_devices{line=\"" << Label(n) << "\"} " << l.devices << "\n"; });
    m << "# HELP ctlrd_calls_total Calls made through the API.\n# TYPE ctlrd_calls_total counter\n";
    lines([&](const std::string& n, const LineMetrics& l) { m << "ctlrd_calls_total{line=\"" << Label(n) << "\"} " << l.calls << "\n"; });
    m << "# HELP ctlrd_forwarded_total Request frames of ctlr put on the line through the local socket.\n"
         "# TYPE ctlrd_forwarded_total counter\n";
    lines([&](const std::string& n, const LineMetrics& l) {
        m << "ctlrd_forwarded_total{line=\"" << Label(n) << "\"} " << l.forwarded << "\n";
    });
    // Fetched once, so the store's figures below come from the same call. They describe the whole
    // service and carry no line label.
    const StoreStats s = service.History().Stats();
    m << "# TYPE ctlrd_samples_stored_total counter\nctlrd_samples_stored_total " << s.samples << "\n"
      << "# TYPE ctlrd_events_stored_total counter\nctlrd_events_stored_total " << s.events << "\n"
      << "# TYPE ctlrd_store_commits_total counter\nctlrd_store_commits_total " << s.commits << "\n"
      << "# TYPE ctlrd_store_commit_seconds_total counter\nctlrd_store_commit_seconds_total " << s.commitSeconds << "\n"
      << "# TYPE ctlrd_store_dropped_total counter\nctlrd_store_dropped_total " << s.dropped << "\n"
      << "# TYPE ctlrd_store_queue gauge\nctlrd_store_queue " << s.queued << "\n"
      << "# TYPE ctlrd_stream_clients gauge\nctlrd_stream_clients " << service.Stream().Subscribers() << "\n"
      << "# TYPE ctlrd_uptime_seconds gauge\nctlrd_uptime_seconds "
      << std::chrono::duration<double>(SteadyClock::now() - started).count() << "\n";
    res.set_content(m.str(), "text/plain; version=0.0.4");
}

void Api::Impl::Stream(httplib::Response& res) {
    // The subscription is shared by the two callbacks below, so it stays alive until the response
    // is finished.
    auto subscription = service.Stream().Subscribe();
    if (!subscription) return Error(res, 503, "too many stream clients");
    res.set_header("Cache-Control", "no-cache");
    // Asks an nginx proxy in front to pass events on at once instead of buffering them.
    res.set_header("X-Accel-Buffering", "no");
    // httplib calls the first function repeatedly until it signals done or returns false. The last
    // one runs when the response ends, also after a broken connection, and gives the subscription
    // back.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, subscription](std::size_t, httplib::DataSink& sink) {
            if (stopping || subscription->Closed()) {
                sink.done();
                return true;
            }
            std::string out;
            // The wait is limited to a second so that the stop flag is looked at regularly. An
            // event's data must hold no line break, which would cut the data field short.
            for (const auto& m : subscription->Next(std::chrono::milliseconds(1000)))
                out += "event: " + m.event + "\ndata: " + m.data + "\n\n";
            // A line starting with a colon is a comment that event stream readers ignore. Writing
            // it also reveals a client that has gone away while no events come.
            if (out.empty()) out = ": keep-alive\n\n";
            return sink.write(out.data(), out.size());
        },
        [this, subscription](bool) { service.Stream().Unsubscribe(subscription); });
}

Api::Api(Service& service, ApiLimits limits) : impl_(std::make_unique<Impl>(service, limits)) {}

// The server thread uses Impl, so it has to be joined before impl_ is destroyed.
Api::~Api() { Stop(); }

// Port 0 lets the system choose, and the port actually bound is returned. A failure throws, with
// the requested port in the message.
int Api::Bind(const std::string& host, int port) {
    int bound = port;
    if (port == 0) bound = impl_->server.bind_to_any_port(host.c_str());
    else if (!impl_->server.bind_to_port(host.c_str(), port)) bound = -1;
    if (bound <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    return bound;
}

// Call once, after Bind: assigning over a thread that is still joinable would terminate the
// process.
void Api::Start() {
    impl_->thread = std::thread([this] {
        // The request threads, made by this one, take its name.
        ::pthread_setname_np(::pthread_self(), "ctlrd-http");
        // Blocks this thread until the server is stopped.
        impl_->server.listen_after_bind();
    });
}

// Streams are told to end first, because the server waits for its pool threads and an open stream
// would hold up the join. A second call, such as the destructor's, finds no joinable thread and
// does not join again.
void Api::Stop() {
    impl_->stopping = true;
    impl_->service.Stream().Close();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

} // namespace ctlrd
