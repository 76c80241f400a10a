/*
 * Converts between text of one byte per character and UTF-8 host strings. Towards UTF-8, each byte
 * up to the first zero becomes the character with that code. The other way, codePoints decodes the
 * whole text first, and both ConvertStringToText forms then keep the low eight bits of each code
 * point. The functions ending in A forward to their namesakes.
 */
#include "portlink/StringConvertors.h"

#include <cstring>
#include <vector>

namespace Telvik::Convertions {

namespace {
// Two bytes always suffice, since the code is at most 0xFF: 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint8_t byte) {
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
    } else {
        out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
}

// Decodes host text into code points. A byte that does not start a valid
// UTF-8 sequence stands for the character with its own code.
std::vector<std::uint32_t> codePoints(std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            len = 2;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07u;
        }
        // The length is checked before the loop reads continuation bytes, so a sequence cut off by
        // the end of the text is never read past it.
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        // Refuses overlong forms and surrogates: E0 80 80 would give 0, below 0x800. For two bytes
        // the 0xC2 limit above does this.
        if (ok && len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok && len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            out.push_back(c);
            // Only the lead byte is consumed, so the next one is examined afresh: E9 41 gives
            // U+00E9, then 'A'.
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}
} // namespace

std::string StringConvertors::ConvertTextToString(const char* text) {
    if (text == nullptr) return {};
    return ConvertTextToString(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

std::string StringConvertors::ConvertTextToString(const std::uint8_t* text, std::size_t length) {
    std::string out;
    if (text == nullptr) return out;
    out.reserve(length);
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) appendUtf8(out, text[i]);
    return out;
}

std::string StringConvertors::ConvertTextToStringA(const std::uint8_t* text, std::size_t length) {
    return ConvertTextToString(text, length);
}

std::string StringConvertors::ConvertStringToText(std::string_view text) {
    std::string out;
    for (std::uint32_t cp : codePoints(text)) out.push_back(static_cast<char>(cp & 0xFFu));
    return out;
}

std::size_t StringConvertors::ConvertStringToText(std::string_view text, std::uint8_t* field, std::size_t length) {
    if (field == nullptr || length == 0) return 0;
    const auto cps = codePoints(text);
    const std::size_t count = std::min(length, cps.size());
    for (std::size_t i = 0; i < count; ++i) field[i] = static_cast<std::uint8_t>(cps[i] & 0xFFu);
    // Zeros fill the rest and are not counted: "AB" in a field of 4 gives 41 42 00 00 and returns
    // 2. Text that fills the field leaves no terminating zero.
    for (std::size_t i = count; i < length; ++i) field[i] = 0;
    return count;
}

std::size_t StringConvertors::ConvertStringToTextA(std::string_view text, std::uint8_t* field, std::size_t length) {
    return ConvertStringToText(text, field, length);
}

} // namespace Telvik::Convertions
