# The register-access service as a static library for i686 that another module's build links:
# regaccess/, the PCD lookups and the firmware fatal stop, compiled with the module's flags
# into native COFF objects (no link-time optimisation, so any i686 COFF linker takes them).
# Callers include include/earlyio/register_access.h and reach the service through
# RegisterAccessTable (C name _RegisterAccessTable).
find_program(EARLYIO_FW_LIB NAMES llvm-lib-14 llvm-lib REQUIRED)

set(FW_REGACCESS_LIB ${CMAKE_CURRENT_BINARY_DIR}/earlyio_regaccess.lib)
set(FW_LIB_OBJ_DIR ${CMAKE_CURRENT_BINARY_DIR}/lib_obj)
file(MAKE_DIRECTORY ${FW_LIB_OBJ_DIR})

set(FW_LIB_COMPILE_FLAGS ${FW_COMPILE_FLAGS})
list(REMOVE_ITEM FW_LIB_COMPILE_FLAGS -flto)

file(GLOB FW_LIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/regaccess/*.cpp)
list(APPEND FW_LIB_SOURCES ${CMAKE_SOURCE_DIR}/platform/pei_pcd.cpp
     ${CMAKE_SOURCE_DIR}/platform/ia32/fatal_stop.cpp)

set(FW_LIB_OBJECTS)
foreach(source ${FW_LIB_SOURCES})
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
  string(REGEX REPLACE "[/.]" "_" name ${relative})
  set(object ${FW_LIB_OBJ_DIR}/${name}.obj)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${EARLYIO_FW_CXX} ${FW_LIB_COMPILE_FLAGS} -I${CMAKE_SOURCE_DIR}
            -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_SOURCE_DIR}/platform/ia32 -MD -MF
            ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "firmware library: ${relative}"
    VERBATIM)
  list(APPEND FW_LIB_OBJECTS ${object})
endforeach()

add_custom_command(
  OUTPUT ${FW_REGACCESS_LIB}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${FW_REGACCESS_LIB}
  COMMAND ${EARLYIO_FW_LIB} /nologo /out:${FW_REGACCESS_LIB} ${FW_LIB_OBJECTS}
  DEPENDS ${FW_LIB_OBJECTS}
  COMMENT "firmware: earlyio_regaccess.lib"
  VERBATIM)
add_custom_target(earlyio_regaccess_lib ALL DEPENDS ${FW_REGACCESS_LIB})
