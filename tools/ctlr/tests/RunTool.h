#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// ctlr with --port and --address in front of the arguments.
ToolRun RunCtlrOn(const std::string& port, int address, const std::vector<std::string>& args,
                  const std::string& input = {}, const std::vector<std::string>& env = {});
// The same with --json: the run is expected to succeed, and its output is parsed.
nlohmann::json RunCtlrJson(const std::string& port, int address, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {});

} // namespace ctlrtest
