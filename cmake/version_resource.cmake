# The version resource of a Windows file: the file and product version a user
# sees in its properties, and what an installer or a script reads to tell one
# build from another. Made from packaging/version.rc.in and project(); it
# adds a resource section only, no export and no import.
#
#   halvern_add_version_resource(TARGET FILE_NAME DESCRIPTION FILE_TYPE)
#     FILE_NAME    the file's name as built (OriginalFilename)
#     DESCRIPTION  FileDescription
#     FILE_TYPE    VFT_DLL or VFT_APP
enable_language(RC)

function(halvern_add_version_resource target file_name description file_type)
    set(HALVERN_RC_INTERNAL_NAME ${target})
    set(HALVERN_RC_ORIGINAL_FILENAME ${file_name})
    set(HALVERN_RC_DESCRIPTION ${description})
    set(HALVERN_RC_FILE_TYPE ${file_type})
    set(rc_file ${PROJECT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${rc_file} @ONLY)
    target_sources(${target} PRIVATE ${rc_file})
endfunction()
