# Cross-compiling the host for 64-bit Windows with Debian's mingw-w64, the POSIX threads
# variant (std::thread and std::mutex need it). Programs run under Wine when tested.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PENNIX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PENNIX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PENNIX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PENNIX_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PENNIX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One self-contained executable: no MinGW run-time DLLs to ship or to find under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
