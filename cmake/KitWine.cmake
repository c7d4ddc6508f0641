# Test programs are Windows programs: CTest runs them under Wine, in one throwaway prefix per run.
find_program(KIT_WINE wine REQUIRED)
set(KIT_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Throwaway Wine prefix of the test run")
configure_file("${PROJECT_SOURCE_DIR}/cmake/kit-wine.sh.in" "${CMAKE_BINARY_DIR}/kit-wine.sh"
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/kit-wine.sh")

# A Linux path as the Windows programs under Wine see it (drive Z: is the Linux root).
function(kit_windows_path out linux_path)
  string(REPLACE "/" "\\" win "${linux_path}")
  set(${out} "Z:${win}" PARENT_SCOPE)
endfunction()
