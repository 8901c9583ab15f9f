# Checks on the module's own code, after its targets exist.

# The module runs inside its host's process: a silent narrowing or sign change
# is a wrong number handed to the host, so the module's objects are built
# with the conversion and shadowing warnings as well, and with
# HALVERN_MODULE_WERROR (the coverage and fuzz builds set it) any warning
# fails the build.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(HALVERN_MODULE_WARNINGS -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow)
    if(HALVERN_MODULE_WERROR)
        list(APPEND HALVERN_MODULE_WARNINGS -Werror)
    endif()
    target_compile_options(block_zeta_objects PRIVATE ${HALVERN_MODULE_WARNINGS})
endif()
