# SPDX-License-Identifier: Apache-2.0
# GCC for freestanding i686, writing PE32 directly: Debian's i686 MinGW-w64 cross compiler and
# its binutils, used without its runtime or import libraries.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(EARLYIO_FIRMWARE_TOOLCHAIN gcc)
# The firmware's flags are its own: a host build's CFLAGS, CXXFLAGS and LDFLAGS (a
# distribution's hardening and debug information) are for host code, and would change the images.
foreach(flags CFLAGS CXXFLAGS ASMFLAGS LDFLAGS)
  unset(ENV{${flags}})
endforeach()

find_program(CMAKE_C_COMPILER NAMES i686-w64-mingw32-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES i686-w64-mingw32-g++ REQUIRED)
find_program(CMAKE_AR NAMES i686-w64-mingw32-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES i686-w64-mingw32-ranlib REQUIRED)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
