# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts where, in three components:
#   tool         bin/earlyio, its man page and its bash completion
#   firmware     the i686 images and FFS files (firmware/install.cmake)
#   development  the public header, the i686 register-access library (firmware/install.cmake)
#                and its pkg-config file
# The i686 files go to EARLYIO_INSTALL_FIRMWAREDIR (lib/earlyio/ia32): object code for
# another architecture that the host never executes, the same on every host.
install(TARGETS earlyio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES ${EARLYIO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${EARLYIO_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME earlyio COMPONENT tool)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/earlyio DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
# pkg-config, not a CMake package: the library is linked by firmware builds, cross builds for
# i686 with their own tools (make, a firmware framework's own build, CMake with a toolchain
# file), and every one of them can ask pkg-config. The header is added with -idirafter, so that the compiler's own
# freestanding <stdint.h> and <stddef.h> come before anything in the host's include folder.
# The file names no host folder, so it goes to the architecture-independent pkgconfig folder.
# Written at install time, so that it names the prefix that `cmake --install --prefix` gives.
set(EARLYIO_PC_FILE ${CMAKE_BINARY_DIR}/pkgconfig/earlyio-regaccess.pc)
install(CODE "set(EARLYIO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
set(EARLYIO_INSTALL_FIRMWAREDIR \"${EARLYIO_INSTALL_FIRMWAREDIR}\")
set(PROJECT_VERSION \"${PROJECT_VERSION}\")
configure_file(\"${CMAKE_SOURCE_DIR}/cmake/earlyio-regaccess.pc.in\" \"${EARLYIO_PC_FILE}\" @ONLY)"
        COMPONENT development)
install(FILES ${EARLYIO_PC_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig
        COMPONENT development)

# The page renders without a warning and names what the help lists; the completion completes.
add_test(NAME man_page COMMAND ${CMAKE_SOURCE_DIR}/cmake/man_page_check.sh ${EARLYIO_MAN_PAGE}
                               $<TARGET_FILE:earlyio>)
add_test(NAME bash_completion
         COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/bash_completion_check.sh
                 ${EARLYIO_BASH_COMPLETION} ${CMAKE_BINARY_DIR}/bash-completion-check)
# An install into a DESTDIR, used through what was installed alone.
if(NOT EARLYIO_SANITIZE)
  earlyio_test(NAME install_tree
               NEEDS EARLYIO_FW_CC EARLYIO_FW_CXX EARLYIO_FW_LINK EARLYIO_FW_LIB EARLYIO_FW_MINGW
                     EARLYIO_OVMF32_CODE
               COMMAND ${CMAKE_SOURCE_DIR}/cmake/install_check.sh ${CMAKE_BINARY_DIR}
                       ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/install-check ${EARLYIO_FW_CC}
                       ${EARLYIO_FW_LINK} ${EARLYIO_OVMF32_CODE})
endif()

# Tests that CTest leaves out in this build (CTestCustom.cmake), such as a package build's.
set(EARLYIO_TESTS_IGNORED "" CACHE STRING "Tests that CTest leaves out in this build")
if(EARLYIO_TESTS_IGNORED)
  file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
       "set(CTEST_CUSTOM_TESTS_IGNORE ${EARLYIO_TESTS_IGNORED})\n")
else()
  file(REMOVE ${CMAKE_BINARY_DIR}/CTestCustom.cmake)
endif()
