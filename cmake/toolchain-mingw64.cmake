# Cross-build for 64-bit Windows with Debian's MinGW-w64 toolchain (the posix
# threading flavour, which C++ threads and thread-safe statics need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every DLL and EXE carries its own copy of the compiler's runtime (libgcc,
# libstdc++, winpthread), so nothing but our own DLLs has to sit next to them.
# -static makes the linker prefer static archives; system DLLs are still
# reached through their import libraries.
set(KORVEL_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${KORVEL_MINGW_STATIC}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${KORVEL_MINGW_STATIC}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${KORVEL_MINGW_STATIC}")

# ctest and test discovery run the Windows programs through Wine, in a Wine
# prefix of the build tree, quietly and without offering to install Mono or
# Gecko when the prefix is first created.
find_program(KORVEL_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(KORVEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" WINEDEBUG=-all
      "WINEDLLOVERRIDES=mscoree,mshtml=" ${KORVEL_WINE})
endif()
