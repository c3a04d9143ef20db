# The plug-in: VST3, LV2 and standalone wrappers around JUCE's shared-code library, which here holds the JUCE modules
# (built once, with the plug-in's settings), and our own code in the libraries of Libraries.cmake. The renderer, the
# tests and the benchmarks link those libraries, and through them the same compiled JUCE.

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

target_compile_definitions(ZuzovLite
    PUBLIC
        JucePlugin_LV2URI="${ZUZOV_LV2_URI}"
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0
        # The standalone app offers JACK beside ALSA: a studio's JACK (or PipeWire's JACK interface) holds the sound
        # card, and the app is patched into it like any other client.
        JUCE_JACK=1)
target_include_directories(ZuzovLite PRIVATE ${ZUZOV_JACK_INCLUDE_DIRS})

# JUCE's recommended warnings are left off this target: it compiles only the framework's sources, whose warnings are
# the framework's business (see ry_quiet_framework in Warnings.cmake). Our libraries take them through ry_juce.
target_link_libraries(ZuzovLite
    PRIVATE
        juce::juce_audio_utils
        juce::juce_gui_extra
    PUBLIC
        PkgConfig::ZUZOV_CODECS
        juce::juce_recommended_config_flags)

include(Libraries)

# The wrappers around the shared code are this plug-in.
foreach(format VST3 LV2 Standalone)
    target_link_libraries(ZuzovLite_${format} PRIVATE zuzov_plugin)
endforeach()

# Builds that only test the code (sanitizers, fuzzing) leave the wrappers out of "all"; they can still be asked for.
if(NOT ZUZOV_PLUGIN_FORMATS)
    foreach(format VST3 LV2 Standalone All)
        if(TARGET ZuzovLite_${format})
            set_target_properties(ZuzovLite_${format} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        endif()
    endforeach()
endif()
