# Mends to Debian's JUCE 7.0.5 that our plug-ins need, each the smallest change that removes one fault. Nothing of the
# framework is kept in this repository: at configure time each mended header is made from the installed framework's
# own file with the one replacement below, into a folder that comes first on the plug-in's include path, so the
# framework's sources include the mended copy instead of Debian's. A framework whose file no longer holds the text
# stops the configure step: the mend is then to be looked at again, not dropped silently. (The copies are written with
# plain line ends where Debian's have CR LF; the compiler reads both alike.)
#
# juce_audio_processors/format_types/juce_VST3Common.h, ClientBufferMapperData::setUpInputChannels (the VST3
# wrapper's input remapping, run in every process call): it copied each bus's channel mapping, a std::vector inside,
# by value, so the wrapper made one heap allocation and one free on the audio thread in every block (8 bytes for a
# stereo bus). The mend takes the mapping by reference; nothing else reads or changes it there.
#
# juce_audio_plugin_client/LV2/juce_LV2_Client.cpp, LV2PluginInstance::run (the LV2 wrapper's audio callback): it
# copied every input port into the processor's buffer, connected or not, so a host that leaves a port unconnected
# (a null buffer) crashed in the copy. The full edition's key input ports are such ports: they are declared
# required, yet a host that plays the main buses only (JUCE's own LV2 hosting with a buffer of the main channels)
# connects nothing to them. The mend reads an unconnected input port as silence; the outputs were already skipped
# when unconnected. That file is not a header but the wrapper's body, included by a path relative to the framework's
# own juce_audio_plugin_client_LV2.cpp, which the include path cannot reach: that source is mended too, to include
# the mended body by its full path, and compiled in its place by both editions' LV2 wrappers.

set(RY_MENDED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-mended")

function(ry_mend_framework_file relative from to)
    set(source "${JUCE_MODULES_DIR}/${relative}")
    file(READ "${source}" text)
    string(FIND "${text}" "${from}" first)
    string(FIND "${text}" "${from}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${source} does not hold \"${from}\" exactly once: the framework changed, see "
                            "cmake/FrameworkMends.cmake")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    # Rewritten only when it changes, so a configure run does not rebuild the wrappers.
    set(target "${RY_MENDED_JUCE_DIR}/${relative}")
    set(written "")
    if(EXISTS "${target}")
        file(READ "${target}" written)
    endif()
    if(NOT written STREQUAL text)
        file(WRITE "${target}" "${text}")
    endif()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

ry_mend_framework_file(juce_audio_processors/format_types/juce_VST3Common.h
    "const auto mapping = map[busIndex];"
    "const auto& mapping = map[busIndex];")

ry_mend_framework_file(juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
    "            audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());"
    "            if (const auto* input = ports.getBufferForAudioInput (i))
                audio.copyFrom (i, 0, input, audio.getNumSamples());
            else
                audio.clear (i, 0, audio.getNumSamples());")

ry_mend_framework_file(juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp
    "#include \"LV2/juce_LV2_Client.cpp\""
    "#include \"${RY_MENDED_JUCE_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp\"")

# The framework's LV2 wrapper source reaches every LV2 wrapper target through one interface library of the
# framework's; in its list the mended source takes the place of the framework's own.
get_target_property(ry_lv2_wrapper_sources juce::juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
set(ry_lv2_wrapper_source "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
list(FIND ry_lv2_wrapper_sources "${ry_lv2_wrapper_source}" ry_lv2_wrapper_index)
if(ry_lv2_wrapper_index EQUAL -1)
    message(FATAL_ERROR "the framework's LV2 wrapper target does not list ${ry_lv2_wrapper_source}: see "
                        "cmake/FrameworkMends.cmake")
endif()
list(REMOVE_AT ry_lv2_wrapper_sources ${ry_lv2_wrapper_index})
list(INSERT ry_lv2_wrapper_sources ${ry_lv2_wrapper_index}
     "${RY_MENDED_JUCE_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set_target_properties(juce_audio_plugin_client_LV2 PROPERTIES INTERFACE_SOURCES "${ry_lv2_wrapper_sources}")

# The plug-in's shared code and every wrapper around it compile with the mended headers first on their include path,
# so that the whole binary holds one version of each mended function.
function(ry_use_framework_mends plugin)
    target_include_directories(${plugin} BEFORE PUBLIC "${RY_MENDED_JUCE_DIR}")
endfunction()
