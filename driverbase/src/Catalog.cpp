#include "driverbase/Catalog.h"

#include <charconv>

#include "portlink/Clock.h"

namespace Corvane::Controlers::Catalog {

Reader::~Reader() = default;
Writer::~Writer() = default;

void Table::Add(Operation op) {
    auto key = op.name;
    ops_.insert_or_assign(std::move(key), std::move(op));
}

const Operation* Table::Find(std::string_view name) const {
    const auto it = ops_.find(name);
    return it == ops_.end() ? nullptr : &it->second;
}

const Table& BaseOperations() {
    static const Table table = [] {
        using D = DeviceDriverBase;
        Table t;
        t.Add(MakeOperation<D>("Identification_Version_Get", &D::Identification_Version_Get, {"version"}));
        t.Add(MakeOperation<D>("Identification_SerialNumber_Get", &D::Identification_SerialNumber_Get,
                               {"serial"}));
        t.Add(MakeOperation<D>("Identification_DeviceConfiguration_Get",
                               &D::Identification_DeviceConfiguration_Get, {"configuration"}));
        t.Add(MakeOperation<D>("Identification_Address_Get", &D::Identification_Address_Get,
                               {"serial", "address"}));
        t.Add(MakeOperation<D>("Identification_Address_Set", &D::Identification_Address_Set,
                               {"serial", "address"}));
        t.Add(MakeOperation<D>("Interoperability_ProcessState_Get", &D::Interoperability_ProcessState_Get,
                               {"state"}));
        t.Add(MakeOperation<D>("Interoperability_ProcessState_Set", &D::Interoperability_ProcessState_Set,
                               {"state"}));
        t.Add(MakeOperation<D>("Interoperability_ProcesValues_Get", &D::Interoperability_ProcesValues_Get,
                               {"values"}));
        t.Add(MakeOperation<D>("Info_DateTime_Get", &D::Info_DateTime_Get, {"dateTime"}));
        t.Add(MakeOperation<D>("Info_DateTime_Set", &D::Info_DateTime_Set, {"dateTime"}));
        return t;
    }();
    return table;
}

bool ParseNumberPassword(const std::string& digits, std::uint16_t& password) noexcept {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || value > 0xFFFF)
        return false;
    password = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace Corvane::Controlers::Catalog
