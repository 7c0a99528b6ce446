# Builds the libraries' examples (docs/examples/list_adapters.c, power_states.c and
# power_host.c) and a file that includes each public header of the power
# library (POWER_HEADERS, comma-separated) as another project would, and runs
# the examples on a machine file it creates:
#   MODE=install       against the tree that `cmake --install` makes of the
#                      build at BUILD_DIR (find_package(velmoran))
#   MODE=subdirectory  with this source folder added by add_subdirectory
# Everything happens in WORK_DIR. Only its build folder is kept from the last
# run, so that a run on a warm build compiles only what changed; the project,
# the installed tree and the machine files start anew. Run with cmake -P,
# giving SOURCE_DIR, WORK_DIR, C_COMPILER and CXX_COMPILER as well.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}\n${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(GLOB previous LIST_DIRECTORIES true ${WORK_DIR}/*)
list(REMOVE_ITEM previous ${WORK_DIR}/build)
if(previous)
  file(REMOVE_RECURSE ${previous})
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/project)
set(example ${SOURCE_DIR}/docs/examples/list_adapters.c)
set(power_example ${SOURCE_DIR}/docs/examples/power_states.c)
set(host_example ${SOURCE_DIR}/docs/examples/power_host.c)
string(REPLACE "," ";" power_headers "${POWER_HEADERS}")
set(includes "")
foreach(header IN LISTS power_headers)
  string(APPEND includes "#include \"${header}\"\n")
endforeach()
file(WRITE ${WORK_DIR}/project/power_headers.c "${includes}int power_headers_compile(void) { return KT_Result_OK; }\n")
set(targets "
add_executable(list_adapters ${example})
target_link_libraries(list_adapters PRIVATE velmoran::devlib_machine)
add_executable(power_states ${power_example})
target_link_libraries(power_states PRIVATE velmoran::power_machine)
add_executable(power_host ${host_example})
target_link_libraries(power_host PRIVATE velmoran::power_machine)
add_library(power_headers OBJECT power_headers.c)
target_link_libraries(power_headers PRIVATE velmoran::power_machine)
")
set(configure_args -G Ninja -S ${WORK_DIR}/project -B ${WORK_DIR}/build -DCMAKE_C_COMPILER=${C_COMPILER}
                   -DCMAKE_CXX_COMPILER=${CXX_COMPILER})

if(MODE STREQUAL "install")
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/installed)
  file(WRITE ${WORK_DIR}/project/CMakeLists.txt "
cmake_minimum_required(VERSION 3.22)
project(list_adapters LANGUAGES C CXX)
find_package(velmoran REQUIRED)
${targets}")
  list(APPEND configure_args -DCMAKE_PREFIX_PATH=${WORK_DIR}/installed)
elseif(MODE STREQUAL "subdirectory")
  file(WRITE ${WORK_DIR}/project/CMakeLists.txt "
cmake_minimum_required(VERSION 3.22)
project(list_adapters LANGUAGES C CXX)
add_subdirectory(${SOURCE_DIR} velmoran EXCLUDE_FROM_ALL)
${targets}")
else()
  message(FATAL_ERROR "MODE must be install or subdirectory")
endif()

run(${CMAKE_COMMAND} ${configure_args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --target list_adapters power_states power_host power_headers)
run(${CMAKE_COMMAND} -E env VELMORAN_MACHINE=${WORK_DIR}/machine.json ${WORK_DIR}/build/list_adapters)
set(expected "0: VendorID: 0x1F3C DeviceID: 0x9402 SubsystemID: 0x3010 (BN:1, DN:0), straps 0x00, ASIC serial 0x0\n")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "list_adapters printed:\n${output}\nexpected:\n${expected}")
endif()
if(NOT EXISTS ${WORK_DIR}/machine.json)
  message(FATAL_ERROR "list_adapters did not write its machine file back")
endif()

# The power library's example on the same machine, in a folder of its own
# ("ktreg.dat" and "TOOL.LOG" go there): the default machine's chip is a
# TX10 whose video BIOS has no power-state table, so the library does not
# start.
file(MAKE_DIRECTORY ${WORK_DIR}/power)
execute_process(COMMAND ${CMAKE_COMMAND} -E env VELMORAN_MACHINE=${WORK_DIR}/machine.json ${WORK_DIR}/build/power_states
                WORKING_DIRECTORY ${WORK_DIR}/power RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 1 OR NOT errors STREQUAL "power_states: the power-management library did not start\n")
  message(FATAL_ERROR "power_states (${result}) printed:\n${output}\n${errors}")
endif()
if(NOT EXISTS ${WORK_DIR}/power/ktreg.dat)
  message(FATAL_ERROR "power_states wrote no ktreg.dat")
endif()

# A host of its own for one call-out: the same machine, its first adapter a
# talmo chip with its I2C engines and an LM63 on I2C line 1, whose registers
# the program reads through KECI_ExecuteI2C.
file(READ ${WORK_DIR}/machine.json machine)
string(JSON count LENGTH "${machine}" pci)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON address GET "${machine}" pci ${i} address)
  if(address STREQUAL "01:00.0")
    string(JSON machine SET "${machine}" pci ${i} chip "\"talmo\"")
    string(JSON machine SET "${machine}" pci ${i} i2c_lines
           "[{\"line\": 1, \"slaves\": [{\"kind\": \"lm63\", \"address\": \"0x98\", \"temperature\": 25}]}]")
  endif()
endforeach()
file(WRITE ${WORK_DIR}/sensor.json "${machine}")
run(${CMAKE_COMMAND} -E env VELMORAN_MACHINE=${WORK_DIR}/sensor.json ${WORK_DIR}/build/power_host)
if(NOT output STREQUAL "sensor 0x98 on line 1: manufacturer 0x01, revision 0x41\n")
  message(FATAL_ERROR "power_host printed:\n${output}")
endif()
