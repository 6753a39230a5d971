# Installs BUILD_DIR into PREFIX and checks the result the way a user would use it.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
file(REAL_PATH ${PREFIX} prefix)

set(libdir ${prefix}/${LIBDIR})
foreach(file
    ${BINDIR}/velpra
    ${INCLUDEDIR}/velpra.h
    ${LIBDIR}/libvelpra.so
    ${LIBDIR}/libvelpra.so.0
    ${LIBDIR}/velpra/libducto.so
    ${LIBDIR}/pkgconfig/velpra.pc
    ${LIBDIR}/cmake/velpra/velpraConfig.cmake
    ${LIBDIR}/cmake/velpra/velpraConfigVersion.cmake
    ${LIBDIR}/cmake/velpra/velpraTargets.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed tool has the converter built in and finds the installed codec
# module on its own, also below a prefix other than the configured one.
run(${prefix}/${BINDIR}/velpra --version)
message(STATUS "${run_output}")
foreach(line "converter: built in\n" "codec module folder: ${libdir}/velpra/\n")
  string(FIND "${run_output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "installed tool's --version lacks '${line}':\n${run_output}")
  endif()
endforeach()
# Loading the module is what counts: the installed tool converts the sample.
set(converted ${PREFIX}-sample.ps)
run(${prefix}/${BINDIR}/velpra -q ${SAMPLE} ${converted})
file(READ ${converted} head LIMIT 64)
file(REMOVE ${converted})
string(FIND "${head}" "%!PS-Adobe-3.0\n" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "installed tool wrote no PostScript: '${head}'")
endif()

# The print filter, where the print system runs filters from, converts the
# sample from standard input with the installed codec module.
if(CUPS_FILTER_DIR)
  set(filter ${prefix}/${CUPS_FILTER_DIR}/velpra)
  if(NOT EXISTS ${filter} OR IS_DIRECTORY ${filter})
    message(FATAL_ERROR "not installed: ${CUPS_FILTER_DIR}/velpra")
  endif()
  execute_process(COMMAND ${filter} 1 user title 1 "page-ranges=2 media=a4"
                  INPUT_FILE ${SAMPLE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^%!PS-Adobe-3.0\n.*\n%%Pages: 1\n" OR NOT err MATCHES "INFO: ")
    message(FATAL_ERROR "installed filter failed (${status}):\n${err}")
  endif()
endif()

if(SANITIZE)
  set(flags -fsanitize=address,undefined)
endif()
# Warnings fail the README host only in the project's own builds. The package
# hands its users no -Werror: their build never fails on a warning.
if(WERROR)
  set(werror -Werror)
endif()
foreach(file ${LIBDIR}/cmake/velpra/velpraTargets.cmake ${LIBDIR}/pkgconfig/velpra.pc)
  file(READ ${prefix}/${file} text)
  if(text MATCHES "-Werror")
    message(FATAL_ERROR "${file} passes -Werror to its users")
  endif()
endforeach()

# A CMake project finds the package and links velpra::velpra.
set(consumer_build ${PREFIX}-consumer)
file(REMOVE_RECURSE ${consumer_build})
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${consumer_build})
run(${consumer_build}/consumer)

# pkg-config gives the flags to build the same program by hand.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs velpra)
  string(STRIP "${run_output}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run(${C_COMPILER} ${flags} ${CONSUMER_SOURCE}/consumer.c ${pc_flags} -Wl,-rpath,${libdir}
      -o ${consumer_build}/consumer-pc)
  run(${consumer_build}/consumer-pc)

  # The host program shown in the README compiles as it stands.
  file(READ ${README} readme)
  string(REGEX MATCH "```c\n(.*int main[^`]*)```" example "${readme}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no C example found in ${README}")
  endif()
  file(WRITE ${consumer_build}/readme_host.c "${CMAKE_MATCH_1}")
  run(${C_COMPILER} ${flags} -std=c99 -Wall -Wextra ${werror} -pedantic
      ${consumer_build}/readme_host.c ${pc_flags} -o ${consumer_build}/readme_host)
else()
  message(STATUS "pkg-config not found: velpra.pc not checked")
endif()
file(REMOVE_RECURSE ${PREFIX} ${consumer_build})
