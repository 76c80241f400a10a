// Serial lines on the Windows communications API: the device opened by its
// name, the DCB with the rate and raw 8N1, the comm time-outs of the line
// protocol, and the saved DCB put back at close.

#include "WindowsApi.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>

#include "../SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

namespace {

using ms = std::chrono::duration<std::int64_t, std::milli>;

// Receive-character, transmit-empty, break and error events.
constexpr DWORD kEventMask = EV_RXCHAR | EV_TXEMPTY | EV_BREAK | EV_ERR;
static_assert(kEventMask == 0xC5);

DWORD clampToDword(std::size_t n) {
    return static_cast<DWORD>(std::min<std::size_t>(n, std::numeric_limits<DWORD>::max()));
}

Clock::time_point totalDeadline(Clock::time_point start, std::uint32_t constantMs, std::uint32_t perCharMs,
                                std::size_t count) {
    return start + ms(constantMs) + ms(perCharMs) * static_cast<std::int64_t>(count);
}

bool sameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

// The settings a raw 8N1 line needs, on top of whatever else was found.
void makeRaw8N1(DCB& dcb, std::uint32_t baud) {
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    // No flow control of any kind, no characters replaced or dropped, and no
    // error that stops all further I/O until it is cleared.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE) dcb.fDtrControl = DTR_CONTROL_ENABLE;
    if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
}

// What decides whether the line carries our frames unchanged.
bool sameFormat(const DCB& a, const DCB& b) {
    return a.BaudRate == b.BaudRate && a.ByteSize == b.ByteSize && a.Parity == b.Parity &&
           a.StopBits == b.StopBits && (a.fOutX != 0) == (b.fOutX != 0) && (a.fInX != 0) == (b.fInX != 0) &&
           (a.fNull != 0) == (b.fNull != 0) && (a.fOutxCtsFlow != 0) == (b.fOutxCtsFlow != 0) &&
           (a.fOutxDsrFlow != 0) == (b.fOutxDsrFlow != 0);
}

// Nothing of the raw 8N1 state is missing from what is in force. (The
// continue-on-XOFF flag does not matter once XON/XOFF is off; some drivers do
// not report it back.)
bool alreadyRaw(const DCB& now, const DCB& want) {
    return sameFormat(now, want) && (now.fBinary != 0) == (want.fBinary != 0) &&
           (now.fParity != 0) == (want.fParity != 0) && now.fDtrControl == want.fDtrControl &&
           now.fRtsControl == want.fRtsControl && (now.fDsrSensitivity != 0) == (want.fDsrSensitivity != 0) &&
           (now.fErrorChar != 0) == (want.fErrorChar != 0) && (now.fAbortOnError != 0) == (want.fAbortOnError != 0);
}

class Win32SerialLine final : public SerialLine {
public:
    Win32SerialLine(HANDLE handle, const DCB& saved, const COMMTIMEOUTS& savedTimeouts)
        : handle_(handle), saved_(saved), savedTimeouts_(savedTimeouts) {}
    ~Win32SerialLine() override { RestoreAndClose(); }
    Win32SerialLine(const Win32SerialLine&) = delete;
    Win32SerialLine& operator=(const Win32SerialLine&) = delete;

    // The time-outs of the line protocol (25 ms between characters, 5 ms + 5 ms
    // per character for reads and writes). Reads and writes that ask for other
    // values set them for their call.
    bool Init() {
        SetCommMask(handle_, kEventMask);
        return setTimeouts(ReadTimeouts{}, WriteTimeouts{});
    }

    bool Apply8N1(std::uint32_t baud) override {
        if (baud == 0) return false;
        DCB want = saved_;
        makeRaw8N1(want, baud);
        DCB now = emptyDcb();
        if (!GetCommState(handle_, &now)) return false;
        if (alreadyRaw(now, want)) return true; // nothing to change on the line
        if (!SetCommState(handle_, &want)) return false;
        // Judge by what the driver reports in force, not by the call's result.
        now = emptyDcb();
        if (!GetCommState(handle_, &now)) return false;
        return sameFormat(now, want);
    }

