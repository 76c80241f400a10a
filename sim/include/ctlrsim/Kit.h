#pragma once

// The parts every model's simulated device is built from.
//
// A model: a folder sim/<model>/ (its sources *.cpp, built into CtlrSim; its
// tests tests/*.cpp, run with the model's driver), its line in the list of
// models (SC_MODELS in the top-level CMakeLists.txt), and its registration in
// one of its sources:
//
//     CTLRSIM_MODEL(k12) {
//         return {{"k12", family::K12, "K12 controller"}, K12Setup, MakeK12Device};
//     }
//
// The device is a ModelDevice (or derives from one) and declares its command set with the parts below, which
// the device owns (Add) and which answer on the line thread under the device's lock. Each part keeps its
// records as the bytes the device sends, in the device's byte order; the model never shares code with its
// driver.
//
// A settings block (read 0xA0, write 0xA1; 16 bytes, status at 0, time of
// change at 12; a write wants level 3, takes bytes 1 to 8 and is checked):
//
//     auto& general = device.Add<SettingsBlock>(16);
//     general.TimeAt(12).Level(3).Takes(1, 9).Valid([](const Reader& v) { return v[1] <= 1; });
//     general.Install(0xA0, 0xA1);
//
// A list whose index 0xFF answers the count (byte 0) and the status 0xFD
// (byte 1); an entry echoes its index at 0:
//
//     device.List(20, Rates, [](Writer& w, const Rate& r) { w.text(1, 17, r.text); }).Install(0xA6);
//
// Indexed channels (4 of 16 bytes; the index at byte 1 of replies and of
// writes, at byte 0 of a read request), and programs (100 headers of 32
// bytes, the number at 5, the lock at 2) with 16 steps of 20 bytes each (the
// program at 6 and the step at 7; at 0 and 1 in the read request):
//
//     device.Add<ChannelStore>(16, 4, 1).TimeAt(12).Level(3).Takes(2, 10).Install(0x40, 0x41);
//     auto& programs = device.Add<ProgramStore>(100, 32, ProgramLayout{.numberAt = 5, .lockAt = 2});
//     programs.Header().Install(0x80, 0x81);
//     programs.AddPart(20, 6).Axis(16, 7, 1).Install(0x84, 0x85);
//
// Access levels (a model with logins; the model lays out its own login
// records and answers them with AccessLevels::Login and the like):
//
//     device.UseAccessLevels(levels, 3, 60); // then Require(level) is real
//
// The order of a write's checks is the controllers' own: the whole record
// (0xFB), an existing item (0xFD), the access level (0xFE), the values (0xFB);
// then the bytes it takes are stored, the model's own step runs, and the time
// of change is stamped with the device clock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ctlrsim/Device.h"

namespace ctlrsim {

using Bytes = std::vector<std::uint8_t>;

class ModelDevice;

// Something a model's device owns and that answers some of its commands.
class Part {
public:
    virtual ~Part() = default;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

protected:
    explicit Part(ModelDevice& device) : device_(device) {}
    ModelDevice& device_;
};

// The indexes of one request: one per axis of a store.
using Index = std::vector<std::uint8_t>;

// Records kept as bytes, none, one or two indexes deep, answered by one read
// and taken by one write command. SettingsBlock and ChannelStore name its two
// shapes.
class RecordStore : public Part {
public:
    using Check = std::function<bool(const Reader& request)>;
    using Step = std::function<void(Bytes& stored, const Reader& request, const Index& index)>;

    RecordStore(ModelDevice& device, std::size_t size);

