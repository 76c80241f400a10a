#pragma once

// Host records of the K40's control parameters: the group list, one group of
// control constants (up to four dimensions), the whole parameter set, and the
// controller's live internal variables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverk40/Enumerations.h"
#include "driverk40/RecordsSettings.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::K40 {

enum EControlTypes : std::int32_t {
    controlType_None = 0,
    controlType_State = 1,
    controlType_P = 2,
    controlType_PD = 3,
    controlType_I = 4,
    controlType_PID = 5,
    controlType_PI = 6,
    controlType_MaxIndex = 7,
};

// The group list: how many groups are in use and which one is active.
class ControlParam_Settings {
public:
    std::uint8_t bGroupsCount = 0;       // groups in use
    std::uint8_t bGroupActual = 0;       // the active group
    std::uint8_t bConstantDimension = 0; // dimensions per group
    std::uint8_t bGroupIndex = 0;        // the host's own; not carried on the wire
    Base::KaErrors errors = Base::no_errors;
    std::uint32_t dwTimeOfChange = 0;

    friend bool operator==(const ControlParam_Settings&, const ControlParam_Settings&) = default;
};
DRIVERBASE_FIELDS(ControlParam_Settings, bGroupsCount, bGroupActual, bConstantDimension, bGroupIndex, errors,
                  dwTimeOfChange);

// The control constants of one dimension. Editing ranges: the constants of
// ControlParam_Group_Settings.
struct ControlParam_GroupOneDimension {
    std::uint8_t bTimeConstant = 0;
    std::uint8_t bProportionalConstant = 0;
    std::uint8_t bDerivateConstant = 0;
    std::uint8_t bIntegrationConstant = 0;
    std::uint8_t bAllowedValueDelay_Rise = 0;
    EControlTypes controlType = controlType_None;
    std::int16_t iAllowedDeviation = 0;
    std::int16_t iAllowedDeviationHysteresis = 0;
    std::int16_t iAllowedValueDelay_Fall = 0;

    friend bool operator==(const ControlParam_GroupOneDimension&,
                           const ControlParam_GroupOneDimension&) = default;
};
DRIVERBASE_FIELDS(ControlParam_GroupOneDimension, bTimeConstant, bProportionalConstant, bDerivateConstant,
                  bIntegrationConstant, bAllowedValueDelay_Rise, controlType, iAllowedDeviation,
                  iAllowedDeviationHysteresis, iAllowedValueDelay_Fall);

// One group of control constants. Its number is fixed when it is made.
class ControlParam_Group_Settings {
public:
    // The dimensions a group holds.
    static constexpr std::size_t Dimensions = ProducerSettings::GroupDimension_Max;

    // Editing ranges of the constants, for the host's editors; the driver
    // sends whatever the record holds.
    static constexpr KaTypes::MinMaxBYTE TimeConstant{1, 250};
    static constexpr KaTypes::MinMaxBYTE ProportionalConstant{1, 250};
    static constexpr KaTypes::MinMaxBYTE DerivateConstant{0, 250};
    static constexpr KaTypes::MinMaxBYTE IntegrationConstant{0, 250};
    static constexpr KaTypes::MinMaxBYTE AllowedValueDelay_Rise{0, 250};
    static constexpr KaTypes::MinMaxBYTE AllowedDeviation{1, 250};
    static constexpr KaTypes::MinMaxSHORT AllowedValueDelay_Fall{0, 9999};

    // The values that hold for the whole group.
    struct SSettings {
        std::uint8_t bMainTimeConstant = 0;
        std::uint8_t bConstantDimension = 0; // dimensions in use
        Base::KaErrors errors = Base::no_errors;
        std::uint32_t dwTimeOfChange = 0;

        friend bool operator==(const SSettings&, const SSettings&) = default;
    };

    // Group iIndex with all four dimensions in use.
    explicit ControlParam_Group_Settings(int index = 0) noexcept : iIndex(index) {
        settings.bConstantDimension = static_cast<std::uint8_t>(Dimensions);
    }

