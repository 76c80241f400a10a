// Port discovery from the registry: the machine's list, and the reading of a
// key's values with the awkward ones (no terminator, not text, empty).

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "WinTestLine.h"
#include "platform/win32/RegistryValues.h"
#include "portlink/AbstractCommunicationInterfaces.h"

namespace {

using namespace portlink_win_test;
using namespace Telvik::IO::CommunicationInterfaces;

TEST(Discovery, ListsTheMappedPort) {
    PORTLINK_REQUIRE_TEST_PORT(port);
    PortNameList names;
    const std::uint32_t n = AbstractCommunicationInterfaces::Interfaces_GetAll(names);
    EXPECT_EQ(n, names.size());
    // The machine may have other ports too (wine maps /dev/ttyS* of its own).
    EXPECT_NE(std::find(names.begin(), names.end(), std::optional<std::string>(port)), names.end()) << port;
}

class RegistryValuesTest : public ::testing::Test {
protected:
    static constexpr const char* kPath = "Software\\PortLinkTests\\SERIALCOMM";

    void SetUp() override {
        RegDeleteKeyA(HKEY_CURRENT_USER, kPath);
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        if (key_ != nullptr) RegCloseKey(key_);
        RegDeleteKeyA(HKEY_CURRENT_USER, kPath);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\PortLinkTests");
    }

    void Set(const char* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS) << name;
    }

    HKEY key_ = nullptr;
};

TEST_F(RegistryValuesTest, TextValuesArePortsAndTheRestAreEmptyEntries) {
    Set("\\Device\\Serial0", REG_SZ, "COM3", 5);
    Set("\\Device\\Serial1", REG_SZ, "COM12", 5); // stored without its terminator
    Set("\\Device\\VCP0", REG_SZ, "\\\\.\\COM40", 10);
    const DWORD number = 5;
    Set("\\Device\\Odd0", REG_DWORD, &number, sizeof number);
    Set("\\Device\\Odd1", REG_BINARY, "COM7", 4);
    Set("\\Device\\Odd2", REG_SZ, "", 1);

    PortNameList names = platform::ReadStringValues(HKEY_CURRENT_USER, kPath);
    ASSERT_EQ(names.size(), 6u);
    std::sort(names.begin(), names.end()); // the registry's order is its own
    const PortNameList expected{std::nullopt, std::nullopt, std::nullopt, "COM12", "COM3", "\\\\.\\COM40"};
    EXPECT_EQ(names, expected);
}

TEST_F(RegistryValuesTest, AnEmptyOrMissingKeyListsNothing) {
    EXPECT_TRUE(platform::ReadStringValues(HKEY_CURRENT_USER, kPath).empty());
    EXPECT_TRUE(platform::ReadStringValues(HKEY_CURRENT_USER, "Software\\PortLinkTests\\NoSuchKey").empty());
}

} // namespace
