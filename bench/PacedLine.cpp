/*
 * Turns a Delivery into the simulator's line options, puts the benchmark devices on the line and
 * opens channels to them through CommunicationList. The devices are added before the line starts.
 * Each opened envelope is kept until the destructor, so a returned channel reference must not be
 * used after the PacedLine is gone.
 */
#include "PacedLine.h"

#include <stdexcept>

namespace bench {

using Telvik::IO::CommunicationInterfaces::CommunicationChannel;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

ctlrsim::LineOptions PacedLine::options(const Delivery& delivery) {
    ctlrsim::LineOptions o;
    o.faults.pace = true;
    o.bitsPerChar = delivery.bits;
    o.paceBatch = delivery.batch;
    o.paceBurst = delivery.burst;
    o.faults.replyDelay = delivery.turnaround;
    return o;
}

PacedLine::PacedLine(const Delivery& delivery, int devices) : line_(options(delivery)) {
    for (int a = 1; a <= devices; ++a) line_.Emplace<BenchDevice>(static_cast<std::uint8_t>(a));
    line_.Start();
}

PacedLine::~PacedLine() {
    // Channels are closed while the line still runs, before the simulator behind them stops.
    for (const auto& e : envelopes_) CommunicationList::Channel_Close(e);
    line_.Stop();
}

CommunicationChannel& PacedLine::Channel(std::uint8_t address) { return ChannelThrough(line_.SlavePath(), address); }

CommunicationChannel& PacedLine::ChannelThrough(const std::string& port, std::uint8_t address) {
    auto envelope = CommunicationList::Channel_Open(port, address);
    if (!envelope || envelope->lpcChannel == nullptr) throw std::runtime_error("no channel on " + port);
    envelopes_.push_back(envelope);
    return *envelope->lpcChannel;
}

} // namespace bench