    std::int32_t Index() const noexcept { return iIndex; }

    SSettings settings;
    std::array<ControlParam_GroupOneDimension, Dimensions> dimension{};

    friend bool operator==(const ControlParam_Group_Settings&, const ControlParam_Group_Settings&) = default;

protected:
    std::int32_t iIndex;
};
DRIVERBASE_FIELDS(ControlParam_Group_Settings::SSettings, bMainTimeConstant, bConstantDimension, errors,
                  dwTimeOfChange);

// The whole parameter set: the group list and its five groups, group i with
// the number i. The active group is held by its position, so that copies of
// the set refer to their own groups.
class ControlParam {
public:
    static constexpr std::size_t Groups = ProducerSettings::GroupsCount_Max;

    ControlParam_Settings settings;
    std::array<ControlParam_Group_Settings, Groups> groups =
        NumberedGroups(std::make_index_sequence<Groups>{});

    // The active group (group 0 until another is chosen).
    ControlParam_Group_Settings& actualGroup() noexcept { return groups[actual_]; }
    const ControlParam_Group_Settings& actualGroup() const noexcept { return groups[actual_]; }
    std::size_t actualGroupIndex() const noexcept { return actual_; }
    // Chooses the active group; std::out_of_range for a position of 5 or more.
    void actualGroup(std::size_t index) {
        if (index >= Groups) throw std::out_of_range("ControlParam: no group " + std::to_string(index));
        actual_ = index;
    }

    friend bool operator==(const ControlParam&, const ControlParam&) = default;

private:
    template <std::size_t... I>
    static std::array<ControlParam_Group_Settings, Groups>
    NumberedGroups(std::index_sequence<I...>) noexcept {
        return {ControlParam_Group_Settings(static_cast<int>(I))...};
    }

    std::size_t actual_ = 0;
};

// What the controller does in one dimension of the running step.
struct RunningProgram_State_StepValues_Actions {
    std::int16_t iTime = 0;
    std::int16_t iRemainTime = 0;
    std::int8_t isControlDev = 0;

    void clear() noexcept { *this = RunningProgram_State_StepValues_Actions{}; }

    friend bool operator==(const RunningProgram_State_StepValues_Actions&,
                           const RunningProgram_State_StepValues_Actions&) = default;
};
DRIVERBASE_FIELDS(RunningProgram_State_StepValues_Actions, iTime, iRemainTime, isControlDev);

// The controller's live internal values, one entry per dimension in each array.
class ControlParam_Variables {
public:
    static constexpr std::size_t Dimensions = ProducerSettings::GroupDimension_Max;

    std::uint8_t bCountOfPass = 0;
    std::int16_t kty_sValue = 0; // KTY temperature sensor, raw value
    float kty_rValue = 0.0f;     // KTY temperature sensor, converted value
    std::array<std::int16_t, Dimensions> asValueCalculated{};
    std::array<std::int16_t, Dimensions> asValueMeasured{};
    std::array<float, Dimensions> arValueMeasured{};
    std::array<float, Dimensions> arValuePrevious{};
    std::array<float, Dimensions> arProportional{};
    std::array<float, Dimensions> arDerivation{};
    std::array<float, Dimensions> arIntegration{};
    std::array<EProgramStepEtap, Dimensions> aEtap{};
    std::array<RunningProgram_State_StepValues_Actions, Dimensions> actions{};

    friend bool operator==(const ControlParam_Variables&, const ControlParam_Variables&) = default;
};
DRIVERBASE_FIELDS(ControlParam_Variables, bCountOfPass, kty_sValue, kty_rValue, asValueCalculated,
                  asValueMeasured, arValueMeasured, arValuePrevious, arProportional, arDerivation,
                  arIntegration, aEtap, actions);

} // namespace Corvane::Controlers::K40
