# Cross-build for 64-bit Windows with clang (scripts/clang-build.sh).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIT_CLANG_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/ClangMingw.cmake)
