# Cross-build for 64-bit Windows with Debian's mingw-w64 compilers.
#
#   cmake -S . -B build/win64 -G Ninja --toolchain cmake/toolchains/mingw-w64.cmake
#
# The -posix compilers are used because std::thread, std::mutex and
# std::condition_variable (GoogleTest needs them) exist only in that thread
# model. Programs and libraries link the compiler's runtime statically, so the
# .exe and .dll files need nothing but the system DLLs next to them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SC_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SC_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest and test discovery run the programs under wine.
find_program(SC_WINE NAMES wine wine64 wine-stable)
if(SC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SC_WINE})
endif()

# What the Windows build adds to the project: GoogleTest built from source, the
# Windows test programs, and one output folder for programs and DLLs.
set(CMAKE_PROJECT_SerialControllers_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../WindowsBuild.cmake)
