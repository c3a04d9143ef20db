# Our code as libraries, each with its own source list and the libraries it may use.
#
#   ry_engine    the engine interface, the host's transport record and the parameter description records
#                (ry/shell: Engine, HostInfo, ParamSpec), which an effect and its settings table need
#   ry_fx        the effect frame                                   uses ry_engine
#   ry_webview   the web view layer                                 uses JUCE only
#   ry_shell     the shell: processor, editor, state stream, Lite   uses ry_engine, ry_webview
#   zuzov_dsp    the de-esser's signal processing                   uses ry_fx
#   zuzov_plugin the plug-ins: catalogue, Lite subset, editions     uses ry_shell, zuzov_dsp, the pages
#   zuzov_lite, zuzov_full  which edition a program is              use zuzov_plugin
#
# A library sees only the headers of the libraries it uses: its headers are linked into a folder of its own in the
# build tree (build/include/<library>/ry/fx/Processor.h, ...), and that folder, not the source tree, is what it and
# its users get on their include path. So an #include that runs the wrong way (the DSP reaching for the web view)
# fails to compile. The probes in tests/layering check that it does.
#
# Everything here compiles against JUCE through ry_juce: the headers and settings of the Lite's shared code
# (ZuzovLite), which also holds JUCE's compiled modules, built once for both editions.

set(RY_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include")

# JUCE as our code uses it: the shared code's include folders (as system folders, so that the framework's headers
# raise no warnings in our sources), its compiled modules (linked only), and the compile definitions JUCE gives the
# plug-in's wrappers (the shared code's own, less the ones naming a wrapper) but for those naming one edition: our
# code serves both editions, and a full edition's wrapper that took the Lite's name, code or bundle id from a library
# of ours would get two values for them.
set(RY_EDITION_DEFINITIONS
    "^JucePlugin_(Name|Desc|PluginCode|CFBundleIdentifier|AAXIdentifier|ARAFactoryID|ARADocumentArchiveID|AUExportPrefix|AUExportPrefixQuoted|LV2URI)=")
add_library(ry_juce INTERFACE)
target_include_directories(ry_juce SYSTEM INTERFACE $<TARGET_PROPERTY:ZuzovLite,INCLUDE_DIRECTORIES>)
target_compile_definitions(ry_juce INTERFACE
    $<FILTER:$<TARGET_PROPERTY:ZuzovLite,INTERFACE_COMPILE_DEFINITIONS>,EXCLUDE,${RY_EDITION_DEFINITIONS}>)
target_link_libraries(ry_juce INTERFACE
    $<LINK_ONLY:ZuzovLite>
    PkgConfig::ZUZOV_CODECS
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# ry_add_library(NAME [OBJECT] FOLDER folder SOURCES file... HEADERS file... [USES library...])
# A static (or object) library of the given files of `folder` (relative to the source root), whose users see its
# HEADERS as "folder/header" and the headers of the libraries it USES.
function(ry_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "OBJECT" "FOLDER" "SOURCES;HEADERS;USES")
    set(kind STATIC)
    if(arg_OBJECT)
        set(kind OBJECT)
    endif()
    set(root "${RY_INCLUDE_ROOT}/${name}")
    # A header taken off the list must stop being reachable: the folder is made afresh at every configure.
    file(REMOVE_RECURSE "${root}")
    foreach(header IN LISTS arg_HEADERS)
        cmake_path(GET header PARENT_PATH subfolder)
        file(MAKE_DIRECTORY "${root}/${arg_FOLDER}/${subfolder}")
        file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${arg_FOLDER}/${header}" "${root}/${arg_FOLDER}/${header}" SYMBOLIC)
    endforeach()

    list(TRANSFORM arg_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/${arg_FOLDER}/")
    list(TRANSFORM arg_HEADERS PREPEND "${CMAKE_SOURCE_DIR}/${arg_FOLDER}/" OUTPUT_VARIABLE headerPaths)
    add_library(${name} ${kind} ${arg_SOURCES} ${headerPaths})
    # Inside a plug-in's shared object our code stays private, as the shared code's own does: two plug-ins of ours
    # in one host must not bind to each other's copies.
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PUBLIC "${root}")
    target_link_libraries(${name} PUBLIC ry_juce ${arg_USES})
endfunction()

# The catalogue's table, made from zuzov/settings.json when CMake configures (editing the file re-runs that step);
# its folder also holds the factory presets' table, made below.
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
add_library(zuzov_settings INTERFACE)
target_include_directories(zuzov_settings INTERFACE "${ZUZOV_GENERATED_DIR}")
target_link_libraries(zuzov_settings INTERFACE ry_engine)

ry_add_library(ry_engine FOLDER ry/shell
    SOURCES Engine.cpp ParamSpec.cpp
    HEADERS Engine.h HostInfo.h ParamSpec.h)

ry_add_library(ry_fx FOLDER ry/fx
    SOURCES Processor.cpp
    HEADERS Cloned.h Processor.h
    USES ry_engine)

ry_add_library(ry_webview FOLDER ry/webview
    SOURCES EventJson.cpp FrameQueue.cpp HelperLink.cpp HelperProcess.cpp HostWindow.cpp WebView.cpp
    HEADERS EventJson.h FrameQueue.h HelperLink.h HelperProcess.h HostWindow.h Protocol.h WebView.h)

ry_add_library(ry_shell FOLDER ry/shell
    SOURCES EditorSizing.cpp FaceEvents.cpp LiteEngine.cpp PageResources.cpp ParamConversions.cpp ShellEditor.cpp
            ShellProcessing.cpp ShellProcessor.cpp ShellState.cpp StateStream.cpp
    HEADERS Config.h DisplayRate.h EditorSizing.h FaceEvents.h Lite.h LiteEngine.h PageResources.h
            ParamConversions.h PresetState.h ShellEditor.h ShellProcessor.h StateStream.h StreamClock.h
    USES ry_engine ry_webview)

ry_add_library(zuzov_dsp FOLDER zuzov/dsp
    SOURCES Engine.cpp Spectrum.cpp Transform.cpp
    HEADERS Biquad.h BiquadPair.h Design.h Engine.h Hold.h HoldPair.h Knee.h Pair.h PairExp.h Spectrum.h
            Transform.h
    USES ry_fx zuzov_settings)

# The plug-ins' own code: the catalogue, the Lite subset and both editions' descriptions.
ry_add_library(zuzov_plugin FOLDER zuzov
    SOURCES Catalogue.cpp Editions.cpp LiteSubset.cpp
    HEADERS Catalogue.h Editions.h LiteSubset.h
    USES ry_shell zuzov_dsp zuzov_settings RyWeb)

# Which edition a program is: the file that makes that edition's description describePlugin and defines the
# wrappers' createPluginFilter. Object libraries, so that every program linking one carries both functions wherever
# the shell's archive falls on the link line.
ry_add_library(zuzov_lite OBJECT FOLDER zuzov SOURCES LitePlugin.cpp USES zuzov_plugin)
ry_add_library(zuzov_full OBJECT FOLDER zuzov SOURCES FullPlugin.cpp USES zuzov_plugin)

# Links a program against the whole Lite plug-in: the processor with its engine, editor and pages, as the wrappers
# have it.
function(zuzov_link_shared_code target)
    target_link_libraries(${target} PRIVATE zuzov_lite)
endfunction()
