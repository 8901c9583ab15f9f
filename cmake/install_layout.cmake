# Where an install puts each file, relative to its prefix (GNUInstallDirs):
#
#   bin/blockhost                                  the project's host program
#   lib/halvern_block_zeta/halvern_block_zeta.mex  the module (.mexw32 or .mexw64 on
#                                                  Windows); on Linux blockhost's
#                                                  libsim_host.so too
#   share/halvern_block_zeta/examples/             the example model
#   share/halvern_block_zeta/blockhost-output.schema.json
#                                                  the shape of blockhost's --json documents
#   share/doc/halvern_block_zeta/                  the package's README.md, LICENSE,
#                                                  CHANGELOG.md
#   share/man/man1/blockhost.1                     blockhost's man page (Linux)
#   share/bash-completion/completions/blockhost    its bash completion (Linux)
#   share/zsh/site-functions/_blockhost            its zsh completion (Linux)
#
# On Windows bin/ also holds the DLLs blockhost.exe runs with: its host
# library as the stand-in libmx.dll and libmex.dll, and the C++ runtime. The
# module's folder holds the module alone, so that it can go on a real host's
# path. Needed before the targets: blockhost is built knowing the layout.
include(GNUInstallDirs)

# The module's file name tells a host the system it was built for: .mexw32
# for 32-bit x86 Windows (the primary target), .mexw64 for 64-bit x86
# Windows, .mex on Linux. HALVERN_WINDOWS_PLATFORM names the Windows build in
# its package and its test names.
set(HALVERN_MODULE_SUFFIX .mex)
if(WIN32)
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(HALVERN_WINDOWS_PLATFORM win32)
        set(HALVERN_MODULE_SUFFIX .mexw32)
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT processor MATCHES "^(arm|aarch)")
        set(HALVERN_WINDOWS_PLATFORM win64)
        set(HALVERN_MODULE_SUFFIX .mexw64)
    else()
        message(FATAL_ERROR "The module is built for 32-bit x86 Windows (.mexw32) or 64-bit x86 Windows (.mexw64): "
                            "use an x86 (i686) or x64 (x86_64) toolchain")
    endif()
endif()
set(HALVERN_MODULE_FILE_NAME ${PROJECT_NAME}${HALVERN_MODULE_SUFFIX})
set(HALVERN_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/${PROJECT_NAME})
set(HALVERN_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
set(HALVERN_INSTALL_EXAMPLESDIR ${HALVERN_INSTALL_DATADIR}/examples)

# blockhost looks for the installed module relative to its own folder, so an
# installed tree works wherever it is moved or unpacked.
file(RELATIVE_PATH HALVERN_MODULEDIR_FROM_BINDIR
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/${PROJECT_NAME})
if(HALVERN_MODULEDIR_FROM_BINDIR STREQUAL "")
    set(HALVERN_MODULEDIR_FROM_BINDIR .)
endif()
