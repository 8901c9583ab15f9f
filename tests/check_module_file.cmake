# Checks the built module file as a host's loader sees it:
#   - mexFunction is its only defined dynamic symbol (weak ones count as not
#     defined by the module, undefined ones are the host's);
#   - the host functions it calls are undefined in it, left for the host
#     process to supply at load time;
#   - it needs nothing but the C and C++ runtime.
#
# Usage: cmake -DMODULE=<path of the built module> -P check_module_file.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED MODULE OR MODULE STREQUAL "")
    message(FATAL_ERROR "check_module_file: pass the module file as -DMODULE=<path>")
endif()
if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "check_module_file: no module file at ${MODULE}")
endif()

find_program(NM_TOOL nm)
if(NOT NM_TOOL)
    message(FATAL_ERROR "check_module_file: nm not found; install binutils")
endif()
find_program(READELF_TOOL readelf)
find_program(OBJDUMP_TOOL objdump)
if(NOT READELF_TOOL AND NOT OBJDUMP_TOOL)
    message(FATAL_ERROR "check_module_file: neither readelf nor objdump found; install binutils")
endif()

# Runs a tool and leaves its output, one entry per line, in out_var.
function(run_tool out_var)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE error_output)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command_line)
        message(FATAL_ERROR "check_module_file: '${command_line}' failed (${result}): ${error_output}")
    endif()
    string(REPLACE ";" "\\;" output "${output}")
    string(REGEX REPLACE "\r?\n" ";" lines "${output}")
    set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# Symbol names of nm output lines "[value] TYPE name[@version]" whose type
# letter matches type_regex.
function(symbols_of_type out_var lines type_regex)
    set(names "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)")
            # Saved first: the next MATCHES overwrites CMAKE_MATCH_<n>.
            set(type "${CMAKE_MATCH_1}")
            set(name "${CMAKE_MATCH_2}")
            if(type MATCHES "${type_regex}")
                list(APPEND names "${name}")
            endif()
        endif()
    endforeach()
    set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# --- Exports --------------------------------------------------------------
# Weak definitions (W, w, V, v) may be overridden by the process, so they do
# not count as the module's exports; every other defined type does.
run_tool(defined_lines ${NM_TOOL} -D --defined-only "${MODULE}")
symbols_of_type(defined "${defined_lines}" "^[^WwVvU]$")
if(NOT defined STREQUAL "mexFunction")
    list(JOIN defined ", " defined_text)
    message(FATAL_ERROR
        "check_module_file: ${MODULE} must define exactly one dynamic symbol, mexFunction; "
        "it defines: [${defined_text}]")
endif()

# --- Host functions stay undefined -------------------------------------------
# The host functions the module calls. If one were missing here, the module
# would have got it from somewhere other than the host process.
set(host_functions
    mxGetPr mxGetScalar mxGetM mxGetN
    mxIsComplex mxIsNumeric mxIsSparse mxGetIr mxGetJc mxCalloc mxCreateDoubleMatrix mexErrMsgTxt)
run_tool(undefined_lines ${NM_TOOL} -D --undefined-only "${MODULE}")
symbols_of_type(undefined "${undefined_lines}" "^[Uw]$")
set(not_undefined "")
foreach(function IN LISTS host_functions)
    if(NOT function IN_LIST undefined)
        list(APPEND not_undefined "${function}")
    endif()
endforeach()
if(not_undefined)
    list(JOIN not_undefined ", " missing_text)
    message(FATAL_ERROR
        "check_module_file: host functions must be undefined in ${MODULE}, to be supplied by "
        "the host process; not undefined: [${missing_text}]")
endif()

# --- Libraries needed ------------------------------------------------------
if(READELF_TOOL)
    run_tool(dynamic_lines ${READELF_TOOL} -d "${MODULE}")
    set(needed_regex "\\(NEEDED\\).*\\[([^]]+)\\]")
else()
    run_tool(dynamic_lines ${OBJDUMP_TOOL} -p "${MODULE}")
    set(needed_regex "^ *NEEDED +([^ ]+)")
endif()
set(needed "")
foreach(line IN LISTS dynamic_lines)
    if(line MATCHES "${needed_regex}")
        list(APPEND needed "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(runtime_regex "^(libc|libm|libstdc\\+\\+|libgcc_s)\\.so(\\.[0-9]+)*$")
set(foreign "")
foreach(library IN LISTS needed)
    if(NOT library MATCHES "${runtime_regex}")
        list(APPEND foreign "${library}")
    endif()
endforeach()
if(foreign)
    list(JOIN foreign ", " foreign_text)
    list(JOIN needed ", " needed_text)
    message(FATAL_ERROR
        "check_module_file: ${MODULE} may need only the C and C++ runtime (libc, libm, "
        "libstdc++, libgcc_s); it also needs: [${foreign_text}] (all NEEDED: [${needed_text}])")
endif()

list(JOIN needed ", " needed_text)
message(STATUS "check_module_file: ${MODULE} exports mexFunction only; needs [${needed_text}]")