    // ---- declaring ----
    // A further index: `count` items, carried at `at` in replies and writes
    // and at `requestAt` in the read request.
    RecordStore& Axis(std::uint8_t count, std::size_t at, std::size_t requestAt);
    // Where the status byte goes in a read reply (0 by default); none: the
    // record has no status byte.
    RecordStore& StatusAt(std::optional<std::size_t> at);
    // Where the time of change goes (device seconds, stamped at each write).
    RecordStore& TimeAt(std::size_t at);
    // The access level a write needs (0: none), fixed or per item.
    RecordStore& Level(std::uint8_t level);
    RecordStore& Level(std::function<std::uint8_t(const Index&)> level);
    // The status a write below its level gets (by default the device's
    // refusal, 0xFE).
    RecordStore& Refusal(std::uint8_t status);
    // The values a write must hold; false answers 0xFB. Checks add up.
    RecordStore& Valid(Check check);
    // A byte range [from, to) a write takes; ranges add up. None declared:
    // everything but the status byte.
    RecordStore& Takes(std::size_t from, std::size_t to);
    // A byte no write changes (a lock that has a command of its own).
    RecordStore& Keeps(std::size_t at);
    // The model's own step after the bytes are taken (fix-ups, what the
    // write takes beyond fixed ranges, effects elsewhere).
    RecordStore& AfterWrite(Step step);
    // A read request without its index bytes is answered 0xFB; by default
    // a missing index reads as 0xFF (out of range).
    RecordStore& IndexRequired();

    // Registers the read command and, unless 0, the write command in the
    // device's frame format.
    void Install(std::uint8_t read, std::uint8_t write = 0);

    // ---- the records ----
    std::size_t Size() const noexcept { return size_; }
    std::size_t Count() const noexcept { return records_.size(); }
    Bytes& At(const Index& index = {});
    const Bytes& At(const Index& index = {}) const;
    Bytes& At(std::uint8_t i) { return At(Index{i}); }
    Bytes& At(std::uint8_t i, std::uint8_t j) { return At(Index{i, j}); }
    // Fills a record from a writer the size of the record.
    void Put(const Index& index, Writer writer);
    // Writes a time of change into a record (device byte order).
    void Stamp(const Index& index, std::uint32_t seconds);

    // ---- answering ----
    Reply Read(const Request& request) const;
    Reply Write(const Request& request);

private:
    struct AxisInfo {
        std::uint8_t count;
        std::size_t at, requestAt;
    };
    std::optional<std::size_t> flat(const Index& index) const;
    void resize();

    std::size_t size_;
    std::vector<AxisInfo> axes_;
    std::optional<std::size_t> statusAt_ = 0;
    std::optional<std::size_t> timeAt_;
    std::function<std::uint8_t(const Index&)> level_;
    std::optional<std::uint8_t> refusal_;
    std::vector<Check> checks_;
    std::vector<std::pair<std::size_t, std::size_t>> takes_;
    std::vector<std::size_t> kept_;
    std::vector<Step> steps_;
    bool indexRequired_ = false;
    std::vector<Bytes> records_;
};

// One settings record of the device (no index).
class SettingsBlock : public RecordStore {
public:
    SettingsBlock(ModelDevice& device, std::size_t size) : RecordStore(device, size) {}
};

// Numbered channels of one kind: `count` records, the channel number carried
// at `at` in replies and writes and at `requestAt` in the read request. A
// read past the last channel answers a record of zeros with the status 0xFD
// and the number echoed.
class ChannelStore : public RecordStore {
public:
    ChannelStore(ModelDevice& device, std::size_t size, std::uint8_t count, std::size_t at,
                 std::size_t requestAt = 0)
        : RecordStore(device, size) {
        Axis(count, at, requestAt);
    }
};

// A list on the device (sensor types, functions, baud rates): index 0xFF asks
// for the count, 0 to count - 1 for an entry, which repeats its index.
class ListResponder : public Part {
public:
    using Entry = std::function<void(Writer& reply, std::uint8_t index)>;
    // How an index past the end is answered: echoed with the status 0xFD, or
    // the marker 0xFF in place of the index, with or without the status.
    enum class PastEnd { EchoWithStatus, MarkerWithStatus, Marker };

    ListResponder(ModelDevice& device, std::size_t size, std::function<std::uint8_t()> count, Entry entry);

    // Where the index (and the count) goes, 0 by default.
    ListResponder& IndexAt(std::size_t at);
    // Where the status 0xFD goes in the count reply and past the end, 1 by
    // default; none: nowhere.
    ListResponder& StatusAt(std::optional<std::size_t> at);
    ListResponder& PastTheEnd(PastEnd answer);

