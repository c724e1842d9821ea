# Writes a static library whose members are named by their object file names alone, so that
# the library is the same whatever the source and build folders are called.
#   cmake -DLIB=llvm-lib -DOUT=<library> "-DOBJECTS=<object> <object>..." -P archive_library.cmake
cmake_minimum_required(VERSION 3.22)
separate_arguments(objects UNIX_COMMAND "${OBJECTS}")
get_filename_component(out ${OUT} ABSOLUTE)
set(members ${out}.members)
file(REMOVE_RECURSE ${members})
file(MAKE_DIRECTORY ${members})
set(names)
foreach(object ${objects})
  get_filename_component(name ${object} NAME)
  if(name IN_LIST names)
    message(FATAL_ERROR "two members of ${OUT} would be named ${name}")
  endif()
  file(COPY_FILE ${object} ${members}/${name})
  list(APPEND names ${name})
endforeach()
# llvm-lib names members by their paths from the library's folder: the library is written
# beside them, then moved.
execute_process(COMMAND ${LIB} /nologo /out:library.lib ${names} WORKING_DIRECTORY ${members}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${LIB} could not write ${OUT}")
endif()
file(RENAME ${members}/library.lib ${out})
file(REMOVE_RECURSE ${members})
