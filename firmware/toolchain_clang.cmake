# SPDX-License-Identifier: Apache-2.0
# clang and lld for freestanding i686: COFF objects, PE32 images written by lld-link, static
# libraries by llvm-lib. The firmware project's linking rules call lld-link and llvm-lib
# directly, so no C or C++ runtime is involved.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(EARLYIO_FIRMWARE_TOOLCHAIN clang)
# The firmware's flags are its own: a host build's CFLAGS, CXXFLAGS and LDFLAGS (a
# distribution's hardening and debug information) are for host code, and would change the images.
foreach(flags CFLAGS CXXFLAGS ASMFLAGS LDFLAGS)
  unset(ENV{${flags}})
endforeach()

find_program(CMAKE_C_COMPILER NAMES clang-14 clang REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_ASM_COMPILER ${CMAKE_C_COMPILER})
find_program(CMAKE_LINKER NAMES lld-link-14 lld-link REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib-14 llvm-lib REQUIRED)
# Images are written by lld-link, called directly so that no runtime joins a link; the
# compilers need no trial link. The libraries are made by service_archive.cmake.
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_WORKS TRUE)
  set(CMAKE_${lang}_LINK_EXECUTABLE
      "<CMAKE_LINKER> <LINK_FLAGS> /out:<TARGET> <OBJECTS> <LINK_LIBRARIES>")
endforeach()
