# SPDX-License-Identifier: Apache-2.0
# earlyio(1), earlyio(5) and the bash completion, written at build time by earlyio_docs from the command
# line that `earlyio` parses, so that neither can say anything the program does not take. The
# page's date is SOURCE_DATE_EPOCH's (Debian's build sets it from debian/changelog), else the
# last commit's, else 1970-01-01: never the time of the build.
add_executable(earlyio_docs ${CMAKE_CURRENT_SOURCE_DIR}/docs/docs_main.cpp)
target_link_libraries(earlyio_docs PRIVATE earlyio_tool_docs)
target_compile_options(earlyio_docs PRIVATE -Wall -Wextra)

set(EARLYIO_DOCS_EPOCH 0)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(EARLYIO_DOCS_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(EXISTS ${CMAKE_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE commit_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_status)
    if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(EARLYIO_DOCS_EPOCH ${commit_time})
    endif()
  endif()
endif()

# Installed paths as the page names them.
function(earlyio_installed_path out path)
  if(IS_ABSOLUTE ${path})
    set(${out} ${path} PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_INSTALL_PREFIX}/${path} PARENT_SCOPE)
  endif()
endfunction()
earlyio_installed_path(firmware_dir ${EARLYIO_INSTALL_FIRMWAREDIR})
earlyio_installed_path(include_dir ${CMAKE_INSTALL_INCLUDEDIR})
earlyio_installed_path(pkgconfig_dir ${CMAKE_INSTALL_DATADIR}/pkgconfig)
earlyio_installed_path(doc_dir ${CMAKE_INSTALL_DATADIR}/doc)
set(EARLYIO_MAN_PAGE ${CMAKE_BINARY_DIR}/earlyio.1)
set(EARLYIO_MAN_PAGE_5 ${CMAKE_BINARY_DIR}/earlyio.5)
set(EARLYIO_BASH_COMPLETION ${CMAKE_BINARY_DIR}/earlyio.bash-completion)
add_custom_command(
  OUTPUT ${EARLYIO_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EARLYIO_DOCS_EPOCH}
          $<TARGET_FILE:earlyio_docs> man ${EARLYIO_MAN_PAGE} ${PROJECT_VERSION} ${firmware_dir}
          ${include_dir} ${pkgconfig_dir} ${doc_dir}
  DEPENDS earlyio_docs
  COMMENT "Writing earlyio(1)")
add_custom_command(
  OUTPUT ${EARLYIO_MAN_PAGE_5}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EARLYIO_DOCS_EPOCH}
          $<TARGET_FILE:earlyio_docs> man5 ${EARLYIO_MAN_PAGE_5} ${PROJECT_VERSION}
  DEPENDS earlyio_docs
  COMMENT "Writing earlyio(5)")
add_custom_command(
  OUTPUT ${EARLYIO_BASH_COMPLETION}
  COMMAND $<TARGET_FILE:earlyio_docs> bash-completion ${EARLYIO_BASH_COMPLETION}
  DEPENDS earlyio_docs
  COMMENT "Writing the bash completion")
add_custom_target(earlyio_docs_files ALL DEPENDS ${EARLYIO_MAN_PAGE} ${EARLYIO_MAN_PAGE_5}
                                                ${EARLYIO_BASH_COMPLETION})
set(EARLYIO_MAN_PAGE ${EARLYIO_MAN_PAGE} PARENT_SCOPE)
set(EARLYIO_MAN_PAGE_5 ${EARLYIO_MAN_PAGE_5} PARENT_SCOPE)
set(EARLYIO_BASH_COMPLETION ${EARLYIO_BASH_COMPLETION} PARENT_SCOPE)
unset(firmware_dir)
unset(include_dir)
unset(pkgconfig_dir)
unset(doc_dir)

