# Cross-builds the Windows game with Debian's MinGW-w64 compilers (the posix-thread ones, for
# std::thread and the C++ library's full threading support):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PORUKAMI_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PORUKAMI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PORUKAMI_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PORUKAMI_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PORUKAMI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test programs through Wine where it is installed.
find_program(PORUKAMI_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PORUKAMI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PORUKAMI_WINE})
endif()
