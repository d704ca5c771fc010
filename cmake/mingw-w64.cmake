# Cross-build for 64-bit Windows with Debian's MinGW-w64. The POSIX-threads compilers, because
# GoogleTest needs std::condition_variable; everything linked statically, so the programs need no
# DLL beside them. CTest runs the Windows programs through Wine (cmake/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(brindale_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${brindale_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${brindale_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${brindale_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${brindale_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
