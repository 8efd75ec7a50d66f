# System libraries that Windows does not always take from its own folder.
#
# At start-up Windows looks for a statically imported library that is not
# among its known system libraries first in the executable's folder: for the
# installer, the user's download folder, where anyone may have left a
# "version.dll". Such libraries are imported through delay-load libraries
# instead: the first call loads the library, by its full path in the system
# folder (the loader hook in src/platform/win/system_libraries_win.cpp), and
# nothing is looked up at start-up. The delay-load libraries are made here
# from the toolchain's own import libraries, so they list the same functions.
#
# zentrel_delay_imports(<out-var> <name>...) sets <out-var> to the delay-load
# libraries of lib<name>.a, made in the build folder.
function(zentrel_delay_imports out)
  set(libraries "")
  set(dir ${CMAKE_BINARY_DIR}/delay-imports)
  file(MAKE_DIRECTORY ${dir})
  string(REGEX REPLACE "gcc(-posix|-win32)?$" "dlltool" dlltool_guess "${CMAKE_C_COMPILER}")
  find_program(ZENTREL_DLLTOOL NAMES ${dlltool_guess} ${ZENTREL_TRIPLE}-dlltool REQUIRED)
  foreach(name ${ARGN})
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${name}.a
                    OUTPUT_VARIABLE import_library OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${import_library}" OR NOT EXISTS "${import_library}")
      message(FATAL_ERROR "no import library lib${name}.a for ${name}.dll")
    endif()
    execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${import_library}
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
    if(NOT nm_result EQUAL 0)
      message(FATAL_ERROR "${CMAKE_NM} could not read ${import_library}")
    endif()
    # "__imp_Name" (x86-64) or "__imp__Name@8" (i686, stdcall): the
    # export's name with the decoration the compiler gives its callers.
    string(REGEX MATCHALL "[^\n]* I __imp_[^\n]+" lines "${symbols}")
    set(exports "")
    foreach(line ${lines})
      string(REGEX REPLACE ".* I __imp_" "" symbol "${line}")
      if(ZENTREL_ARCH STREQUAL "i686")
        string(REGEX REPLACE "^_" "" symbol "${symbol}")
      endif()
      list(APPEND exports "${symbol}")
    endforeach()
    list(REMOVE_DUPLICATES exports)
    list(JOIN exports "\n  " export_text)
    set(def ${dir}/${name}.def)
    file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY ${name}.dll\nEXPORTS\n  ${export_text}\n")
    set(library ${dir}/lib${name}_delay.a)
    if(NOT EXISTS ${library} OR ${def} IS_NEWER_THAN ${library})
      # -k: the library exports the plain names, the callers use the
      # decorated ones (i686).
      execute_process(COMMAND ${ZENTREL_DLLTOOL} -k --input-def ${def} --dllname ${name}.dll
                              --output-delaylib ${library}
                      RESULT_VARIABLE dlltool_result)
      if(NOT dlltool_result EQUAL 0)
        message(FATAL_ERROR "${ZENTREL_DLLTOOL} could not make ${library}")
      endif()
    endif()
    list(APPEND libraries ${library})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# The Windows libraries the installer or its libraries use that are not among
# the system's known libraries (tests/main/shipped_imports_sim_test.cpp holds
# the list of those it may import directly).
set(ZENTREL_DELAY_IMPORTS version iphlpapi crypt32 bcrypt secur32)
