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

# The plug-in's shared code and every wrapper around it compile with the mended headers first on their include path,
# so that the whole binary holds one version of each mended function.
function(ry_use_framework_mends plugin)
    target_include_directories(${plugin} BEFORE PUBLIC "${RY_MENDED_JUCE_DIR}")
endfunction()
