// ctlr: identify, configure and watch programmable controllers on a serial line.

#include <CLI/CLI.hpp>

#include <cstdio>

#include "Tool.h"

int main(int argc, char** argv) { return ctlr::RunTool(argc, argv); }
