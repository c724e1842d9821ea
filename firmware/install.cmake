# SPDX-License-Identifier: Apache-2.0
# The i686 files that `cmake --install` puts into EARLYIO_INSTALL_FIRMWAREDIR: the images and
# FFS files (component firmware) and the register-access libraries with their maps (component
# development).
# Another flavour is one more entry in one of these lists.
set(EARLYIO_FIRMWARE_INSTALL_FILES)
set(EARLYIO_LIBRARY_INSTALL_FILES)
if(EARLYIO_HAVE_CLANG_FIRMWARE)
  list(APPEND EARLYIO_FIRMWARE_INSTALL_FILES ${FW_EFI} ${FW_FFS} ${FW_DEBUG_EFI}
       ${FW_OUT}/EarlyIoInitDebug.ffs)
  list(APPEND EARLYIO_LIBRARY_INSTALL_FILES ${FW_SERVICE_ARCHIVE_FILES} ${FW_SERVICE_MAP_FILES})
endif()
if(EARLYIO_HAVE_GCC_FIRMWARE)
  list(APPEND EARLYIO_FIRMWARE_INSTALL_FILES ${FW_GCC_EFI} ${FW_GCC_FFS})
endif()
install(FILES ${EARLYIO_FIRMWARE_INSTALL_FILES} DESTINATION ${EARLYIO_INSTALL_FIRMWAREDIR}
        COMPONENT firmware)
install(FILES ${EARLYIO_LIBRARY_INSTALL_FILES} DESTINATION ${EARLYIO_INSTALL_FIRMWAREDIR}
        COMPONENT development)
# The X64 flavour beside it, in EARLYIO_INSTALL_FIRMWAREDIR_X64 (lib/earlyio/x64), under the
# same names: the module's PE32+ image and FFS file, the libraries for X64 callers.
if(EARLYIO_HAVE_CLANG_FIRMWARE)
  install(FILES ${FW_X64_EFI} ${FW_X64_FFS} DESTINATION ${EARLYIO_INSTALL_FIRMWAREDIR_X64}
          COMPONENT firmware)
  install(FILES ${FW_X64_SERVICE_FILES} DESTINATION ${EARLYIO_INSTALL_FIRMWAREDIR_X64}
          COMPONENT development)
endif()
