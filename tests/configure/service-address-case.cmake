# One case of the service address check: the check runs in a separate cmake
# (it stops that one on a wrong address) with one address variable set, and
# must accept the value or stop with the expected words.
#
# usage: cmake -DMODULE=<TessorinServiceAddresses.cmake> -DVARIABLE=<name> "-DVALUE=<address>"
#              "-DEXPECT=<text the refusal holds; empty: the value is accepted>"
#              [-DSOURCE_DIR=<project> -DSCRATCH_DIR=<folder> -DGENERATOR=<generator>]
#              -P service-address-case.cmake
# With SOURCE_DIR the project itself is configured (in SCRATCH_DIR, removed
# afterwards) instead of the check alone, to show that configuring runs it.
cmake_minimum_required(VERSION 3.21)

if(CHECK_ONLY)
    # The child: the check as configuring runs it, on the one variable set.
    include("${MODULE}")
    tessorin_check_service_addresses()
    message(STATUS "The service addresses are accepted.")
    return()
endif()

if(SOURCE_DIR)
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}" -G "${GENERATOR}"
                            -DBUILD_TESTING=OFF "-D${VARIABLE}=${VALUE}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(build_files_written FALSE)
    if(EXISTS "${SCRATCH_DIR}/build.ninja" OR EXISTS "${SCRATCH_DIR}/Makefile")
        set(build_files_written TRUE)
    endif()
    file(REMOVE_RECURSE "${SCRATCH_DIR}")
else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -DCHECK_ONLY=ON "-DMODULE=${MODULE}" "-D${VARIABLE}=${VALUE}"
                            -P "${CMAKE_CURRENT_LIST_FILE}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(build_files_written FALSE)
endif()

# CMake wraps long messages: compare with the white space folded.
string(REGEX REPLACE "[ \t\r\n]+" " " folded "${output}")
if(EXPECT STREQUAL "")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${VARIABLE}=\"${VALUE}\" was refused:\n${output}")
    endif()
else()
    if(status EQUAL 0)
        message(FATAL_ERROR "${VARIABLE}=\"${VALUE}\" was accepted:\n${output}")
    endif()
    string(FIND "${folded}" "${EXPECT}" found)
    if(found LESS 0)
        message(FATAL_ERROR "The refusal of ${VARIABLE}=\"${VALUE}\" does not say\n  ${EXPECT}\nIt says:\n${output}")
    endif()
    if(build_files_written)
        message(FATAL_ERROR "Configuring with ${VARIABLE}=\"${VALUE}\" stopped but wrote build files")
    endif()
endif()
message(STATUS "${VARIABLE}=\"${VALUE}\": as expected")
