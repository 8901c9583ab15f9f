# The project's host as the module's host libraries on Windows, 32-bit and
# 64-bit: the module imports from libmx.dll and libmex.dll, so the host
# library is built as libmx.dll (GNU ld exports all its functions, undecorated
# as C functions are), and libmex.dll forwards mexErrMsgTxt to it.
#
# The host side links the shared C++ runtime (libstdc++-6.dll and its
# companions, copied beside the programs), so that exceptions between the host
# library and the test programs unwind as in one program. The module alone
# links its runtime statically, as it must for the real host; that is why the
# stand-in mexErrMsgTxt leaves a call by a long jump there, not by an
# exception thrown through the module's frames.
set_target_properties(sim_host PROPERTIES OUTPUT_NAME mx PREFIX lib)

add_library(sim_host_mex SHARED win32/libmex_forwarder.cpp win32/libmex.def)
set_target_properties(sim_host_mex PROPERTIES OUTPUT_NAME mex PREFIX lib)
# The module finds libmex.dll wherever it finds libmx.dll.
add_dependencies(sim_host sim_host_mex)

# GCC's runtime unwinds by DWARF tables on 32-bit x86 and by the system's
# structured exception tables on x86-64, and its DLL is named for that.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(libgcc_dll libgcc_s_seh-1.dll)
else()
    set(libgcc_dll libgcc_s_dw2-1.dll)
endif()
set(runtime_dlls "")
foreach(runtime_dll libstdc++-6.dll ${libgcc_dll} libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_dll}
        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}")
        find_file(runtime_path_${runtime_dll} ${runtime_dll} PATHS ${CMAKE_FIND_ROOT_PATH} PATH_SUFFIXES lib bin
            NO_DEFAULT_PATH REQUIRED)
        set(runtime_path ${runtime_path_${runtime_dll}})
    endif()
    list(APPEND runtime_dlls ${runtime_path})
endforeach()
add_custom_command(TARGET sim_host POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime_dlls} $<TARGET_FILE_DIR:sim_host>
    VERBATIM)
# An installed blockhost.exe runs with the same DLLs beside it
# (cmake/packaging.cmake).
set_property(GLOBAL PROPERTY HALVERN_RUNTIME_DLLS ${runtime_dlls})
