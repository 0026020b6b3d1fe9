# Run with cmake -P: installs a finished build tree into a scratch prefix, then builds and runs
# a small consumer against it through find_package and through pkg-config.
# Inputs: BUILD_DIR, SOURCE_DIR (the consumer), WORK_DIR, GENERATOR, BUILD_TYPE, CXX_COMPILER,
# SANITIZE (ON/OFF).
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "InstallConsumerTest: ${var} is not set")
  endif()
endforeach()

set(prefix "${WORK_DIR}/prefix")
set(consumer_build "${WORK_DIR}/consumer")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

set(config_args)
if(BUILD_TYPE)
  set(config_args --config "${BUILD_TYPE}")
endif()
run_step("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" ${config_args})

# Installed headers live under include/varlo only, and each compiles on its own in a
# consumer that treats warnings as errors.
file(GLOB include_entries RELATIVE "${prefix}/include" "${prefix}/include/*")
if(NOT include_entries STREQUAL "varlo")
  message(FATAL_ERROR "the install puts more than include/varlo into the prefix: ${include_entries}")
endif()
file(GLOB headers RELATIVE "${prefix}/include" "${prefix}/include/varlo/*.h")
set(headers_source "${WORK_DIR}/headers.cpp")
file(WRITE "${headers_source}" "")
foreach(header ${headers})
  file(APPEND "${headers_source}" "#include \"${header}\"\n")
endforeach()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=address,undefined -fno-omit-frame-pointer")
endif()
run_step("consumer configure" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${consumer_build}" -G "${GENERATOR}"
  "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}" "-DVARLO_HEADERS_SOURCE=${headers_source}")
run_step("consumer build" "${CMAKE_COMMAND}" --build "${consumer_build}" ${config_args})

foreach(program consumer consumer_static)
  find_program(exe_${program} ${program} PATHS "${consumer_build}" "${consumer_build}/${BUILD_TYPE}"
    NO_DEFAULT_PATH REQUIRED)
  run_step("running ${program}" "${exe_${program}}")
endforeach()

# pkg-config: the module must resolve from the scratch prefix and be enough to build the consumer.
find_program(PKG_CONFIG_EXE NAMES pkg-config pkgconf REQUIRED)
file(GLOB_RECURSE pc_files "${prefix}/*/varlo.pc")
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one installed varlo.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir "${pc_files}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
run_step("pkg-config" "${PKG_CONFIG_EXE}" --cflags --libs varlo)
string(STRIP "${step_output}" pc_flags)
if(NOT pc_flags MATCHES "-lvarlo( |$)")
  message(FATAL_ERROR "pkg-config gives no -lvarlo: ${pc_flags}")
endif()
separate_arguments(pc_args UNIX_COMMAND "${pc_flags}")
# The flags name the prefix through pcfiledir; the compiler must find the installed headers by them.
separate_arguments(extra UNIX_COMMAND "${flags}")
run_step("pkg-config build" "${CXX_COMPILER}" -std=c++20 ${extra} "${SOURCE_DIR}/main.cpp"
  -o "${WORK_DIR}/consumer_pc" ${pc_args})
# Without sanitizers, which hide some warnings (-Wnonnull-compare), and with the headers
# as plain includes, as a consumer's strict build sees them.
foreach(source "${SOURCE_DIR}/main.cpp" "${headers_source}")
  get_filename_component(object "${source}" NAME_WE)
  run_step("strict compile of ${source}" "${CXX_COMPILER}" -std=c++20 -Wall -Wextra -Werror -c "${source}"
    -o "${WORK_DIR}/strict_${object}.o" ${pc_args})
endforeach()
get_filename_component(lib_dir "${pc_dir}" DIRECTORY)
set(ENV{LD_LIBRARY_PATH} "${lib_dir}")
run_step("running consumer_pc" "${WORK_DIR}/consumer_pc")
message(STATUS "installed package consumed through CMake and pkg-config: ${pc_flags}")
