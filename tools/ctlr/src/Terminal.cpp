// What the tool shows on a terminal besides its output: the progress bar of
// long transfers and the frame trace.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "Context.h"
#include "Platform.h"
#include "hostcontrols/KaControls.h"
#include "portlink/Trace.h"

namespace ctlr {

namespace {

class ProgressBar final : public Corvane::KaControls::ProgressSink {
public:
    ProgressBar(std::string caption, std::int32_t first, std::int32_t last)
        : caption_(std::move(caption)), value_(first), max_(last) {}
    void Show() override { Draw(); }
    void SetValue(std::int32_t value) override {
        value_ = value;
        Draw();
    }
    void SetValueMax(std::int32_t value) override {
        max_ = value;
        Draw();
    }
    void Close() override {
        if (shown_) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    void Draw() {
        shown_ = true;
        constexpr int width = 30;
        const double fraction = max_ > 0 ? std::min(1.0, static_cast<double>(value_) / max_) : 0.0;
        const int filled = static_cast<int>(fraction * width);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '.');
        std::fputs(fmt::format("\r{} [{}] {}/{}", caption_, bar, value_, max_).c_str(), stderr);
        std::fflush(stderr);
    }

    std::string caption_;
    std::int32_t value_;
    std::int32_t max_;
    bool shown_ = false;
};

} // namespace

void InstallProgressBar(bool enabled) {
    using Corvane::KaControls::FKaRunningOperation;
    if (!enabled || !StderrIsTerminal()) {
        FKaRunningOperation::SetSinkFactory({});
        return;
    }
    FKaRunningOperation::SetSinkFactory([](const std::string& caption, std::int32_t first, std::int32_t last) {
        return std::make_unique<ProgressBar>(caption, first, last);
    });
}

void InstallTrace() {
    using namespace Telvik::IO::CommunicationInterfaces;
    static const auto start = std::chrono::steady_clock::now();
    Trace::Set([](const TraceEvent& e) {
        std::string hex;
        for (auto b : e.frame) hex += fmt::format(" {:02X}", b);
        const double ms = std::chrono::duration<double, std::milli>(e.time - start).count();
        const char* dir = e.direction == TraceEvent::Direction::Sent ? ">" : (e.valid ? "<" : "<?");
        // A port behind a serial device server shows the extra time its reads allow.
        const std::string allowance =
            e.networkAllowanceMs > 0 && e.direction == TraceEvent::Direction::Sent
                ? fmt::format("  (network allowance {} ms)", e.networkAllowanceMs)
                : std::string();
        std::fputs(fmt::format("[{:10.3f} ms] {} {}{}{}{}\n", ms, e.port, dir, hex, e.masked ? "  (payload masked)" : "",
                               allowance)
                       .c_str(),
                   stderr);
    });
}

} // namespace ctlr
