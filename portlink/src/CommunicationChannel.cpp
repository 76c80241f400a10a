#include "portlink/CommunicationChannel.h"

namespace Telvik::IO::CommunicationInterfaces {

namespace {
// The length the port reported for the exchange running on this thread.
thread_local std::optional<std::uint32_t> noted;

const std::string& noName() {
    static const std::string empty;
    return empty;
}
} // namespace

void ReplyLength_Note(std::uint32_t length) noexcept {
    noted = length;
}

CommunicationChannel::CommunicationChannel(AbstractCommunicationInterfaces* port,
                                           std::uint8_t address) noexcept
    : port_(port), address_(address) {}

CommunicationChannel::~CommunicationChannel() = default;

void CommunicationChannel::Endian_Set(std::uint8_t order) noexcept {
    endian_.set(static_cast<Telvik::Convertions::Endians::EndianTypes>(order));
}

const std::string& CommunicationChannel::get_PortName() const noexcept {
    return port_ ? port_->Name_Get() : noName();
}

bool CommunicationChannel::set_Speed(std::uint32_t baud) {
    return guarded([&] { return port_->Speed_Set(baud); });
}

std::uint32_t CommunicationChannel::get_Speed() {
    if (port_ == nullptr) return 0;
    try {
        return port_->Speed_Get();
    } catch (...) {
        return 0;
    }
}

bool CommunicationChannel::exchange(FrameFormat format, std::uint8_t command, const void* request,
                                    std::size_t requestLength, void* reply, std::size_t capacity,
                                    std::optional<std::uint32_t>* received) noexcept {
    const auto length = static_cast<std::uint32_t>(requestLength);
    const auto size = static_cast<std::uint32_t>(capacity);
    noted.reset();
    const bool answered = guarded([&] {
        return format == FrameFormat::P9 ? port_->send_msg_P9(address_, command, request, length, reply, size)
                                         : port_->send_msg(address_, command, request, length, reply, size);
    });
    if (received != nullptr) *received = answered ? noted : std::nullopt;
    noted.reset();
    return answered;
}

bool CommunicationChannel::close() {
    return guarded([&] { return port_->close(); });
}

} // namespace Telvik::IO::CommunicationInterfaces