    void Install(std::uint8_t read);
    Reply Answer(const Request& request) const;

private:
    std::size_t size_;
    std::function<std::uint8_t()> count_;
    Entry entry_;
    std::size_t indexAt_ = 0;
    std::optional<std::size_t> statusAt_ = 1;
    PastEnd pastEnd_ = PastEnd::EchoWithStatus;
};

// Where a program's header keeps what the store works with.
struct ProgramLayout {
    std::size_t numberAt = 0;                   // the program number (replies, writes)
    std::optional<std::size_t> lockAt{};        // the access level a change of the program needs
    std::optional<std::size_t> modifiedAt{};    // the time of its last change
    std::size_t requestAt = 0;                  // the program number in a header read request
    bool lockWritten = false;                   // a header write sets the lock (no lock command of its own)
    std::optional<std::uint8_t> lockedStatus{}; // the answer to a change of a locked program (0xFE)
};

// A device's programs: a header per program (a ChannelStore over the program
// numbers) and further parts (steps, relays), each a store whose first axis
// is the program. A write to any part of a program needs the level of the
// program's lock and stamps the header's time of change; the lock byte itself
// is not taken from a header write unless the layout says so.
class ProgramStore : public Part {
public:
    ProgramStore(ModelDevice& device, std::uint8_t programs, std::size_t headerSize, ProgramLayout layout);

    RecordStore& Header() noexcept { return *header_; }
    // A part of `size` bytes per program, the program number at `programAt`
    // (replies, writes) and at `requestAt` in its read request. Give it
    // slots with Axis.
    RecordStore& AddPart(std::size_t size, std::size_t programAt, std::size_t requestAt = 0);

    std::uint8_t Programs() const noexcept { return programs_; }
    std::uint8_t Lock(std::uint8_t program) const;
    void SetLock(std::uint8_t program, std::uint8_t level);
    // Stamps the program's time of change with the device clock.
    void Touch(std::uint8_t program);

private:
    std::uint8_t programs_;
    ProgramLayout layout_;
    RecordStore* header_;
    std::vector<std::unique_ptr<RecordStore>> parts_;
};

// Recordings: a directory of entries (a ChannelStore, read only over the line)
// and the memory the recorded values lie in, addressed byte by byte and
// wrapping at its top.
class RecordingStore : public Part {
public:
    RecordingStore(ModelDevice& device, std::uint8_t entries, std::size_t entrySize, std::size_t indexAt,
                   std::size_t memoryBytes);

    RecordStore& Directory() noexcept { return directory_; }
    Bytes& Memory() noexcept { return memory_; }
    std::uint8_t& operator[](std::size_t address) noexcept { return memory_[address % memory_.size()]; }
    // `n` bytes from `address` on, wrapping at the top.
    Bytes Read(std::size_t address, std::size_t n) const;

private:
    RecordStore directory_;
    Bytes memory_;
};

// The access levels of a device: per level a password (the bytes the device
// compares), whether the front panel and the serial line need it and how
// long a login lasts there; per side the level held, its minimum, and the
// wrong passwords in a row after which logins are refused for a while. The
// model lays out its own login, password, state and level-settings records;
// the device expires the serial side's login before each of its commands.
class AccessLevels : public Part {
public:
    struct Level {
        Bytes password;
        bool userUsesPassword = true, serialUsesPassword = true;
        std::uint8_t userValidity = 10, serialValidity = 10; // minutes without a command; 0: no limit
        std::uint32_t timeOfChange = 0;
    };
    struct Side {
        std::uint8_t level = 0, minimal = 0, invalidLogins = 0;
        SimClock::clock::time_point lastCommand{}, lockedUntil{};
    };

    // `levels` from 0 (logged out, its entry unused) up; after
    // `invalidLoginsAllowed` wrong passwords (0: never) logins are refused
    // for `lockoutSeconds`.
    AccessLevels(ModelDevice& device, std::vector<Level> levels, std::uint8_t invalidLoginsAllowed,
                 std::uint8_t lockoutSeconds);

