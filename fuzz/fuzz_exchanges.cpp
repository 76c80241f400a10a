// Fuzz target: sequences of exchanges on a line whose answers come late, twice,
// not at all, damaged or behind a false start, as the input chooses. Each
// request carries a sequence number and the device echoes it, so that an
// answer names the request it was meant for: the target stops on the first
// answer taken for another request's.
//
// Input: byte 0 gives the number of exchanges (1 to 8); each further byte is
// what happens to the next answer the device sends, in the order the
// requests reach it (a resent request is a request too):
//   bits 7-5  0, 1: on time
//             7: first a reply from another device (the same command, the
//                request's payload inverted), then the answer
//             2: late by (bits 4-0) tenths of the response time-out, up to
//                three time-outs (a device busy with one answer answers the
//                requests that came meanwhile after it)
//             3: no answer
//             4: sent twice at once
//             5: one bit of the frame flipped (bits 4-0 pick the bit)
//             6: a false start (0x02 and a length) before it
// Answers beyond the input's bytes are on time.
//
// The device plays a controller that answers one request at a time. The port
// runs with a 40 ms response time-out so that a run takes tens of
// milliseconds, not seconds; the answers that come late are late by at most
// three of those, within what the port waits for an answer it is still owed
// (set to four time-outs here).

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "portlink/SerialInterfaceWin32.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint32_t TimeoutMs = 40;
constexpr std::uint8_t Address = 1;
constexpr std::uint8_t Command = 0x40;

std::uint8_t mainChecksum(const Bytes& frame) {
    std::uint8_t c = 0xA5;
    for (auto b : frame) c = static_cast<std::uint8_t>(c ^ b);
    return c;
}

Bytes mainReply(const Bytes& payload, std::uint8_t source = Address) {
    Bytes f{0x02, static_cast<std::uint8_t>(payload.size() + 6), 0x00, source, Command};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(mainChecksum(f));
    return f;
}

struct Line {
    int master = -1;
    std::string slave;
    std::unique_ptr<SerialInterfaceWin32> port;

    Line() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) abort();
        char name[128] = {};
        if (ptsname_r(master, name, sizeof name) != 0) abort();
        slave = name;
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        SerialInterfaceWin32Values values;
        values.responseTimeoutMs = TimeoutMs;
        values.owedAnswerMs = 4 * TimeoutMs;
        port = std::make_unique<SerialInterfaceWin32>(Serial, slave, values);
    }

    void write(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t k = ::write(master, bytes.data() + done, bytes.size() - done);
            if (k > 0) done += static_cast<std::size_t>(k);
            else std::this_thread::sleep_for(milliseconds(1));
        }
    }
};

Line& line() {
    static Line l;
    return l;
}

// The controller: hunts the port's request frames (always well formed) on
// the master side and answers each as the script says, one after the other.
class Device {
public:
    Device(const std::uint8_t* script, std::size_t size) : script_(script, script + size) {
        thread_ = std::thread([this] { run(); });
    }
    // Answers still being waited for are given first.
    ~Device() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        Bytes pending;
        std::size_t answered = 0;
        auto quietSince = Clock::now();
        for (;;) {
            // Stop once asked and the line has had time to bring the last request.
            if (stop_ && Clock::now() - quietSince > milliseconds(20)) return;
            pollfd p{line().master, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            std::uint8_t buf[256];
            const ssize_t k = ::read(line().master, buf, sizeof buf);
            if (k <= 0) continue;
            quietSince = Clock::now();
            pending.insert(pending.end(), buf, buf + k);
            while (pending.size() >= 2 && pending[0] == 0x02 && pending.size() >= pending[1]) {
                const Bytes frame(pending.begin(), pending.begin() + pending[1]);
                pending.erase(pending.begin(), pending.begin() + pending[1]);
                answer(frame, answered < script_.size() ? script_[answered] : 0);
                ++answered;
                quietSince = Clock::now();
            }
            if (!pending.empty() && pending[0] != 0x02) pending.clear();
        }
    }

    static void answer(const Bytes& request, std::uint8_t op) {
        const Bytes payload(request.begin() + 5, request.end() - 1);
        Bytes reply = mainReply(payload);
        const unsigned param = op & 0x1Fu;
        switch (op >> 5) {
        case 2:
            std::this_thread::sleep_for(milliseconds(std::min(param, 30u) * TimeoutMs / 10));
            break;
        case 3:
            return;
        case 4: {
            const Bytes once = reply;
            reply.insert(reply.end(), once.begin(), once.end());
            break;
        }
        case 5:
            reply[param % reply.size()] ^= static_cast<std::uint8_t>(1u << (param % 8));
            break;
        case 6:
            reply.insert(reply.begin(), {0x02, static_cast<std::uint8_t>(6 + param)});
            break;
        case 7: {
            Bytes inverted = payload;
            for (auto& b : inverted) b = static_cast<std::uint8_t>(~b);
            Bytes foreign = mainReply(inverted, static_cast<std::uint8_t>(Address + 1 + param % 4));
            reply.insert(reply.begin(), foreign.begin(), foreign.end());
            break;
        }
        default:
            break;
        }
        line().write(reply);
    }

    Bytes script_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::uint32_t g_run = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int exchanges = 1 + data[0] % 8;
    // Each run on a freshly opened port: nothing of the run before is left.
    SerialInterfaceWin32& port = *line().port;
    try {
        port.open();
    } catch (...) {
        abort();
    }
    {
        Device device(data + 1, size - 1);
        ++g_run;
        for (int i = 0; i < exchanges; ++i) {
            const std::uint32_t sequence = g_run << 8 | static_cast<std::uint32_t>(i);
            std::array<std::uint8_t, 4> request{};
            std::memcpy(request.data(), &sequence, 4);
            std::array<std::uint8_t, 4> reply{};
            if (port.send_msg(Address, Command, request.data(), 4, reply.data(), 4) && reply != request) {
                std::uint32_t got = 0;
                std::memcpy(&got, reply.data(), 4);
                std::fprintf(stderr, "exchange %d of run %u took the answer to %u/%u\n", i, g_run, got >> 8, got & 0xFF);
                abort();
            }
        }
        // The device gives the answers it still owes before it goes.
    }
    port.close();
    return 0;
}
