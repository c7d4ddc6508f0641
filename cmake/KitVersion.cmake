# The kit's versions, the product's upgrade code and the demo package's product code, each
# written here once. The version resources, the log headers, the packages built with wixl, the
# cleanup tool and the tests take them from here: CMake passes them on, and sources read them from
# the generated KitVersion.h (target kit_version). scripts/release.sh and tests/pe/check_pe.py
# read the set() lines of this file, so keep each on one line.
set(KIT_BUILD_VERSION "3.1.29.0")
set(KIT_SWEEPER32_VERSION "3.1.26.0")
# The demo product's TaviApp.exe; its packages carry the first three parts as their version.
set(KIT_DEMO_APP_VERSION "2.1.39.0")
set(KIT_DEMO_PRODUCT_CODE "{4B7C1E90-2D3A-4F5B-8C6D-7E8F9A0B1C2D}")
set(KIT_PRODUCT_UPGRADE_CODE "{1C7B42E9-80A5-F36D-C7E1-D5093AB6F284}")

# The Windows Installer's packed form of a braced GUID: the first three groups reversed digit by
# digit, then each byte of the last two groups with its two digits swapped.
function(kit_packed_guid out guid)
  string(REGEX REPLACE "[{}-]" "" digits "${guid}")
  string(LENGTH "${digits}" length)
  if(NOT length EQUAL 32)
    message(FATAL_ERROR "not a braced GUID: ${guid}")
  endif()
  set(packed "")
  foreach(group IN ITEMS "0;8" "8;4" "12;4")
    list(GET group 0 start)
    list(GET group 1 count)
    string(SUBSTRING "${digits}" ${start} ${count} part)
    string(REGEX MATCHALL "." characters "${part}")
    list(REVERSE characters)
    list(JOIN characters "" part)
    string(APPEND packed "${part}")
  endforeach()
  foreach(at RANGE 16 30 2)
    math(EXPR next "${at} + 1")
    string(SUBSTRING "${digits}" ${next} 1 high)
    string(SUBSTRING "${digits}" ${at} 1 low)
    string(APPEND packed "${high}${low}")
  endforeach()
  set(${out} "${packed}" PARENT_SCOPE)
endfunction()

kit_packed_guid(KIT_PRODUCT_UPGRADE_CODE_PACKED "${KIT_PRODUCT_UPGRADE_CODE}")
string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" KIT_DEMO_PACKAGE_VERSION "${KIT_DEMO_APP_VERSION}")

configure_file("${CMAKE_CURRENT_LIST_DIR}/KitVersion.h.in" "${CMAKE_BINARY_DIR}/generated/KitVersion.h" @ONLY)
add_library(kit_version INTERFACE)
target_include_directories(kit_version INTERFACE "${CMAKE_BINARY_DIR}/generated")
