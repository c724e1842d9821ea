# SPDX-License-Identifier: Apache-2.0
# earlyio_ffs(): a PEIM's FFS file from its PE32 image, built by `earlyio image ffs`.
#
#   earlyio_ffs(<target>
#               PE32 <file.efi>        the PE32 image (an output of this build or a file)
#               GUID <guid>            the file's name GUID, fixed once for the module
#               NAME <text>            the user-interface section's text
#               OUTPUT <file.ffs>
#               [DEPEX TRUE | <ppi-guid>...]   default TRUE: the entry needs no PPI
#               [VERSION <text>]       adds a version section
#               [DEPENDS <target>...]) targets that produce the PE32 image elsewhere
#
# The file is of type PEIM with a PEI dependency section, a RAW section that puts the PE32
# image's first byte on a multiple of its section alignment from the file data's start, the
# PE32 section and a user-interface section. Its data alignment attribute asks the volume for
# that alignment (at least), which `earlyio image insert` honours with a pad file before it.
# <target> is built by `all`.
function(earlyio_ffs target)
  cmake_parse_arguments(FFS "" "PE32;GUID;NAME;OUTPUT;VERSION" "DEPEX;DEPENDS" ${ARGN})
  foreach(required PE32 GUID NAME OUTPUT)
    if(NOT FFS_${required})
      message(FATAL_ERROR "earlyio_ffs(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT FFS_DEPEX OR FFS_DEPEX STREQUAL "TRUE")
    set(FFS_DEPEX true)
  endif()
  set(version_args)
  if(DEFINED FFS_VERSION)
    set(version_args --version ${FFS_VERSION})
  endif()
  get_filename_component(output_name ${FFS_OUTPUT} NAME)
  add_custom_command(
    OUTPUT ${FFS_OUTPUT}
    COMMAND $<TARGET_FILE:earlyio> image ffs --pe32 ${FFS_PE32} --guid ${FFS_GUID}
            --name ${FFS_NAME} --depex ${FFS_DEPEX} ${version_args} -o ${FFS_OUTPUT}
    DEPENDS ${FFS_PE32} earlyio ${FFS_DEPENDS}
    COMMENT "firmware: ${output_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${FFS_OUTPUT})
endfunction()
