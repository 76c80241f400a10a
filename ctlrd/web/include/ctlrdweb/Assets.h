#pragma once

// The plant page, built into the service: ctlrd serves these at their paths.

#include <string_view>

namespace ctlrd::web {

struct Asset {
    std::string_view body, contentType;
};

// The asset served at `path` ("/" is the page itself); nullptr when none.
const Asset* Find(std::string_view path);

} // namespace ctlrd::web
