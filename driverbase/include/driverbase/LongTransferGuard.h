#pragma once

#include <cstdint>

#include "driverbase/DeviceDriverBase.h"
#include "driverbase/Export.h"
#include "hostcontrols/KaControls.h"
#include "hostcontrols/KaTexts.h"

namespace Corvane::Controlers {

// Holds what a long transfer (a whole program, a recording) changes for its
// duration: the driver's automatic-refresh switch is stopped so that the
// host's polling keeps off the line, and the host's progress window is open.
// Both are restored on every exit path, exceptions included: the switch goes
// back to the value it had, the window is closed.
class DRIVERBASE_API LongTransferGuard {
public:
    // Stops the automatic refresh and opens the window with the range 0..last,
    // showing it at once when bfShow is true.
    LongTransferGuard(DeviceDriverBase& driver, const KaControls::KaTexts& caption, std::int32_t last,
                      bool bfShow = true);
    ~LongTransferGuard();
    LongTransferGuard(const LongTransferGuard&) = delete;
    LongTransferGuard& operator=(const LongTransferGuard&) = delete;

    void set_Value(std::int32_t value) { window_.set_Value(value); }
    void set_ValueMax(std::int32_t value) { window_.set_ValueMax(value); }
    KaControls::FKaRunningOperation& Window() noexcept { return window_; }

    // Restores the switch and closes the window now, before the guard goes
    // out of scope; the destructor then does nothing more.
    void Release() noexcept;

private:
    DeviceDriverBase& driver_;
    bool previousStop_;
    bool released_ = false;
    KaControls::FKaRunningOperation window_;
};

} // namespace Corvane::Controlers
