# Writes ctlr-sim(1) from the simulator's own help:
#   cmake -DSIM=path/to/ctlr-sim -DVERSION=x.y.z -DOUT=file -P GenerateSimMan.cmake
execute_process(COMMAND ${SIM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SIM} --help: ${status}")
endif()
# roff: backslashes and dashes as themselves, no line taken for a request.
string(REPLACE "\\" "\\\\" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
# From the first option on: the description and the usage line are told below.
string(FIND "${help}" "Options:" at)
string(SUBSTRING "${help}" ${at} -1 help)
file(WRITE ${OUT} ".TH CTLR\\-SIM 1 \"\" \"ctlr ${VERSION}\" \"User Commands\"
.SH NAME
ctlr\\-sim \\- simulated controllers on a pseudo\\-terminal
.SH SYNOPSIS
.B ctlr\\-sim
[\\fB\\-\\-device\\fR \\fIMODEL:ADDRESS\\fR]... [\\fIOPTIONS\\fR]
.SH DESCRIPTION
Serves one or more simulated controllers on one line: a pseudo\\-terminal whose path is printed on the
first line of standard output (or, with \\fB\\-\\-listen\\fR, a TCP port). The devices answer the
same frames as the real ones, at their own addresses; faults can be added to the replies. It serves
until SIGINT or SIGTERM.
.SH OPTIONS
.nf
${help}.fi
.SH EXAMPLES
.nf
ctlr\\-sim \\-\\-device k40:1 \\-\\-device p9:5 \\-\\-link /tmp/ttySIM &
ctlr \\-\\-port /tmp/ttySIM scan 1\\-5
    a line of two devices, and the tool finding them
ctlr\\-sim \\-\\-device k12x:2:be \\-\\-pace \\-\\-drop 5% \\-\\-link /tmp/ttySIM
    a big\\-endian K12X at the line's real pace, one reply in twenty lost
ctlr\\-sim \\-\\-device k40:1 \\-\\-listen 127.0.0.1:0
    the same served as a serial device server: ctlr \\-\\-port tcp://127.0.0.1:PORT
.fi
.SH \"EXIT STATUS\"
0 once stopped by SIGINT or SIGTERM; not 0 when the command line cannot be read or the
pseudo\\-terminal or the port cannot be made.
.SH \"SEE ALSO\"
\\fBctlr\\fR(1)
")
