#pragma once

namespace ctlr {
// Parses the command line and runs one command; returns the exit status.
int RunTool(int argc, char** argv);
} // namespace ctlr
