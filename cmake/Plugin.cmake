# The two plug-ins, "Velloran Zuzov Lite" (ZuzovLite) and "Velloran Zuzov" (Zuzov): each has VST3, LV2 and standalone
# wrappers around a JUCE shared-code library. The Lite's holds the JUCE modules, built once for both; the full
# edition's compiles only the framework's small plug-in utilities and links the Lite's modules, since nothing in
# them depends on which plug-in they serve (they are the same modules with the same settings). Our own code is in the
# libraries of Libraries.cmake, compiled once for both; what makes a program one edition is the one object file of
# zuzov_lite or zuzov_full that its wrappers link. The renderer, the tests and the benchmarks link those libraries,
# and through them the same compiled JUCE.

# Debian's JUCE ignores LV2URI in juce_add_plugin; the compile definition below gives hosts a URI that does not depend
# on where the bundle lies.
set(ZUZOV_LV2_URI "https://ryvane.audio/lv2/velloran-zuzov-lite" CACHE STRING "The Lite's stable LV2 URI")
set(ZUZOV_FULL_LV2_URI "https://ryvane.audio/lv2/velloran-zuzov" CACHE STRING "The full edition's stable LV2 URI")

# What both editions' shared code and wrappers are compiled with, beside their own names and codes.
set(ZUZOV_JUCE_SETTINGS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0)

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

target_compile_definitions(ZuzovLite
    PUBLIC
        JucePlugin_LV2URI="${ZUZOV_LV2_URI}"
        ${ZUZOV_JUCE_SETTINGS})

# JUCE's recommended warnings are left off this target: it compiles only the framework's sources, whose warnings are
# the framework's business (see ry_quiet_framework in Warnings.cmake). Our libraries take them through ry_juce.
target_link_libraries(ZuzovLite
    PRIVATE
        juce::juce_audio_utils
        juce::juce_gui_extra
    PUBLIC
        PkgConfig::ZUZOV_CODECS
        juce::juce_recommended_config_flags)

ry_use_framework_mends(ZuzovLite)

include(Libraries)

# The full edition. Its own plug-in code, VST3 class id (made from the codes), LV2 URI, bundles and app name; the
# standalone app's settings file is named after the app.
juce_add_plugin(Zuzov
    PRODUCT_NAME "Velloran Zuzov"
    VERSION 0.2.0
    COMPANY_NAME "Ryvane"
    COMPANY_WEBSITE "https://ryvane.audio"
    BUNDLE_ID "audio.ryvane.zuzov"
    PLUGIN_MANUFACTURER_CODE Ryvn
    PLUGIN_CODE Zzvf
    FORMATS VST3 LV2 Standalone
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Dynamics
    LV2URI "${ZUZOV_FULL_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_compile_definitions(Zuzov
    PUBLIC
        JucePlugin_LV2URI="${ZUZOV_FULL_LV2_URI}"
        ${ZUZOV_JUCE_SETTINGS})
# The framework's headers and module list through ry_juce (not the modules' sources: those are the Lite's, linked).
target_link_libraries(Zuzov PRIVATE ry_juce)
ry_use_framework_mends(Zuzov)

# The wrappers around each shared code are that edition.
foreach(format VST3 LV2 Standalone)
    target_link_libraries(ZuzovLite_${format} PRIVATE zuzov_lite)
    target_link_libraries(Zuzov_${format} PRIVATE zuzov_full)
endforeach()

# Builds that only test the code (sanitizers, fuzzing) leave the wrappers out of "all"; they can still be asked for.
if(NOT ZUZOV_PLUGIN_FORMATS)
    foreach(plugin ZuzovLite Zuzov)
        foreach(format VST3 LV2 Standalone All)
            if(TARGET ${plugin}_${format})
                set_target_properties(${plugin}_${format} PROPERTIES EXCLUDE_FROM_ALL TRUE)
            endif()
        endforeach()
    endforeach()
endif()
