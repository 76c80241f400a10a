// What the tool shows on a terminal besides its output: the progress bar of
// long transfers and the frame trace.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "Context.h"
#include "Platform.h"
#include "hostcontrols/KaControls.h"
#include "portlink/Trace.h"

namespace ctlr {

namespace {

// The progress of one long transfer. The driver calls it between two
// exchanges, which makes it the place where a transfer stops once a signal
// has come: the exception unwinds through the driver's transfer guard, which
// gives the automatic refresh back and closes this bar.
class ProgressBar final : public Corvane::KaControls::ProgressSink {
public:
    ProgressBar(std::string caption, std::int32_t first, std::int32_t last, bool draw)
        : caption_(std::move(caption)), value_(first), max_(last), draw_(draw) {
        LastTransfer() = TransferProgress{caption_, value_, max_, true};
    }
    void Show() override {
        Draw();
        StopIfAsked();
    }
    void SetValue(std::int32_t value) override {
        value_ = value;
        LastTransfer().done = value;
        Draw();
        StopIfAsked();
    }
    void SetValueMax(std::int32_t value) override {
        max_ = value;
        LastTransfer().total = value;
        Draw();
        StopIfAsked();
    }
    void Close() override {
        if (shown_) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    void StopIfAsked() const {
        if (const int signal = InterruptSignal(); signal != 0) throw Interrupted(signal, caption_, value_, max_);
    }

    // One line that fits the terminal as it is now: a narrow one shortens
    // the bar, then the caption, and never wraps.
    void Draw() {
        if (!draw_) return;
        shown_ = true;
        const int columns = std::max(StderrColumns(), 20);
        const std::string count = fmt::format(" {}/{}", value_, max_);
        std::string caption = caption_;
        int width = columns - 1 - static_cast<int>(caption.size() + count.size() + 3);
        if (width < 10) {
            width = 10;
            const int room = columns - 1 - static_cast<int>(count.size()) - 3 - width;
            caption = room > 0 ? caption.substr(0, static_cast<std::size_t>(room)) : std::string();
        }
        width = std::min(width, 50);
        const double fraction = max_ > 0 ? std::clamp(static_cast<double>(value_) / max_, 0.0, 1.0) : 0.0;
        const int filled = static_cast<int>(fraction * width);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '.');
        std::fputs(fmt::format("\r{}{}[{}]{}\033[K", caption, caption.empty() ? "" : " ", bar, count).c_str(), stderr);
        std::fflush(stderr);
    }

    std::string caption_;
    std::int32_t value_;
    std::int32_t max_;
    bool draw_;
    bool shown_ = false;
};

} // namespace

TransferProgress& LastTransfer() {
    static TransferProgress progress;
    return progress;
}

void InstallProgressBar(bool show) {
    using Corvane::KaControls::FKaRunningOperation;
    const bool draw = show && StderrIsTerminal();
    FKaRunningOperation::SetSinkFactory([draw](const std::string& caption, std::int32_t first, std::int32_t last) {
        return std::make_unique<ProgressBar>(caption, first, last, draw);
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
