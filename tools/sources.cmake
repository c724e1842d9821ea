# SPDX-License-Identifier: Apache-2.0
# The tool's sources in two lists, for the main build and the fuzz build alike:
#  - EARLYIO_TOOL_SOURCES: the subcommands and their readers and reports, every room the glob
#    finds (so a moved file cannot drop out of the build);
#  - EARLYIO_CLI_SOURCES: the files that define or walk the command line, the only ones that
#    include CLI11; they are compiled as one unit (tools/CMakeLists.txt).
# The two main() files, the program's and the documentation writer's, are in neither.
file(GLOB_RECURSE EARLYIO_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set(EARLYIO_CLI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cli/application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli/help_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli/option_binding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/docs/bash_completion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/docs/command_tree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/docs/man_page.cpp)
list(REMOVE_ITEM EARLYIO_TOOL_SOURCES ${EARLYIO_CLI_SOURCES}
     ${CMAKE_CURRENT_LIST_DIR}/cli/main.cpp ${CMAKE_CURRENT_LIST_DIR}/docs/docs_main.cpp)
