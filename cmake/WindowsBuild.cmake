# The Windows build (mingw-w64, see cmake/toolchains/mingw-w64.cmake): run at
# the end of the top-level project() call, and once more, deferred, at the end
# of the top-level CMakeLists.txt.
#
# - Programs and DLLs go to one folder, so that every .exe finds the
#   libraries' DLLs beside it.
# - GoogleTest is built from Debian's source package (there is no mingw build
#   of it to link).
# - The libraries' own test folders are written for Linux (pseudo-terminals,
#   termios), so they are not built here; portlink/tests-win/WindowsTests.cmake
#   builds the test set of the Windows build instead, after the libraries.
# - The simulator is a Linux program here (the top-level CMakeLists.txt
#   leaves it out): the Windows programs talk to it over a pseudo-terminal
#   that wine maps as a COM port.
include_guard(GLOBAL)

if(NOT WIN32)
  return()
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

option(SC_WINDOWS_TESTS "Build the Windows test programs (run under wine on Linux)" ON)
set(SC_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows tests")
set(SC_BUILD_TESTS OFF CACHE BOOL "The Linux test folders; the Windows build uses portlink/tests-win" FORCE)

if(SC_WINDOWS_TESTS)
  if(NOT EXISTS ${SC_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${SC_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
  endif()
  enable_testing()
  include(GoogleTest)
  # Test discovery runs the programs under wine; doing it when ctest starts,
  # not after each link, keeps wine out of the build (the wine processes it
  # would start inherit the build tool's pipes and can hold it up).
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${SC_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# The command-line tool's header-only dependencies, taken from the Linux
# system's headers (they hold no compiled code; fmt is used header-only). Only
# their folders are put on the include path, never /usr/include itself.
if(NOT DEFINED SC_BUILD_TOOLS OR SC_BUILD_TOOLS)
  set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
  foreach(dir CLI nlohmann fmt)
    if(EXISTS /usr/include/${dir} AND NOT EXISTS ${host_headers}/${dir})
      file(MAKE_DIRECTORY ${host_headers})
      file(CREATE_LINK /usr/include/${dir} ${host_headers}/${dir} SYMBOLIC)
    endif()
  endforeach()
  function(sc_header_package name target version defines)
    file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${name}-config.cmake
      "if(NOT TARGET ${target})\n"
      "  add_library(${target} INTERFACE IMPORTED)\n"
      "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers}\n"
      "    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${host_headers} INTERFACE_COMPILE_DEFINITIONS \"${defines}\")\n"
      "endif()\n")
    file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${name}-config-version.cmake
      "set(PACKAGE_VERSION ${version})\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  endfunction()
  sc_header_package(cli11 CLI11::CLI11 2.1.2 "")
  sc_header_package(nlohmann_json nlohmann_json::nlohmann_json 3.11.2 "")
  sc_header_package(fmt fmt::fmt 9.1.0 "FMT_HEADER_ONLY=1")
endif()

function(sc_windows_finish)
  if(SC_WINDOWS_TESTS)
    # A deferred call may not add a subdirectory, hence an include.
    include(${CMAKE_SOURCE_DIR}/portlink/tests-win/WindowsTests.cmake)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL sc_windows_finish)
