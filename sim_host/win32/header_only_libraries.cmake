# nlohmann-json for the cross-built blockhost and its tests: it is
# header-only, so the build machine's Debian package serves any target. Its
# include directory, /usr/include, must not be on the cross compiler's path:
# its C library headers would shadow the target's own. So the library's
# header folder is found there alone and linked into a folder of the build
# that holds nothing else, and that folder is the include directory.
#
# Defines the target find_package defines on Linux:
# nlohmann_json::nlohmann_json.
set(header_only_dir ${PROJECT_BINARY_DIR}/header_only_libraries)
file(MAKE_DIRECTORY ${header_only_dir})

# The toolchain confines searches to the target's root; these headers are the
# build machine's.
find_path(HALVERN_nlohmann_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(CREATE_LINK ${HALVERN_nlohmann_INCLUDE_DIR}/nlohmann ${header_only_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only_dir})
