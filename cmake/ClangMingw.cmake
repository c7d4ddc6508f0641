# Cross-build for Windows with Debian's clang, on the headers and libraries of the installed
# MinGW-w64 GCC (posix threads); included by clang-x86_64.cmake and clang-i686.cmake, which name
# the triple in KIT_CLANG_TRIPLE. clang does not find the GCC's versioned "NN-posix" folder by
# itself, so the libstdc++ headers are named here (-nostdinc++ keeps out any other), and so are the
# folder of the crt objects and libgcc (-B, -L). lld links; the static winpthread, which the
# GCC's libstdc++ and libgcc need, is linked by name, as the GCC driver does.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${KIT_CLANG_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KIT_CLANG_TRIPLE})
set(CMAKE_RC_COMPILER ${KIT_CLANG_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${KIT_CLANG_TRIPLE}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${KIT_CLANG_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

file(GLOB gcc_folders LIST_DIRECTORIES true "/usr/lib/gcc/${KIT_CLANG_TRIPLE}/*-posix")
list(SORT gcc_folders COMPARE NATURAL ORDER DESCENDING)
list(GET gcc_folders 0 gcc)
if(NOT EXISTS "${gcc}/include/c++/${KIT_CLANG_TRIPLE}")
  message(FATAL_ERROR "No MinGW-w64 GCC (posix threads) for ${KIT_CLANG_TRIPLE} under /usr/lib/gcc")
endif()
set(libstdcxx "${gcc}/include/c++")
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc++ -isystem ${libstdcxx} -isystem ${libstdcxx}/${KIT_CLANG_TRIPLE} -isystem ${libstdcxx}/backward")
foreach(kind EXE SHARED MODULE)
  # The compile flags above reach the link too, where -nostdinc++ means nothing.
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -B${gcc} -L${gcc} -lpthread -Wno-unused-command-line-argument")
endforeach()
