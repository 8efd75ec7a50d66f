# Compiles one-line sources with a layer's include root only (see
# src/CMakeLists.txt): each header of a layer above must not be found, and a
# header of the bottom layer must be.
#   cmake -DCXX=<compiler> -DROOT=<build/include/layer> -DLAYER=<name>
#         -DFORBIDDEN=<folder/header;...> -DWORK=<scratch folder> -P check_layer.cmake
file(MAKE_DIRECTORY ${WORK})

function(compile header out_result out_error)
  file(WRITE ${WORK}/probe.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${ROOT} ${WORK}/probe.cpp
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_error} "${error}" PARENT_SCOPE)
endfunction()

compile(base/text.h result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${LAYER}: base/text.h does not compile with the layer's root:\n${error}")
endif()

set(checked 0)
foreach(header ${FORBIDDEN})
  compile(${header} result error)
  if(result EQUAL 0)
    message(FATAL_ERROR "${LAYER} can include ${header}, from a layer above it")
  endif()
  if(NOT error MATCHES "No such file")
    message(FATAL_ERROR "${LAYER}: ${header} failed for another reason than not being found:\n${error}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
message(STATUS "${LAYER}: ${checked} headers of layers above are out of reach")
