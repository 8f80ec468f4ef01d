# Gives a Windows executable its version record, title and manifest:
#   launcher_windows_resources(<target> NAME <name> FILE <file name>
#     DESCRIPTION <text> LEVEL <requested execution level>)
set(LAUNCHER_WINDOWS_RESOURCE_FOLDER ${CMAKE_CURRENT_LIST_DIR})

function(launcher_windows_resources target)
  cmake_parse_arguments(RC "" "NAME;FILE;DESCRIPTION;LEVEL" "" ${ARGN})
  set(RC_TITLE "DayZ Kestrelmor")
  set(RC_EXECUTION_LEVEL ${RC_LEVEL})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/windows-resources-${target})
  set(RC_MANIFEST ${folder}/program.manifest)
  configure_file(${LAUNCHER_WINDOWS_RESOURCE_FOLDER}/program.manifest.in ${RC_MANIFEST} @ONLY)
  configure_file(${LAUNCHER_WINDOWS_RESOURCE_FOLDER}/program.rc.in ${folder}/program.rc @ONLY)
  target_sources(${target} PRIVATE ${folder}/program.rc)
endfunction()
