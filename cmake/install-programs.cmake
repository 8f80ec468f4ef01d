# Where an install puts the programs and the notices: on Linux the programs
# in bin/ and the notices in the documentation folder; on Windows one folder
# that holds Launcher.exe, kestrel.exe and the notices side by side (the zip
# a player unpacks into the game folder).
include(GNUInstallDirs)
if(WIN32)
  set(LAUNCHER_PROGRAM_FOLDER .)
  set(LAUNCHER_NOTICE_FOLDER .)
else()
  set(LAUNCHER_PROGRAM_FOLDER ${CMAKE_INSTALL_BINDIR})
  set(LAUNCHER_NOTICE_FOLDER ${CMAKE_INSTALL_DATADIR}/doc/kestrelmor-launcher)
endif()

# Installs a program under the given name, stripped unless the build is a
# Debug one: players get the program, not its symbols.
function(launcher_install_program target name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${LAUNCHER_PROGRAM_FOLDER} RENAME ${name})
  if(CMAKE_STRIP)
    install(CODE "
      if(NOT CMAKE_INSTALL_CONFIG_NAME STREQUAL \"Debug\")
        execute_process(COMMAND \"${CMAKE_STRIP}\"
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LAUNCHER_PROGRAM_FOLDER}/${name}\"
          RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
          message(FATAL_ERROR \"could not strip ${name}\")
        endif()
      endif()")
  endif()
endfunction()
