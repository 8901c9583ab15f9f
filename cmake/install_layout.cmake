# Where an install puts each file, relative to its prefix (GNUInstallDirs):
#
#   bin/blockhost                                  the project's host program
#   lib/halvern_block_zeta/halvern_block_zeta.mex  the module (.mexw32 on Windows);
#                                                  on Linux blockhost's libsim_host.so too
#   share/halvern_block_zeta/examples/             the example model
#   share/doc/halvern_block_zeta/README.md
#
# On Windows bin/ also holds the DLLs blockhost.exe runs with: its host
# library as the stand-in libmx.dll and libmex.dll, and the C++ runtime. The
# module's folder holds the module alone, so that it can go on a real host's
# path. Needed before the targets: blockhost is built knowing the layout.
include(GNUInstallDirs)

set(HALVERN_MODULE_FILE_NAME ${PROJECT_NAME}.mex)
if(WIN32)
    set(HALVERN_MODULE_FILE_NAME ${PROJECT_NAME}.mexw32)
endif()
set(HALVERN_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/${PROJECT_NAME})
set(HALVERN_INSTALL_EXAMPLESDIR ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/examples)

# blockhost looks for the installed module relative to its own folder, so an
# installed tree works wherever it is moved or unpacked.
file(RELATIVE_PATH HALVERN_MODULEDIR_FROM_BINDIR
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/${PROJECT_NAME})
if(HALVERN_MODULEDIR_FROM_BINDIR STREQUAL "")
    set(HALVERN_MODULEDIR_FROM_BINDIR .)
endif()
