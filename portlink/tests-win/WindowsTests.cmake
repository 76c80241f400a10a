# Included by cmake/WindowsBuild.cmake at the end of the top-level CMakeLists.txt
# (in its scope: paths here are absolute).
#
# The tests of the Windows build, run under wine on Linux (scripts/windows-tests.sh).
#
# - The PortLink tests that need no Linux pseudo-terminal, taken by name from
#   portlink/tests (the others play the device on a pty master there).
# - The tests of the Win32 layer against a device played on the Linux side of a
#   pseudo-terminal that wine maps as a COM port (line_peer.py). They read the
#   port's name from PORTLINK_TEST_COM and skip without it.
set(SC_PORTLINK_TESTS_DIR ${CMAKE_SOURCE_DIR}/portlink/tests)
set(SC_WINDOWS_PORTABLE_TESTS
  FramesTest.cpp
  EndianTest.cpp
  FieldCodecTest.cpp
  ClockTest.cpp
  StringConvertorsTest.cpp)
set(portable_sources)
foreach(test ${SC_WINDOWS_PORTABLE_TESTS})
  if(EXISTS ${SC_PORTLINK_TESTS_DIR}/${test})
    list(APPEND portable_sources ${SC_PORTLINK_TESTS_DIR}/${test})
  endif()
endforeach()
if(portable_sources)
  sc_add_test(portlink_portable_tests_win SOURCES ${portable_sources} LIBS PortLink::PortLink)
  target_include_directories(portlink_portable_tests_win PRIVATE ${SC_PORTLINK_TESTS_DIR})
  # mingw GCC imports a class's inline static constexpr members from the DLL
  # when the class is dllimport, but the DLL never emits them (they are inline),
  # so a test that takes their address (EXPECT_EQ does) fails to link. Seen
  # from the test as "exported" classes, they are emitted locally instead;
  # the library's functions still come from the DLL.
  target_compile_definitions(portlink_portable_tests_win PRIVATE PORTLINK_BUILDING)
endif()

# The Win32 layer itself, compiled into the test (it is internal to the DLL).
set(SC_TESTS_WIN_DIR ${CMAKE_SOURCE_DIR}/portlink/tests-win)
sc_add_test(portlink_win32_line_tests
  SOURCES ${SC_TESTS_WIN_DIR}/SerialLineWin32Test.cpp
          ${CMAKE_SOURCE_DIR}/portlink/src/platform/win32/SerialLineWin32.cpp
  LIBS PortLink::PortLink)
target_include_directories(portlink_win32_line_tests PRIVATE ${CMAKE_SOURCE_DIR}/portlink/src ${SC_TESTS_WIN_DIR})

# The serial transport and discovery through the library.
sc_add_test(portlink_win32_port_tests
  SOURCES ${SC_TESTS_WIN_DIR}/TransportWin32Test.cpp ${SC_TESTS_WIN_DIR}/DiscoveryWin32Test.cpp
  LIBS PortLink::PortLink)
target_include_directories(portlink_win32_port_tests PRIVATE ${CMAKE_SOURCE_DIR}/portlink/src ${SC_TESTS_WIN_DIR})
target_link_libraries(portlink_win32_port_tests PRIVATE advapi32)

# Ports behind a serial device server, through Winsock: the Linux simulator's
# server on loopback, named by PORTLINK_TEST_NET_TCP and PORTLINK_TEST_NET_RFC2217
# (skipped without them).
sc_add_test(portlink_win32_network_tests
  SOURCES ${SC_TESTS_WIN_DIR}/NetworkLineWin32Test.cpp
  LIBS PortLink::PortLink)
target_include_directories(portlink_win32_network_tests PRIVATE ${SC_TESTS_WIN_DIR})
target_link_libraries(portlink_win32_network_tests PRIVATE ws2_32)
