#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hostcontrols/Export.h"

namespace Corvane::KaControls {

// What a host shows for one long operation. A host installs a factory of
// sinks (a window, a terminal bar, a log); the library never draws anything
// itself. Calls come from the thread that runs the operation and must return
// promptly.
class HOSTCONTROLS_API ProgressSink {
public:
    ProgressSink() = default;
    virtual ~ProgressSink();
    ProgressSink(const ProgressSink&) = delete;
    ProgressSink& operator=(const ProgressSink&) = delete;

    virtual void Show() = 0;
    virtual void SetValue(std::int32_t value) = 0;
    virtual void SetValueMax(std::int32_t value) = 0;
    // Called once, when the operation ends (normally or by an exception).
    virtual void Close() = 0;
};

// Makes the sink of one operation: caption, first and last value.
using ProgressSinkFactory = std::function<std::unique_ptr<ProgressSink>(
    const std::string& caption, std::int32_t first, std::int32_t last)>;

// The progress window of one long transfer. Without an installed factory
// every call does nothing.
class HOSTCONTROLS_API FKaRunningOperation {
public:
    FKaRunningOperation(const std::string& caption, std::int32_t first, std::int32_t last);
    // Closes the window if CloseMe has not been called.
    ~FKaRunningOperation();
    FKaRunningOperation(const FKaRunningOperation&) = delete;
    FKaRunningOperation& operator=(const FKaRunningOperation&) = delete;

    // Shows the window at once, without waiting.
    void show();
    void set_Value(std::int32_t value);
    void set_ValueMax(std::int32_t value);
    // Closes the window; later calls (this one included) do nothing. Never throws:
    // it runs on every exit path, exception unwinding included.
    void CloseMe() noexcept;

    bool IsClosed() const noexcept { return closed_; }
    const std::string& Caption() const noexcept { return caption_; }

    // Installs the process-wide sink factory, the default for every thread
    // without a ScopedProgressSink; an empty function removes it. Operations
    // already running keep the sink they were given.
    static void SetSinkFactory(ProgressSinkFactory factory);
    static bool HasSinkFactory();

private:
    std::string caption_;
    std::unique_ptr<ProgressSink> sink_;
    bool closed_ = false;
};

// The sinks of the operations that the calls made on this thread start while
// it lives, in the place of the process-wide factory: a host that serves
// several callers (a service, one request per thread) gives each call its own
// progress without touching the others. An empty factory means no progress
// for those calls. Scopes nest; the previous one is back when this one ends.
class HOSTCONTROLS_API ScopedProgressSink {
public:
    explicit ScopedProgressSink(ProgressSinkFactory factory);
    ~ScopedProgressSink();
    ScopedProgressSink(const ScopedProgressSink&) = delete;
    ScopedProgressSink& operator=(const ScopedProgressSink&) = delete;

private:
    ProgressSinkFactory factory_;
    ScopedProgressSink* previous_;
};

} // namespace Corvane::KaControls
