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
    JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0
    # The standalone apps offer JACK beside ALSA: a studio's JACK (or PipeWire's JACK interface) holds the sound
    # card, and an app is patched into it like any other client.
    JUCE_JACK=1)

# One edition's plug-in: its shared code and VST3, LV2 and standalone wrappers, alike but for the names and codes that
# make it its own plug-in to hosts (the VST3 class id is made from the codes; the standalone app's settings file is
# named after the product).
function(zuzov_add_edition target product bundle_id plugin_code lv2_uri)
    juce_add_plugin(${target}
        PRODUCT_NAME "${product}"
        VERSION "${PROJECT_VERSION}"
        COMPANY_NAME "Ryvane"
        COMPANY_WEBSITE "https://ryvane.audio"
        BUNDLE_ID "${bundle_id}"
        PLUGIN_MANUFACTURER_CODE Ryvn
        PLUGIN_CODE ${plugin_code}
        FORMATS VST3 LV2 Standalone
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST3_CATEGORIES Fx Dynamics
        LV2URI "${lv2_uri}"
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_compile_definitions(${target}
        PUBLIC
            JucePlugin_LV2URI="${lv2_uri}"
            ${ZUZOV_JUCE_SETTINGS})
    ry_use_framework_mends(${target})
endfunction()

zuzov_add_edition(ZuzovLite "Velloran Zuzov Lite" audio.ryvane.zuzovlite Zzvl "${ZUZOV_LV2_URI}")

# JUCE's modules name the app after the plug-in whose shared code compiles them, and these are the Lite's: the JACK
# client of the standalone app (the one module code path that takes the name from the build) is named after the app
# that runs instead, so the full edition's app shows as "Velloran Zuzov" in a JACK patchbay.
target_compile_definitions(ZuzovLite PRIVATE
    "JUCE_JACK_CLIENT_NAME=(juce::JUCEApplicationBase::getInstance() != nullptr ? juce::JUCEApplicationBase::getInstance()->getApplicationName().toRawUTF8() : JucePlugin_Name)")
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

# The full edition: its own plug-in code, LV2 URI, bundles and app name.
zuzov_add_edition(Zuzov "Velloran Zuzov" audio.ryvane.zuzov Zzvf "${ZUZOV_FULL_LV2_URI}")
# The framework's headers and module list through ry_juce (not the modules' sources: those are the Lite's, linked).
target_link_libraries(Zuzov PRIVATE ry_juce)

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
