/*
 * Stops a driver's automatic refresh for the lifetime of the guard, shows a window if asked, and
 * undoes both on destruction.
 */
#include "driverbase/LongTransferGuard.h"

namespace Corvane::Controlers {

LongTransferGuard::LongTransferGuard(DeviceDriverBase& driver, const KaControls::KaTexts& caption,
                                     std::int32_t last, bool bfShow)
    : driver_(driver), previousStop_(driver.AutoRefreash_Stop()), window_(caption.ToString(), 0, last) {
    driver_.AutoRefreash_Stop(true);
    if (bfShow) {
        try {
            window_.show();
        } catch (...) {
            Release(); // the destructor does not run for a guard that was never built
            throw;
        }
    }
}

LongTransferGuard::~LongTransferGuard() {
    Release();
}

void LongTransferGuard::Release() noexcept {
    // Makes a repeated call harmless.
    if (released_) return;
    released_ = true;
    // Puts back the earlier setting instead of false, so an inner guard does not restart
    // refreshing under an outer one.
    driver_.AutoRefreash_Stop(previousStop_);
    window_.CloseMe();
}

} // namespace Corvane::Controlers
