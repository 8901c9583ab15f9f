# CLI11 and nlohmann-json for the cross-built blockhost and its tests: both are
# header-only, so the build machine's Debian packages serve any target. Their
# include directory, /usr/include, must not be on the cross compiler's path:
# its C library headers would shadow the target's own. So each library's
# header folder is found there alone and linked into a folder of the build
# that holds nothing else, and that folder is the include directory.
#
# Defines the targets find_package defines on Linux: CLI11::CLI11 and
# nlohmann_json::nlohmann_json.
set(header_only_dir ${PROJECT_BINARY_DIR}/header_only_libraries)
file(MAKE_DIRECTORY ${header_only_dir})

foreach(library IN ITEMS "CLI11::CLI11;CLI;CLI.hpp" "nlohmann_json::nlohmann_json;nlohmann;json.hpp")
    list(GET library 0 target)
    list(GET library 1 folder)
    list(GET library 2 header)
    # The toolchain confines searches to the target's root; these headers are
    # the build machine's.
    find_path(HALVERN_${folder}_INCLUDE_DIR ${folder}/${header} PATHS /usr/include
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(CREATE_LINK ${HALVERN_${folder}_INCLUDE_DIR}/${folder} ${header_only_dir}/${folder} SYMBOLIC)
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only_dir})
endforeach()
