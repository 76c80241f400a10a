#pragma once

#include <exception>
#include <memory>
#include <utility>

#include "portlink/Export.h"
#include "portlink/PortOpenFailure.h"

namespace Telvik::IO::CommunicationInterfaces {

// Exceptions of the communication layer. They are raised by the frames and the
// transport and never leave the library: the typed exchange turns them into false.
class PORTLINK_API CExceptionBase : public std::exception {
public:
    explicit CExceptionBase(const char* name) noexcept : name_(name) {}
    const char* GetName() const noexcept { return name_; }
    const char* what() const noexcept override { return name_; }

private:
    const char* name_;
};

class PORTLINK_API CExceptionCommunication_MessageIsToLong : public CExceptionBase {
public:
    CExceptionCommunication_MessageIsToLong() noexcept
        : CExceptionBase("CExceptionCommunication_MessageIsToLong") {}
};

// A port that is closed, or that could not be opened; in the second case it
// carries the reason the system gave.
class PORTLINK_API CExceptionCommunication_UnusableDevice : public CExceptionBase {
public:
    CExceptionCommunication_UnusableDevice() noexcept
        : CExceptionBase("CExceptionCommunication_UnusableDevice") {}
    explicit CExceptionCommunication_UnusableDevice(PortOpenFailure reason)
        : CExceptionBase("CExceptionCommunication_UnusableDevice"),
          reason_(std::make_shared<const PortOpenFailure>(std::move(reason))) {}

    // Why opening failed; an empty reason (kind None) for a port that was closed.
    PortOpenFailure Reason() const { return reason_ ? *reason_ : PortOpenFailure{}; }

private:
    // Shared, so that copying the exception never throws.
    std::shared_ptr<const PortOpenFailure> reason_;
};

class PORTLINK_API CExceptionCommunication_OperationFail : public CExceptionBase {
public:
    CExceptionCommunication_OperationFail() noexcept
        : CExceptionBase("CExceptionCommunication_OperationFail") {}
};

} // namespace Telvik::IO::CommunicationInterfaces