    std::uint8_t Count() const noexcept { return static_cast<std::uint8_t>(levels_.size()); }
    Level& At(std::uint8_t level) { return levels_.at(level); }
    const Level& At(std::uint8_t level) const { return levels_.at(level); }
    Side& Serial() noexcept { return serial_; }
    Side& User() noexcept { return user_; }
    // How long a login of the side lasts, in minutes (0: no limit).
    std::uint8_t SerialValidity() const { return levels_.at(serial_.level).serialValidity; }
    std::uint8_t UserValidity() const { return levels_.at(user_.level).userValidity; }

    // The level the serial side holds now (its login expired or not).
    std::uint8_t SerialLevel();
    // A login of the serial side: Ok, WrongPassword, LoginTimeOut while
    // locked out, IncorrectOperation for a level that does not exist. Level 0
    // logs out. `password` is compared with the level's, byte for byte.
    std::uint8_t Login(std::uint8_t level, std::span<const std::uint8_t> password);
    void SetPassword(std::uint8_t level, std::span<const std::uint8_t> password);
    // Seconds until the side may log in again, and since its last command
    // (both at most 255).
    std::uint8_t SecondsLocked(const Side& side) const;
    std::uint8_t SecondsIdle(const Side& side) const;

    // Around each command of the serial side.
    void BeforeCommand();
    void AfterCommand();

private:
    void expire(Side& side, std::uint8_t validityMinutes);

    std::vector<Level> levels_;
    std::uint8_t invalidLoginsAllowed_, lockoutSeconds_;
    Side serial_, user_;
};

// A model's device: the common commands, the model's own ones declared with
// the parts above, and the access level its serial side holds.
class ModelDevice : public CommonDevice {
public:
    using Handler = std::function<Reply(const Request&)>;

    explicit ModelDevice(DeviceSetup setup);

    // The frame format of the model's commands: P9 for a device that speaks
    // only P9 frames, the main format otherwise.
    FrameKind Format() const noexcept;
    // Adds or replaces the handler of one command in the model's format (not
    // called for broadcasts).
    void Command(std::uint8_t code, Handler handler);

    Reply Handle(const Request& request) override;

    // Gives the device access levels (see AccessLevels).
    AccessLevels& UseAccessLevels(std::vector<AccessLevels::Level> levels, std::uint8_t invalidLoginsAllowed,
                                  std::uint8_t lockoutSeconds);
    AccessLevels* Access() noexcept { return access_; }
    const AccessLevels* Access() const noexcept { return access_; }
    // Status Ok when the serial side holds at least `level`, AccessDenied
    // otherwise. A model without access levels allows everything.
    virtual std::uint8_t Require(std::uint8_t level);

    // A part the device owns; it lives as long as the device.
    template <class P, class... Args> P& Add(Args&&... args) {
        auto part = std::make_unique<P>(*this, std::forward<Args>(args)...);
        P& ref = *part;
        parts_.push_back(std::move(part));
        return ref;
    }
    // A list over a table of static storage: `fill` writes one entry's
    // fields (the index is written already).
    template <class T, std::size_t N, class Fill>
    ListResponder& List(std::size_t size, const T (&table)[N], Fill fill) {
        static_assert(N < 0xFF, "index 0xFF asks for the count");
        return Add<ListResponder>(
            size, [] { return static_cast<std::uint8_t>(N); },
            [&table, fill](Writer& w, std::uint8_t i) { fill(w, table[i]); });
    }

    // A reply payload of n bytes in the device's byte order, all zero.
    Writer ReplyOf(std::size_t size) const { return Out(size); }
    // A request's payload in the device's byte order.
    Reader RequestOf(const Request& request) const noexcept { return In(request); }
    static Reply StatusReply(std::uint8_t value) { return Status(value); }

private:
    std::vector<std::unique_ptr<Part>> parts_;
    AccessLevels* access_ = nullptr;
};

} // namespace ctlrsim
