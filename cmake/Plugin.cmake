# The plug-in: one shared-code library (our code and the JUCE modules, built once) with VST3, LV2 and standalone
# wrappers around it. The renderer, the tests and the benchmarks link the same library.

# Debian's JUCE ignores LV2URI in juce_add_plugin; the compile definition below gives hosts a URI that does not depend
# on where the bundle lies.
set(ZUZOV_LV2_URI "https://ryvane.audio/lv2/velloran-zuzov-lite" CACHE STRING "The plug-in's stable LV2 URI")

juce_add_plugin(ZuzovLite
    PRODUCT_NAME "Velloran Zuzov Lite"
    VERSION 0.2.0
    COMPANY_NAME "Ryvane"
    COMPANY_WEBSITE "https://ryvane.audio"
    BUNDLE_ID "audio.ryvane.zuzovlite"
    PLUGIN_MANUFACTURER_CODE Ryvn
    PLUGIN_CODE Zzvl
    FORMATS VST3 LV2 Standalone
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Dynamics
    LV2URI "${ZUZOV_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB ZUZOV_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/ry/shell/*.cpp"
    "${CMAKE_SOURCE_DIR}/ry/fx/*.cpp"
    "${CMAKE_SOURCE_DIR}/ry/webview/*.cpp"
    "${CMAKE_SOURCE_DIR}/zuzov/*.cpp"
    "${CMAKE_SOURCE_DIR}/zuzov/dsp/*.cpp")
target_sources(ZuzovLite PRIVATE ${ZUZOV_SOURCES})
target_include_directories(ZuzovLite PUBLIC "${CMAKE_SOURCE_DIR}")

# The catalogue's table, made from zuzov/settings.json when CMake configures (editing the file re-runs that step).
set(ZUZOV_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/zuzov/settings.json" "${CMAKE_SOURCE_DIR}/tools/settings-table.mjs")
execute_process(
    COMMAND "${NODE_PROGRAM}" "${CMAKE_SOURCE_DIR}/tools/settings-table.mjs"
            "${ZUZOV_GENERATED_DIR}/zuzov/SettingsTable.h"
    RESULT_VARIABLE settingsResult)
if(NOT settingsResult EQUAL 0)
    message(FATAL_ERROR "Making the settings table from zuzov/settings.json failed")
endif()
# The factory presets' table, made the same way from zuzov/presets.json (checked against the settings' ranges).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/zuzov/presets.json" "${CMAKE_SOURCE_DIR}/tools/presets-table.mjs")
execute_process(
    COMMAND "${NODE_PROGRAM}" "${CMAKE_SOURCE_DIR}/tools/presets-table.mjs"
            "${ZUZOV_GENERATED_DIR}/zuzov/PresetsTable.h"
    RESULT_VARIABLE presetsResult)
if(NOT presetsResult EQUAL 0)
    message(FATAL_ERROR "Making the presets table from zuzov/presets.json failed")
endif()
target_include_directories(ZuzovLite PUBLIC "${ZUZOV_GENERATED_DIR}")

target_compile_definitions(ZuzovLite
    PUBLIC
        JucePlugin_LV2URI="${ZUZOV_LV2_URI}"
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0)

target_link_libraries(ZuzovLite
    PRIVATE
        RyWeb
        juce::juce_audio_utils
        juce::juce_gui_extra
    PUBLIC
        PkgConfig::ZUZOV_CODECS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Links a plain executable against the shared code, with the JUCE settings the plug-in was compiled with.
function(zuzov_link_shared_code target)
    target_link_libraries(${target} PRIVATE ZuzovLite)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:ZuzovLite,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:ZuzovLite,COMPILE_DEFINITIONS>)
endfunction()

# Builds that only test the code (sanitizers, fuzzing) leave the wrappers out of "all"; they can still be asked for.
if(NOT ZUZOV_PLUGIN_FORMATS)
    foreach(format VST3 LV2 Standalone All)
        if(TARGET ZuzovLite_${format})
            set_target_properties(ZuzovLite_${format} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        endif()
    endforeach()
endif()
