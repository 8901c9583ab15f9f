# Install rules (the layout is in install_layout.cmake) and the packages CPack
# makes of them: a .tar.gz on Linux, a .zip on Windows, named
# <project>-<version>-<platform>. scripts/package.sh builds both.

install(TARGETS halvern_block_zeta LIBRARY DESTINATION ${HALVERN_INSTALL_MODULEDIR})

if(TARGET blockhost)
    install(TARGETS blockhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(WIN32)
        # The loader finds these beside blockhost.exe, for the module too:
        # the stand-in libmx.dll and libmex.dll and the C++ runtime. Import
        # libraries are no part of an install.
        install(TARGETS sim_host sim_host_mex
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development EXCLUDE_FROM_ALL)
        get_property(runtime_dlls GLOBAL PROPERTY HALVERN_RUNTIME_DLLS)
        install(PROGRAMS ${runtime_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
        # The toolchain's runtime DLLs come with their debug information, five
        # times their code; a stripping install (CPack's) drops it, as it does
        # for our own targets.
        foreach(runtime_dll IN LISTS runtime_dlls)
            get_filename_component(name ${runtime_dll} NAME)
            install(CODE "if(CMAKE_INSTALL_DO_STRIP)
                execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\" COMMAND_ERROR_IS_FATAL ANY)
            endif()")
        endforeach()
    else()
        install(TARGETS sim_host LIBRARY DESTINATION ${HALVERN_INSTALL_MODULEDIR})
        # Relative to blockhost's own folder, as its module is found.
        set_target_properties(blockhost PROPERTIES INSTALL_RPATH "$ORIGIN/${HALVERN_MODULEDIR_FROM_BINDIR}")

        # blockhost's man page, made from its full help (help --all, every
        # command's options; at 80 columns, whatever the terminal) by help2man whenever
        # blockhost is built, so it says what the program says; and its bash
        # completion. (A cross-built blockhost.exe cannot run here, and a
        # Windows user reads --help.)
        find_program(HALVERN_HELP2MAN help2man)
        if(NOT HALVERN_HELP2MAN)
            message(FATAL_ERROR "help2man not found (Debian package help2man): blockhost's man page is made with it")
        endif()
        set(man_page ${PROJECT_BINARY_DIR}/blockhost.1)
        set(man_include ${PROJECT_SOURCE_DIR}/packaging/blockhost.h2m)
        add_custom_command(OUTPUT ${man_page}
            COMMAND ${CMAKE_COMMAND} -E env COLUMNS=80
                    ${HALVERN_HELP2MAN} --no-info --no-discard-stderr --section=1 "--help-option=help --all"
                    --version-string=${PROJECT_VERSION} "--source=${PROJECT_NAME} ${PROJECT_VERSION}"
                    "--name=${HALVERN_BLOCKHOST_DESCRIPTION}" --include=${man_include}
                    --output=${man_page} $<TARGET_FILE:blockhost>
            DEPENDS blockhost ${man_include}
            COMMENT "Making blockhost's man page from blockhost --help"
            VERBATIM)
        add_custom_target(blockhost_man_page ALL DEPENDS ${man_page})
        install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        install(FILES packaging/blockhost-completion.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME blockhost)
        install(FILES packaging/_blockhost DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)  # and zsh's
    endif()
endif()

# The package's own README (its paths are the package's, and it links only
# to files beside it), the licence and the change log.
install(FILES packaging/README-package.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/can_model.json DESTINATION ${HALVERN_INSTALL_EXAMPLESDIR})
# The shape of blockhost's --json documents, beside the example.
install(FILES sim_host/blockhost/blockhost-output.schema.json DESTINATION ${HALVERN_INSTALL_DATADIR})
if(WIN32)
    # A Windows user reads this first: where the module goes. CRLF, for
    # every Windows text viewer.
    string(REPLACE "win" "" HALVERN_WINDOWS_BITS ${HALVERN_WINDOWS_PLATFORM})
    configure_file(packaging/README-windows.txt.in ${PROJECT_BINARY_DIR}/README-windows.txt
        @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/README-windows.txt DESTINATION .)
endif()

if(WIN32)
    set(HALVERN_PACKAGE_PLATFORM ${HALVERN_WINDOWS_PLATFORM})
    set(CPACK_GENERATOR ZIP)
else()
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" HALVERN_PACKAGE_PLATFORM)
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${HALVERN_PACKAGE_PLATFORM})
# Unpacks into one folder of the package's own name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_VERBATIM_VARIABLES ON)
# Builds carry debug information (RelWithDebInfo); packages do not.
set(CPACK_STRIP_FILES ON)
include(CPack)
