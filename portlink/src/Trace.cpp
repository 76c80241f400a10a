#include "portlink/Trace.h"

#include "ThreadExchange.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Telvik::IO::CommunicationInterfaces {

namespace {
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const TraceHook>& hookSlot() {
    static std::shared_ptr<const TraceHook> slot;
    return slot;
}
std::atomic<bool> g_active{false};
thread_local int t_secretDepth PORTLINK_THREAD_VALUE = 0;
} // namespace

void Trace::Set(TraceHook hook) {
    std::lock_guard guard(hookMutex());
    if (hook) {
        hookSlot() = std::make_shared<const TraceHook>(std::move(hook));
        g_active.store(true, std::memory_order_release);
    } else {
        hookSlot().reset();
        g_active.store(false, std::memory_order_release);
    }
}

void Trace::Clear() { Set(nullptr); }

[[gnu::hot]] bool Trace::Active() noexcept { return g_active.load(std::memory_order_acquire); }

void Trace::Emit(const TraceEvent& event) {
    std::shared_ptr<const TraceHook> hook;
    {
        std::lock_guard guard(hookMutex());
        // The copy keeps the hook alive while it runs outside the lock, so a hook may itself call
        // Set or Clear without deadlock.
        hook = hookSlot();
    }
    if (hook && *hook) (*hook)(event);
}

ScopedTraceSecret::ScopedTraceSecret() noexcept { ++t_secretDepth; }
ScopedTraceSecret::~ScopedTraceSecret() { --t_secretDepth; }
[[gnu::hot]] bool ScopedTraceSecret::Active() noexcept { return t_secretDepth > 0; }

void WipeSecret(void* data, std::size_t size) noexcept {
    // Writes through volatile must be kept, even if the memory is not read again.
    auto* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void WipeSecret(std::string& text) noexcept {
    text.resize(text.capacity()); // no reallocation: the storage is already that large
    WipeSecret(text.data(), text.size());
    text.clear();
}

} // namespace Telvik::IO::CommunicationInterfaces
