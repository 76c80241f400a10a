#pragma once

#include <string>
#include <vector>

namespace ctlrtest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the ctlr program with the arguments, feeding `input` on its standard
// input; kills it after `timeoutSeconds`.
ToolRun RunCtlr(const std::vector<std::string>& args, const std::string& input = {}, int timeoutSeconds = 60,
                const std::vector<std::string>& env = {});

} // namespace ctlrtest