    LineFormat FormatInForce() override {
        LineFormat f;
        DCB now = emptyDcb();
        if (!GetCommState(handle_, &now)) {
            f.baud = 0;
            return f;
        }
        f.baud = now.BaudRate;
        f.dataBits = now.ByteSize >= 5 && now.ByteSize <= 8 ? now.ByteSize : 8u;
        f.stopBits = now.StopBits == ONESTOPBIT ? 1u : 2u;
        return f;
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadTimeouts& t) override {
        if (count == 0) return 0;
        const auto start = Clock::now();
        const DWORD want = clampToDword(count);
        setTimeouts(t, writeTimeouts_);
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, want, &got, nullptr)) {
            // A line error, or a device that went away (an unplugged adapter):
            // clear what can be cleared, and behave like a read that timed out.
            DWORD errors = 0;
            ClearCommError(handle_, &errors, nullptr);
            got = 0;
        }
        // A read that brought nothing never returns before its total time-out,
        // so that a failing device cannot make the reply hunt spin.
        if (got == 0) SleepUntil(totalDeadline(start, t.constantMs, t.perCharMs, count));
        return got;
    }

    // One ReadFile: the driver collects the bytes up to the count and the
    // time-outs, and wakes the thread once.
    bool ReadWaitsForWholeCount() const override { return true; }

    std::size_t Write(const std::uint8_t* data, std::size_t count, const WriteTimeouts& t) override {
        if (count == 0) return 0;
        setTimeouts(readTimeouts_, t);
        DWORD written = 0;
        if (!WriteFile(handle_, data, clampToDword(count), &written, nullptr)) {
            DWORD errors = 0;
            ClearCommError(handle_, &errors, nullptr);
        }
        return written;
    }

    std::size_t Available() override {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) return 0;
        return status.cbInQue;
    }

    void ClearErrorsAndBreak() override {
        DWORD errors = 0;
        COMSTAT status{};
        ClearCommError(handle_, &errors, &status);
        ClearCommBreak(handle_);
    }

    void PurgeInput() override { PurgeComm(handle_, PURGE_RXCLEAR); }

    bool RestoreAndClose() override {
        if (handle_ == InvalidHandle()) return true;
        SetCommState(handle_, &saved_);
        SetCommTimeouts(handle_, &savedTimeouts_);
        const BOOL ok = CloseHandle(handle_);
        handle_ = InvalidHandle();
        return ok != FALSE;
    }

private:
    bool setTimeouts(const ReadTimeouts& r, const WriteTimeouts& w) {
        COMMTIMEOUTS want{};
        // No time at all: what is queued, at once (all zeros would mean no
        // time-out, a read that waits for ever).
        const bool atOnce = r.intervalMs == 0 && r.perCharMs == 0 && r.constantMs == 0;
        want.ReadIntervalTimeout = atOnce ? MAXDWORD : r.intervalMs;
        want.ReadTotalTimeoutMultiplier = r.perCharMs;
        want.ReadTotalTimeoutConstant = r.constantMs;
        want.WriteTotalTimeoutMultiplier = w.perCharMs;
        want.WriteTotalTimeoutConstant = w.constantMs;
        if (timeoutsSet_ && sameTimeouts(want, inForce_)) return true;
        if (!SetCommTimeouts(handle_, &want)) return false; // the last ones set stay in force
        inForce_ = want;
        timeoutsSet_ = true;
        readTimeouts_ = r;
        writeTimeouts_ = w;
        return true;
    }

    HANDLE handle_;
    DCB saved_;
    COMMTIMEOUTS savedTimeouts_;
    COMMTIMEOUTS inForce_{};
    bool timeoutsSet_ = false;
    ReadTimeouts readTimeouts_{};
    WriteTimeouts writeTimeouts_{};
};

// The system's text for an error code, without the line break and full stop
// it ends with.
std::string systemText(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.' ||
                               result.back() == ' '))
        result.pop_back();
    return result;
}

PortOpenFailure systemFailure(DWORD code, EPortOpenFailure kind) {
    PortOpenFailure f;
    f.kind = kind;
    f.systemCode = static_cast<std::int32_t>(code);
    f.systemText = systemText(code);
    return f;
}

EPortOpenFailure openErrorKind(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return EPortOpenFailure::NotFound;
    // A COM port that another program has open answers "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EPortOpenFailure::InUse;
    default: return EPortOpenFailure::Other;
    }
}

} // namespace

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& name, PortOpenFailure* failure) {
    PortOpenFailure ignored;
    PortOpenFailure& why = failure ? *failure : ignored;
    why = {};
    if (name.empty()) {
        why = systemFailure(ERROR_FILE_NOT_FOUND, EPortOpenFailure::NotFound);
        return nullptr;
    }
    // The name goes to the system unchanged ("COM5", "\\.\COM12"). An existing
    // device only: a misspelt name must not become a new file.
    const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == InvalidHandle()) {
        const DWORD code = GetLastError();
        why = systemFailure(code, openErrorKind(code));
        return nullptr;
    }
    // Anything that has no comm state is no serial port (a file, a pipe, or a
    // port whose device has gone).
    DCB saved = emptyDcb();
    COMMTIMEOUTS savedTimeouts{};
    if (!GetCommState(handle, &saved) || !GetCommTimeouts(handle, &savedTimeouts)) {
        why = systemFailure(GetLastError(), EPortOpenFailure::NotSerial);
        CloseHandle(handle);
        return nullptr;
    }
    auto line = std::make_unique<Win32SerialLine>(handle, saved, savedTimeouts);
    // Without our time-outs a read could wait for ever.
    if (!line->Init()) {
        why = systemFailure(GetLastError(), EPortOpenFailure::Other);
        return nullptr;
    }
    return line;
}

void SleepUntil(Clock::time_point when) {
    for (auto now = Clock::now(); now < when; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
        Sleep(static_cast<DWORD>(std::min<std::int64_t>(left, 60'000)));
    }
}

// The user's own temporary folder.
std::string PrivateStateFolder() {
    std::error_code failed;
    const auto folder = std::filesystem::temp_directory_path(failed);
    return failed ? std::string() : folder.string();
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
