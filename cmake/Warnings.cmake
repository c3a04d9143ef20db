# Our own sources build with -Wall -Wextra as errors, with either compiler. The flags go on each of our source files
# rather than on the targets: the plug-in's targets and the JUCE console and GUI apps also compile JUCE's module
# sources, which are compiled with -w instead: their warnings (a few hundred with JUCE's recommended flags) are the
# framework's, and would bury ours. The further warnings JUCE recommends (and gives our code too) stay warnings.
# Packagers on a newer compiler can turn the errors back into warnings with -DZUZOV_WERROR=OFF.

option(ZUZOV_WERROR "Treat -Wall and -Wextra warnings in our own sources as errors" ON)

set(RY_OWN_WARNINGS -Wall -Wextra)
if(ZUZOV_WERROR)
    # A warning of the two groups that JUCE's flags also name on their own counts under its own name, so those are
    # named here too.
    list(APPEND RY_OWN_WARNINGS -Werror=all -Werror=extra -Werror=unused-parameter -Werror=sign-compare
        -Werror=uninitialized -Werror=strict-aliasing -Werror=reorder)
endif()

# The framework's module sources, as its targets add them to the targets that link a module.
file(GLOB RY_FRAMEWORK_SOURCES "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*/*.cpp")
# And the mended copies of some of them that take their place (FrameworkMends.cmake): still the framework's code.
file(GLOB RY_MENDED_FRAMEWORK_SOURCES "${RY_MENDED_JUCE_DIR}/*/*.cpp")
list(APPEND RY_FRAMEWORK_SOURCES ${RY_MENDED_FRAMEWORK_SOURCES})

# Gives every C and C++ source of ours (under the source tree, not generated into a build folder) that a target in
# `dir` or below it compiles the warning flags above, and the framework's sources there -w. Call it once, after every
# target has been added.
function(ry_own_warnings dir)
    set_property(SOURCE ${RY_FRAMEWORK_SOURCES} DIRECTORY "${dir}" APPEND PROPERTY COMPILE_OPTIONS -w)

    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(targetDir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp)$")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${targetDir}" NORMALIZE OUTPUT_VARIABLE path)
            cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE ours)
            cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE generated)
            if(NOT ours OR generated)
                continue()
            endif()
            # A source shared by two targets of one folder carries one property: give it the flags once.
            get_property(given SOURCE "${path}" TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
            if(NOT "-Wextra" IN_LIST given)
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                    ${RY_OWN_WARNINGS})
            endif()
        endforeach()
    endforeach()

    get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        ry_own_warnings("${subdirectory}")
    endforeach()
endfunction()
