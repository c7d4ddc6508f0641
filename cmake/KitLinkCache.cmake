# KIT_LINK_CACHE: a folder for the trees' links (cmake/kit_link_cache.py), or empty for none.
# scripts/build.sh gives /var/cache/tavi-kit/links: with the compiler cache, a fresh clone on a
# machine that built the same sources before neither compiles nor links them again (linking the
# GoogleTest programs statically is most of a build whose compiles come from the cache). The
# release test's fresh build never uses it.
set(KIT_LINK_CACHE "" CACHE PATH "folder of this tree's link cache (empty: no link cache)")
if(NOT KIT_LINK_CACHE)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "No Python: linking without a link cache")
  return()
endif()
set(launcher "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/kit_link_cache.py"
    --cache "${KIT_LINK_CACHE}" --basedir "${PROJECT_SOURCE_DIR}" --)
set(CMAKE_C_LINKER_LAUNCHER "${launcher}")
set(CMAKE_CXX_LINKER_LAUNCHER "${launcher}")
