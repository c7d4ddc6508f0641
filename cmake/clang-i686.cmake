# Cross-build for 32-bit Windows with clang (scripts/clang-build.sh).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KIT_CLANG_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/ClangMingw.cmake)
