# Cross-compiles for 64-bit Windows with Debian's mingw-w64. The -posix
# compilers are the ones whose C++ library has std::thread and std::mutex.
# LAUNCHER_WINDOWS_PREFIX names the folder with the cross-built libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LAUNCHER_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LAUNCHER_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LAUNCHER_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${LAUNCHER_MINGW_HOST}-windres)
set(CMAKE_AR ${LAUNCHER_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${LAUNCHER_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

# Try-compiles load this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LAUNCHER_WINDOWS_PREFIX)
if(NOT LAUNCHER_WINDOWS_PREFIX AND DEFINED ENV{LAUNCHER_WINDOWS_PREFIX})
  set(LAUNCHER_WINDOWS_PREFIX $ENV{LAUNCHER_WINDOWS_PREFIX})
endif()

# Libraries and headers only from the prefix and the mingw sysroot, never
# the Linux ones; programs (perl, pkg-config...) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${LAUNCHER_WINDOWS_PREFIX} /usr/${LAUNCHER_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run as Windows programs under Wine, as found on PATH, through a
# script that starts again only a program Wine failed to start.
find_program(LAUNCHER_WINE NAMES wine64 wine NO_CMAKE_FIND_ROOT_PATH)
if(LAUNCHER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run-under-wine)
endif()
