#pragma once

// Reading the string values of one registry key, the way the system lists its
// ports under HKLM\HARDWARE\DEVICEMAP: one entry per value, in the order the
// registry enumerates them, and an empty entry for a value that cannot be read
// as text.

#include "WindowsApi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "portlink/AbstractCommunicationInterfaces.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

inline HKEY LocalMachineKey() noexcept {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000002u)));
}

inline PortNameList ReadStringValues(HKEY root, const char* path) {
    PortNameList names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    DWORD valueCount = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return names;
    }
    names.reserve(valueCount);
    std::vector<char> valueName(std::max<DWORD>(longestName + 1, 256));
    for (DWORD index = 0; index < valueCount; ++index) {
        // Zeroed, and two bytes longer than the longest data: a value stored
        // without its terminator still ends inside the buffer.
        std::vector<char> data(static_cast<std::size_t>(longestData) + 2, '\0');
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataLength = longestData;
        DWORD type = REG_NONE;
        const LSTATUS r = RegEnumValueA(key, index, valueName.data(), &nameLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &dataLength);
        if (r == ERROR_NO_MORE_ITEMS) break; // values went away while we read
        if (r != ERROR_SUCCESS || type != REG_SZ || dataLength > longestData) {
            names.emplace_back(std::nullopt);
            continue;
        }
        const std::size_t length = strnlen(data.data(), dataLength);
        if (length == 0) {
            names.emplace_back(std::nullopt); // no name to open
            continue;
        }
        names.emplace_back(std::string(data.data(), length));
    }
    RegCloseKey(key);
    return names;
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
