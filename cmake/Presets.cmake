# Factory presets in each format's own files, made after each build of a bundle by the built plug-in itself
# (tools/presets: it hosts the bundle as a host does, sets each preset's values from zuzov/presets.json and saves the
# state), each edition's own set for its own bundles, and the LV2 bundle's description mended so that the format's own validator passes it. Adding programs to
# the plug-in instead would change the parameter set hosts have saved in projects.

if(NOT ZUZOV_PLUGIN_FORMATS)
    return()
endif()

pkg_check_modules(ZUZOV_LILV REQUIRED IMPORTED_TARGET lilv-0)

# The maker hosts VST3 through JUCE and LV2 through the system's lilv. Its LV2 host is built apart, without the
# framework's include paths, which carry the framework's own copies of the LV2 and lilv headers.
add_library(zuzov_lv2_host STATIC "${CMAKE_SOURCE_DIR}/tools/presets/Lv2Host.cpp")
target_link_libraries(zuzov_lv2_host PUBLIC PkgConfig::ZUZOV_LILV)

juce_add_console_app(zuzov_preset_maker PRODUCT_NAME "zuzov-preset-maker")
target_sources(zuzov_preset_maker PRIVATE
    "${CMAKE_SOURCE_DIR}/tools/presets/Lv2Presets.cpp"
    "${CMAKE_SOURCE_DIR}/tools/presets/Main.cpp"
    "${CMAKE_SOURCE_DIR}/tools/presets/PresetState.cpp"
    "${CMAKE_SOURCE_DIR}/tools/presets/Vst3Presets.cpp"
    "${CMAKE_SOURCE_DIR}/tools/presets/VstPresetFile.cpp")
target_include_directories(zuzov_preset_maker PRIVATE "${CMAKE_SOURCE_DIR}" "${ZUZOV_GENERATED_DIR}")
target_compile_definitions(zuzov_preset_maker PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    ZUZOV_LV2_URI="${ZUZOV_LV2_URI}"
    ZUZOV_FULL_LV2_URI="${ZUZOV_FULL_LV2_URI}")
target_link_libraries(zuzov_preset_maker PRIVATE
    juce::juce_audio_processors
    zuzov_lv2_host
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# Where hosts look for a plug-in's .vstpreset files, below a VST3 preset folder: <vendor>/<plug-in>/. Each edition
# has its own folder there, under its own product name.
set(ZUZOV_VST3_PRESETS_DIR "${CMAKE_BINARY_DIR}/vst3-presets")

# zuzov_add_presets(PLUGIN OUT_VARIABLE [MAKER_OPTION...]): after each build of PLUGIN's LV2 bundle, mend its
# description and put the edition's presets in it; after each build of its VST3 bundle, make its .vstpreset files in
# their folder, whose path goes into OUT_VARIABLE. MAKER_OPTION is the maker's edition switch (none: the Lite).
function(zuzov_add_presets plugin outVariable)
    get_target_property(vst3Bundle ${plugin}_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    get_target_property(lv2Bundle ${plugin}_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
    get_target_property(vendor ${plugin} JUCE_COMPANY_NAME)
    get_target_property(product ${plugin} JUCE_PRODUCT_NAME)
    set(presets "${ZUZOV_VST3_PRESETS_DIR}/${vendor}/${product}")

    # After the framework's helper has written the LV2 bundle's description (its own post-build step, added
    # earlier): mend what the validator refuses, then add the presets. The bundle relinks, and so comes out whole
    # again, whenever the maker or the mending changes (a new presets table rebuilds the maker).
    add_dependencies(${plugin}_LV2 zuzov_preset_maker)
    add_dependencies(${plugin}_VST3 zuzov_preset_maker)
    add_custom_command(TARGET ${plugin}_LV2 POST_BUILD
        COMMAND "${NODE_PROGRAM}" "${CMAKE_SOURCE_DIR}/tools/lv2-bundle.mjs" "${lv2Bundle}"
        COMMAND zuzov_preset_maker ${ARGN} lv2 "${lv2Bundle}"
        VERBATIM)
    add_custom_command(TARGET ${plugin}_VST3 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${presets}"
        COMMAND zuzov_preset_maker ${ARGN} vst3 "${vst3Bundle}" "${presets}"
        VERBATIM)
    set_property(TARGET ${plugin}_LV2 APPEND PROPERTY LINK_DEPENDS
        "$<TARGET_FILE:zuzov_preset_maker>" "${CMAKE_SOURCE_DIR}/tools/lv2-bundle.mjs")
    set_property(TARGET ${plugin}_VST3 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:zuzov_preset_maker>")
    set(${outVariable} "${presets}" PARENT_SCOPE)
endfunction()

zuzov_add_presets(ZuzovLite ZUZOV_VST3_PRESETS)
zuzov_add_presets(Zuzov ZUZOV_FULL_VST3_PRESETS --full)
get_target_property(zuzovPresetsVendor ZuzovLite JUCE_COMPANY_NAME)
