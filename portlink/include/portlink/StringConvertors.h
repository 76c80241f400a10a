#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "portlink/Export.h"

namespace Telvik::Convertions {

// Host text is UTF-8; device text is one byte per character (U+0000..U+00FF).
// Conversions work per character: U+00E9 is the byte 0xE9 on the wire. A byte
// of a host string that is not valid UTF-8 is taken as the character with its
// own code, so Latin-1 data survives.
class PORTLINK_API StringConvertors {
public:
    // Zero-terminated device text to host text.
    static std::string ConvertTextToString(const char* text);
    // At most length bytes, stopping before the first zero byte.
    static std::string ConvertTextToString(const std::uint8_t* text, std::size_t length);
    static std::string ConvertTextToStringA(const std::uint8_t* text, std::size_t length);
    // Host text to device bytes (one per character; characters above U+00FF
    // keep their low 8 bits). The result's c_str() is the zero-terminated text.
    static std::string ConvertStringToText(std::string_view text);
    // Writes min(length, characters) bytes into the field, zero-fills the rest
    // and returns the number of characters written.
    static std::size_t ConvertStringToText(std::string_view text, std::uint8_t* field, std::size_t length);
    static std::size_t ConvertStringToTextA(std::string_view text, std::uint8_t* field, std::size_t length);
    static std::size_t ConvertStringToTextA(std::string_view text, std::span<std::uint8_t> field) {
        return ConvertStringToTextA(text, field.data(), field.size());
    }
};

} // namespace Telvik::Convertions
