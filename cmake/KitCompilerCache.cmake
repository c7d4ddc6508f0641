# KIT_COMPILER_CACHE: a folder for ccache, or empty for none. scripts/build.sh gives
# /var/cache/tavi-kit/ccache, so that a fresh clone on a machine that has built the kit before
# compiles only what changed. The objects do not depend on where the checkout lies (its folders
# are mapped away, see CMakeLists.txt), so the cache is shared by every checkout of the machine:
# paths below the checkout are hashed relative to it, and the mapping options, which name the
# checkout, are left out of the hash. The release test's fresh build never uses this cache.
set(KIT_COMPILER_CACHE "" CACHE PATH "ccache folder of this tree's compiles (empty: no compiler cache)")
if(NOT KIT_COMPILER_CACHE)
  return()
endif()
find_program(KIT_CCACHE ccache)
if(NOT KIT_CCACHE)
  message(STATUS "No ccache: compiling without a compiler cache")
  return()
endif()
set(launcher "${CMAKE_BINARY_DIR}/kit-ccache.sh")
file(CONFIGURE OUTPUT "${launcher}" CONTENT [=[#!/bin/sh
# Written by cmake/KitCompilerCache.cmake: the compiler cache of this tree.
export CCACHE_DIR="@KIT_COMPILER_CACHE@"
export CCACHE_BASEDIR="@PROJECT_SOURCE_DIR@"
export CCACHE_NAMESPACE=kit-trees
export CCACHE_DEPEND=true
export CCACHE_NOHASHDIR=true
export CCACHE_IGNOREOPTIONS="-ffile-prefix-map=*"
export CCACHE_MAXSIZE=2G
exec "@KIT_CCACHE@" "$@"
]=] @ONLY)
file(CHMOD "${launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_C_COMPILER_LAUNCHER "${launcher}")
set(CMAKE_CXX_COMPILER_LAUNCHER "${launcher}")
