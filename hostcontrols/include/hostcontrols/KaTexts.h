#pragma once

#include <string>
#include <string_view>

namespace Corvane::KaControls {

// A caption text of the host's user interface (UTF-8).
class KaTexts {
public:
    constexpr explicit KaTexts(std::string_view text) noexcept : text_(text) {}

    std::string ToString() const { return std::string(text_); }
    constexpr std::string_view View() const noexcept { return text_; }

    friend constexpr bool operator==(const KaTexts&, const KaTexts&) noexcept = default;

private:
    std::string_view text_;
};

// Captions of the progress window shown during long program transfers.
struct TextBase_Program {
    static constexpr KaTexts szProgramReading{"Reading the program"};
    static constexpr KaTexts szProgramWriting{"Writing the program"};
    static constexpr KaTexts szRecordProgramReading{"Reading the program recording"};
};

} // namespace Corvane::KaControls
