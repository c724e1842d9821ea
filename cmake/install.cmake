# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts where, in three components:
#   tool         bin/earlyio, its man pages (1 and 5), its bash completion and its guide
#   firmware     the i686 images and FFS files (firmware/install.cmake)
#   development  the public header, the i686 register-access libraries and their maps
#                (firmware/install.cmake), their pkg-config files, the integrator's guide and
#                the example PEIM
# The i686 files go to EARLYIO_INSTALL_FIRMWAREDIR (lib/earlyio/ia32): object code for
# another architecture that the host never executes, the same on every host.
install(TARGETS earlyio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES ${EARLYIO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${EARLYIO_MAN_PAGE_5} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT tool)
install(FILES ${EARLYIO_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME earlyio COMPONENT tool)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/earlyio DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
# pkg-config, not a CMake package: the library is linked by firmware builds, cross builds for
# i686 with their own tools (make, a firmware framework's own build, CMake with a toolchain
# file), and every one of them can ask pkg-config. The header is added with -idirafter, so that
# the compiler's own freestanding <stdint.h> and <stddef.h> come before anything in the host's
# include folder. The files name no host folder, so they go to the architecture-independent
# pkgconfig folder. One module per library, "name|file|format|stop|machine|folder":
set(EARLYIO_PC_MODULES
    "earlyio-regaccess|earlyio_regaccess.lib|COFF|silent|i686|${EARLYIO_INSTALL_FIRMWAREDIR}"
    "earlyio-regaccess-debug|earlyio_regaccess_debug.lib|COFF|reporting|i686|${EARLYIO_INSTALL_FIRMWAREDIR}"
    "earlyio-regaccess-elf|libearlyio_regaccess.a|ELF|silent|i686|${EARLYIO_INSTALL_FIRMWAREDIR}"
    "earlyio-regaccess-elf-debug|libearlyio_regaccess_debug.a|ELF|reporting|i686|${EARLYIO_INSTALL_FIRMWAREDIR}"
    "earlyio-regaccess-x64|earlyio_regaccess.lib|COFF|silent|X64|${EARLYIO_INSTALL_FIRMWAREDIR_X64}"
    "earlyio-regaccess-x64-elf|libearlyio_regaccess.a|ELF|silent|X64|${EARLYIO_INSTALL_FIRMWAREDIR_X64}")
# Written at install time, so that each names the prefix that `cmake --install --prefix` gives.
foreach(module ${EARLYIO_PC_MODULES})
  string(REPLACE "|" ";" fields "${module}")
  list(GET fields 0 name)
  list(GET fields 1 library)
  list(GET fields 2 format)
  list(GET fields 3 stop)
  list(GET fields 4 machine)
  list(GET fields 5 folder)
  set(pc_file ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc)
  install(CODE "set(EARLYIO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
set(EARLYIO_INSTALL_FIRMWAREDIR \"${folder}\")
set(EARLYIO_PC_MACHINE ${machine})
set(PROJECT_VERSION \"${PROJECT_VERSION}\")
set(EARLYIO_PC_NAME ${name})
set(EARLYIO_PC_LIBRARY ${library})
set(EARLYIO_PC_FORMAT ${format})
set(EARLYIO_PC_STOP ${stop})
configure_file(\"${CMAKE_SOURCE_DIR}/cmake/earlyio-regaccess.pc.in\" \"${pc_file}\" @ONLY)"
          COMPONENT development)
  install(FILES ${pc_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig COMPONENT development)
endforeach()
unset(fields)
unset(pc_file)

# The guides, where Debian keeps a package's documents: the tool's beside the tool; the
# integrator's beside the libraries, with the example PEIM and the Makefile that builds it
# from the installed files (examples/).
set(EARLYIO_TOOL_DOCS ${CMAKE_SOURCE_DIR}/docs/using-earlyio.md
                      ${CMAKE_SOURCE_DIR}/docs/firmware-images.md)
set(EARLYIO_FIRMWARE_DOCS ${CMAKE_SOURCE_DIR}/docs/peim.md ${CMAKE_SOURCE_DIR}/docs/firmware.md)
set(EARLYIO_EXAMPLE_FILES ${CMAKE_SOURCE_DIR}/firmware/example_peim/example_peim.c
                          ${CMAKE_SOURCE_DIR}/firmware/example_peim/Makefile)
install(FILES ${EARLYIO_TOOL_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/earlyio COMPONENT tool)
install(FILES ${EARLYIO_FIRMWARE_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/earlyio-firmware
        COMPONENT development)
install(FILES ${EARLYIO_EXAMPLE_FILES}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/earlyio-firmware/examples COMPONENT development)

# The page renders without a warning and names what the help lists; the completion completes.
add_test(NAME man_page COMMAND ${CMAKE_SOURCE_DIR}/cmake/man_page_check.sh ${EARLYIO_MAN_PAGE}
                               $<TARGET_FILE:earlyio> ${EARLYIO_MAN_PAGE_5})
add_test(NAME bash_completion
         COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/bash_completion_check.sh
                 ${EARLYIO_BASH_COMPLETION} ${CMAKE_BINARY_DIR}/bash-completion-check)
# An install into a DESTDIR, used through what was installed alone.
if(NOT EARLYIO_SANITIZE)
  earlyio_test(NAME install_tree
               NEEDS EARLYIO_FW_CC EARLYIO_FW_CXX EARLYIO_FW_LINK EARLYIO_FW_LIB EARLYIO_FW_MINGW
                     EARLYIO_FW_MINGW_CC EARLYIO_HOST_GCC EARLYIO_HOST_LD EARLYIO_OVMF32_CODE
               COMMAND ${CMAKE_SOURCE_DIR}/cmake/install_check.sh ${CMAKE_BINARY_DIR}
                       ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/install-check ${EARLYIO_FW_CC}
                       ${EARLYIO_FW_LINK} ${EARLYIO_OVMF32_CODE} ${EARLYIO_FW_MINGW_CC}
                       ${EARLYIO_HOST_GCC} ${EARLYIO_HOST_LD})
  set_tests_properties(install_tree PROPERTIES FIXTURES_SETUP install_tree)
  # The example's three builds from the installed files, booted under OVMF32.
  earlyio_test(NAME install_tree_boot
               NEEDS EARLYIO_FW_CC EARLYIO_FW_LINK EARLYIO_FW_MINGW_CC EARLYIO_OVMF32_CODE
                     EARLYIO_OVMF32_VARS EARLYIO_QEMU EARLYIO_FW_READOBJ
               COMMAND ${CMAKE_SOURCE_DIR}/cmake/install_boot_check.sh
                       ${CMAKE_BINARY_DIR}/install-check
                       ${CMAKE_SOURCE_DIR}/firmware/example_peim/check_example_boot.sh
                       ${EARLYIO_QEMU} ${EARLYIO_OVMF32_CODE} ${EARLYIO_OVMF32_VARS}
                       ${EARLYIO_FW_READOBJ})
  set_tests_properties(install_tree_boot PROPERTIES FIXTURES_REQUIRED install_tree TIMEOUT 180
                                                    RESOURCE_LOCK qemu)
endif()

# Tests that CTest leaves out in this build (CTestCustom.cmake), such as a package build's.
set(EARLYIO_TESTS_IGNORED "" CACHE STRING "Tests that CTest leaves out in this build")
if(EARLYIO_TESTS_IGNORED)
  file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
       "set(CTEST_CUSTOM_TESTS_IGNORE ${EARLYIO_TESTS_IGNORED})\n")
else()
  file(REMOVE ${CMAKE_BINARY_DIR}/CTestCustom.cmake)
endif()
