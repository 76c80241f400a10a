#include "hostcontrols/KaControls.h"

#include <mutex>
#include <utility>

namespace Corvane::KaControls {

namespace {
struct FactorySlot {
    std::mutex lock;
    ProgressSinkFactory factory;
};

FactorySlot& slot() {
    // Built on first use, so a factory can be installed even while other static objects are still
    // being initialised.
    static FactorySlot s;
    return s;
}

// The innermost ScopedProgressSink of this thread, if any.
thread_local ScopedProgressSink* scoped = nullptr;
thread_local const ProgressSinkFactory* scopedFactory = nullptr;

ProgressSinkFactory currentFactory() {
    if (scoped != nullptr) return *scopedFactory;
    auto& s = slot();
    std::lock_guard guard(s.lock);
    return s.factory;
}
} // namespace

ProgressSink::~ProgressSink() = default;

FKaRunningOperation::FKaRunningOperation(const std::string& caption, std::int32_t first, std::int32_t last)
    : caption_(caption) {
    // A factory may return null; the operation then runs without a display, as if none were
    // installed.
    if (auto factory = currentFactory()) sink_ = factory(caption_, first, last);
}

FKaRunningOperation::~FKaRunningOperation() {
    CloseMe();
}

void FKaRunningOperation::show() {
    if (!closed_ && sink_) sink_->Show();
}

void FKaRunningOperation::set_Value(std::int32_t value) {
    if (!closed_ && sink_) sink_->SetValue(value);
}

void FKaRunningOperation::set_ValueMax(std::int32_t value) {
    if (!closed_ && sink_) sink_->SetValueMax(value);
}

void FKaRunningOperation::CloseMe() noexcept {
    if (closed_) return;
    // Set before Close runs, so a sink that calls back into CloseMe returns at once instead of
    // closing twice.
    closed_ = true;
    if (!sink_) return;
    try {
        sink_->Close();
    } catch (...) {
        // A failing window must not turn a finished transfer into a failure.
    }
    sink_.reset();
}

void FKaRunningOperation::SetSinkFactory(ProgressSinkFactory factory) {
    auto& s = slot();
    std::lock_guard guard(s.lock);
    s.factory = std::move(factory);
}

bool FKaRunningOperation::HasSinkFactory() {
    auto& s = slot();
    std::lock_guard guard(s.lock);
    return static_cast<bool>(s.factory);
}

ScopedProgressSink::ScopedProgressSink(ProgressSinkFactory factory)
    : factory_(std::move(factory)), previous_(scoped) {
    scoped = this;
    scopedFactory = &factory_;
}

ScopedProgressSink::~ScopedProgressSink() {
    scoped = previous_;
    scopedFactory = previous_ != nullptr ? &previous_->factory_ : nullptr;
}

} // namespace Corvane::KaControls
