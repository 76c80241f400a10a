#pragma once

// Checks of JSON as the tools print it, for the tests of every front end.

#include <gtest/gtest.h>

#include <string>

namespace jsontest {

// What a script meets in any JSON printed: no NUL in a text, no float noise
// (at most the nine digits a float keeps), and beside a raw field only its
// name or its date (ISO 8601, UTC).
template <class Json> void CheckPrinted(const Json& j, const std::string& where, const std::string& path = "") {
    if (j.is_string()) {
        EXPECT_EQ(j.template get<std::string>().find('\0'), std::string::npos) << where << " " << path;
    } else if (j.is_number_float()) {
        std::string digits;
        for (char c : j.dump())
            if (c >= '0' && c <= '9') digits += c;
        digits.erase(0, digits.find_first_not_of('0'));
        EXPECT_LE(digits.size(), 9u) << where << " " << path << " = " << j.dump();
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i)
            CheckPrinted(j[i], where, path + "[" + std::to_string(i) + "]");
    } else if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            for (const std::string suffix : {"_name", "_utc"}) {
                if (key.size() <= suffix.size() || !key.ends_with(suffix)) continue;
                EXPECT_TRUE(j.contains(key.substr(0, key.size() - suffix.size()))) << where << " " << path << "." << key;
                ASSERT_TRUE(it.value().is_string()) << where << " " << path << "." << key;
                if (suffix == "_utc") {
                    const auto text = it.value().template get<std::string>();
                    EXPECT_TRUE(text.size() == 20 && text[10] == 'T' && text.back() == 'Z') << text;
                }
            }
            CheckPrinted(it.value(), where, path + "." + key);
        }
    }
}

} // namespace jsontest
