# The web view's helper executable (WebKitGTK in a GtkPlug, no JUCE). The component looks for it beside the binary
# it was loaded from, so each artefact gets its own copy, built straight into the artefact's folder: beside the
# standalone app, and next to the .so inside the VST3 and LV2 bundles.

pkg_check_modules(RY_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 x11)

set(RY_WEBVIEW_HELPER_NAME "ry-webview-helper")

set(RY_WEBVIEW_HELPER_SOURCES Channel.cpp DpiScale.cpp Gpu.cpp Main.cpp Options.cpp Page.cpp Visibility.cpp)
list(TRANSFORM RY_WEBVIEW_HELPER_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/ry/webview/helper/")
add_library(ry_webview_helper_objects OBJECT ${RY_WEBVIEW_HELPER_SOURCES})
target_link_libraries(ry_webview_helper_objects PUBLIC PkgConfig::RY_WEBKIT)
target_compile_options(ry_webview_helper_objects PRIVATE -Wall -Wextra)

# Builds a copy of the helper named RY_WEBVIEW_HELPER_NAME into the folder `dir`, as target `target`; `owner`, when
# given, is the target whose binary the helper sits beside, so building it builds the helper too.
function(ry_add_webview_helper target dir owner)
    add_executable(${target} $<TARGET_OBJECTS:ry_webview_helper_objects>)
    target_link_libraries(${target} PRIVATE PkgConfig::RY_WEBKIT)
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "${RY_WEBVIEW_HELPER_NAME}"
        RUNTIME_OUTPUT_DIRECTORY "${dir}")
    if(owner)
        add_dependencies(${owner} ${target})
    endif()
endfunction()

foreach(plugin ZuzovLite Zuzov)
    foreach(format IN ITEMS Standalone VST3 LV2)
        if(TARGET ${plugin}_${format})
            get_target_property(artefactDir ${plugin}_${format} LIBRARY_OUTPUT_DIRECTORY)
            if(format STREQUAL "Standalone")
                get_target_property(artefactDir ${plugin}_${format} RUNTIME_OUTPUT_DIRECTORY)
            endif()
            ry_add_webview_helper(${plugin}_WebHelper_${format} "${artefactDir}" ${plugin}_${format})
        endif()
    endforeach()
endforeach()
