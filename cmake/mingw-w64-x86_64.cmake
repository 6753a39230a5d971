# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, so std::thread works in the tests). Programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELPRA_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VELPRA_MINGW_TRIPLE}-gcc-posix ${VELPRA_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VELPRA_MINGW_TRIPLE}-g++-posix ${VELPRA_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VELPRA_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${VELPRA_MINGW_TRIPLE}-objdump)

# Libraries built for the target (libjpeg-turbo, GoogleTest) are found below
# VELPRA_WINDOWS_DEPS as well as in the toolchain's own folder.
set(CMAKE_FIND_ROOT_PATH /usr/${VELPRA_MINGW_TRIPLE})
if(DEFINED ENV{VELPRA_WINDOWS_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{VELPRA_WINDOWS_DEPS})
endif()
if(VELPRA_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VELPRA_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs and the tool run through Wine.
find_program(VELPRA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELPRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELPRA_WINE})
endif()
