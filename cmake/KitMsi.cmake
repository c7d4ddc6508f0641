# Windows Installer packages built with wixl from WiX sources.
#   kit_add_msi(<target> <output .msi> <source .wxs> ARCH x64|x86 [WORKDIR dir]
#               [DEFINES NAME=VALUE...] [DEPENDS ...])
# A package belongs to the product's upgrade code (cmake/KitVersion.cmake) unless DEFINES gives
# it an UpgradeCode of its own.
# wixl resolves the packaged files' Source paths against its working directory (absolute paths
# are refused), so give files relative to WORKDIR (default: the programs' output folder).
find_program(KIT_WIXL wixl REQUIRED)
function(kit_add_msi target output wxs)
  cmake_parse_arguments(ARG "" "ARCH;WORKDIR" "DEFINES;DEPENDS" ${ARGN})
  if(NOT ARG_WORKDIR)
    set(ARG_WORKDIR "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  endif()
  # demo/TaviApp.wxs asks for ScheduleReboot; a package reboots only when told so.
  set(defines)
  if(NOT ARG_DEFINES MATCHES "(^|;)ScheduleReboot=")
    list(APPEND defines -D "ScheduleReboot=no")
  endif()
  if(NOT ARG_DEFINES MATCHES "(^|;)UpgradeCode=")
    list(APPEND defines -D "UpgradeCode=${KIT_PRODUCT_UPGRADE_CODE}")
  endif()
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND defines -D "${define}")
  endforeach()
  add_custom_command(OUTPUT "${output}"
    COMMAND "${KIT_WIXL}" -a ${ARG_ARCH} ${defines} -o "${output}" "${wxs}"
    DEPENDS "${wxs}" ${ARG_DEPENDS}
    WORKING_DIRECTORY "${ARG_WORKDIR}"
    COMMENT "wixl ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
  foreach(dependency IN LISTS ARG_DEPENDS)
    if(TARGET ${dependency})
      add_dependencies(${target} ${dependency})
    endif()
  endforeach()
endfunction()
