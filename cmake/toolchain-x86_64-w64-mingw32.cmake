# CMake toolchain file: Debian's mingw-w64 (posix threads) targeting 64-bit Windows.
# Installed by scripts/build-windows-prefix as <prefix>/share/cmake/toolchain-x86_64-w64-mingw32.cmake;
# from there it finds the prefix by itself (relocatable). Override with
# -DSKYSAIL_MINGW_PREFIX=/path or the environment variable of the same name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_tc x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${_tc}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tc}-g++-posix)
set(CMAKE_RC_COMPILER  ${_tc}-windres)
set(CMAKE_AR           /usr/bin/${_tc}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${_tc}-ranlib CACHE FILEPATH "")

if(NOT SKYSAIL_MINGW_PREFIX)
  if(DEFINED ENV{SKYSAIL_MINGW_PREFIX})
    set(SKYSAIL_MINGW_PREFIX "$ENV{SKYSAIL_MINGW_PREFIX}")
  else()
    get_filename_component(SKYSAIL_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  endif()
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_tc} ${SKYSAIL_MINGW_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${SKYSAIL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Run cross-compiled test programs (try_run, gtest_discover_tests) through Wine.
find_program(SKYSAIL_WINE NAMES wine64 wine)
if(SKYSAIL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SKYSAIL_WINE})
endif()
