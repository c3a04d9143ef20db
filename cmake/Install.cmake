# Install rules: the plug-in bundles where Linux hosts look for them, the app and the tools in a bin folder.
#
# By default everything goes to the user's own folders (~/.vst3, ~/.lv2, ~/.local/bin), which hosts search without
# root. Each place is a cache variable; a relative value is taken inside CMAKE_INSTALL_PREFIX, so a system-wide
# install is for example:
#   cmake -B build -DZUZOV_VST3_INSTALL_DIR=lib/vst3 -DZUZOV_LV2_INSTALL_DIR=lib/lv2 -DZUZOV_BIN_INSTALL_DIR=bin
#   cmake --install build --prefix /usr/local
# With no HOME (some build services), the defaults are those prefix-relative ones.

include(GNUInstallDirs)

if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    set(zuzovVst3Default "$ENV{HOME}/.vst3")
    set(zuzovLv2Default "$ENV{HOME}/.lv2")
    set(zuzovBinDefault "$ENV{HOME}/.local/bin")
else()
    set(zuzovVst3Default "${CMAKE_INSTALL_LIBDIR}/vst3")
    set(zuzovLv2Default "${CMAKE_INSTALL_LIBDIR}/lv2")
    set(zuzovBinDefault "${CMAKE_INSTALL_BINDIR}")
endif()

set(ZUZOV_VST3_INSTALL_DIR "${zuzovVst3Default}" CACHE PATH "Folder that receives the VST3 bundle")
set(ZUZOV_LV2_INSTALL_DIR "${zuzovLv2Default}" CACHE PATH "Folder that receives the LV2 bundle")
set(ZUZOV_BIN_INSTALL_DIR "${zuzovBinDefault}" CACHE PATH "Folder that receives the standalone app and the tools")

# The factory .vstpreset files go where VST3 hosts look for a user's presets (system-wide: share/vst3/presets), in
# <vendor>/<plug-in>/ below it.
if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
    set(zuzovVst3PresetsDefault "$ENV{HOME}/.vst3/presets")
else()
    set(zuzovVst3PresetsDefault "${CMAKE_INSTALL_DATADIR}/vst3/presets")
endif()
set(ZUZOV_VST3_PRESETS_INSTALL_DIR "${zuzovVst3PresetsDefault}" CACHE PATH
    "Folder of VST3 presets that receives the factory presets' <vendor>/<plug-in> folder")

# The wrappers are left out of test-only builds, and installing a target that was never built would fail.
# Both editions install side by side: each has its own bundles, app and preset folder.
if(ZUZOV_PLUGIN_FORMATS)
    foreach(plugin ZuzovLite Zuzov)
        get_target_property(vst3Bundle ${plugin}_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
        get_target_property(lv2Bundle ${plugin}_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
        install(DIRECTORY "${vst3Bundle}" DESTINATION "${ZUZOV_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
        install(DIRECTORY "${lv2Bundle}" DESTINATION "${ZUZOV_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
        install(TARGETS ${plugin}_Standalone RUNTIME DESTINATION "${ZUZOV_BIN_INSTALL_DIR}")
    endforeach()
    foreach(presets "${ZUZOV_VST3_PRESETS}" "${ZUZOV_FULL_VST3_PRESETS}")
        install(DIRECTORY "${presets}" DESTINATION "${ZUZOV_VST3_PRESETS_INSTALL_DIR}/${zuzovPresetsVendor}")
    endforeach()

    # The apps find their web view helper beside themselves (the bundles carry their own copies inside); both
    # editions' helpers are the same program, so the one copy serves both apps.
    if(TARGET ZuzovLite_WebHelper_Standalone)
        install(TARGETS ZuzovLite_WebHelper_Standalone RUNTIME DESTINATION "${ZUZOV_BIN_INSTALL_DIR}")
    endif()
endif()

foreach(tool zuzov-render zuzov-demo-voice)
    if(TARGET ${tool})
        install(TARGETS ${tool} RUNTIME DESTINATION "${ZUZOV_BIN_INSTALL_DIR}")
    endif()
endforeach()
