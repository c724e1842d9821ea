# GCC for freestanding i686, writing PE32 directly: Debian's i686 MinGW-w64 cross compiler and
# its binutils, used without its runtime or import libraries.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(EARLYIO_FIRMWARE_TOOLCHAIN gcc)

find_program(CMAKE_C_COMPILER NAMES i686-w64-mingw32-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES i686-w64-mingw32-g++ REQUIRED)
find_program(CMAKE_AR NAMES i686-w64-mingw32-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES i686-w64-mingw32-ranlib REQUIRED)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
