#pragma once

#include <exception>

#include "portlink/Export.h"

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

class PORTLINK_API CExceptionCommunication_UnusableDevice : public CExceptionBase {
public:
    CExceptionCommunication_UnusableDevice() noexcept
        : CExceptionBase("CExceptionCommunication_UnusableDevice") {}
};

class PORTLINK_API CExceptionCommunication_OperationFail : public CExceptionBase {
public:
    CExceptionCommunication_OperationFail() noexcept
        : CExceptionBase("CExceptionCommunication_OperationFail") {}
};

} // namespace Telvik::IO::CommunicationInterfaces
