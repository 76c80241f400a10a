// Answers a device still owes, kept from one opening of the port to the
// next: the next program (or the next open) that uses the line awaits them
// as this one would have.

#include "portlink/SerialInterfaceWin32.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Fnv.h"
#include "platform/SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces {

using platform::Clock;

namespace {
// The note of a port: one per port name, in the user's own folder.
std::string owedNotePath(const std::string& port) {
    const std::string folder = platform::PrivateStateFolder();
    if (folder.empty()) return {};
    const std::uint32_t h = Fnv1a(port.data(), port.size());
    char name[32];
    std::snprintf(name, sizeof name, "/owed-%08x", static_cast<unsigned>(h));
    return folder + name;
}

std::int64_t wallMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
} // namespace

// One line per record: format, address, command, count, and when its last
// copy was sent (wall clock, ms): another program's steady clock may differ.
void SerialInterfaceWin32::noteOwed() const {
    const std::string path = owedNotePath(Name_Get());
    if (path.empty()) return;
    const auto now = Clock::now();
    const auto wallNow = std::chrono::system_clock::now();
    const auto limit = std::chrono::milliseconds(values_.owedAnswerMs);
    std::string text = "owed 1 " + line_->Identity() + " " + Name_Get() + "\n";
    bool any = false;
    for (const Owed& o : owed_) {
        if (o.count == 0 || now - o.lastSent > limit) continue;
        const auto sent = wallNow - std::chrono::duration_cast<std::chrono::system_clock::duration>(now - o.lastSent);
        text += std::to_string(static_cast<int>(o.kind)) + ' ' + std::to_string(o.address) + ' ' +
                std::to_string(o.command) + ' ' + std::to_string(o.count) + ' ' + std::to_string(wallMs(sent)) + '\n';
        any = true;
    }
    if (!any) {
        std::remove(path.c_str());
        return;
    }
    const std::string fresh = path + ".new";
    if (std::FILE* f = std::fopen(fresh.c_str(), "w")) {
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) == 0 && written) std::rename(fresh.c_str(), path.c_str());
        else std::remove(fresh.c_str());
    }
}

void SerialInterfaceWin32::takeNotedOwed() {
    const std::string path = owedNotePath(Name_Get());
    if (path.empty()) return;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return;
    const auto now = Clock::now();
    const auto wallNow = wallMs(std::chrono::system_clock::now());
    const auto limit = static_cast<std::int64_t>(values_.owedAnswerMs);
    char line[512];
    // The first line names the port: another name with the same hash is no note of this one.
    const std::string head = "owed 1 " + line_->Identity() + " " + Name_Get() + "\n";
    if (std::fgets(line, sizeof line, f) != nullptr && head == line) {
        int kind = 0;
        unsigned address = 0, command = 0, count = 0;
        long long sentMs = 0;
        while (std::fscanf(f, "%d %u %u %u %lld", &kind, &address, &command, &count, &sentMs) == 5) {
            // Never longer than the owed-answer time from now, whatever the note says.
            const std::int64_t age = std::clamp<std::int64_t>(wallNow - sentMs, 0, limit + 1);
            if (age > limit || count == 0 || address > 0xFF || command > 0xFF || (kind != 0 && kind != 1)) continue;
            owed_.push_back(Owed{kind == 1 ? FrameKind::P9 : FrameKind::Main, static_cast<std::uint8_t>(address),
                                 static_cast<std::uint8_t>(command), 0, true, std::min(count, 16u),
                                 now - std::chrono::milliseconds(age)});
        }
    }
    std::fclose(f);
}

} // namespace Telvik::IO::CommunicationInterfaces
