# Compiler cache, sanitizers, JUCE and the system codec libraries Debian's JUCE leaves unlinked.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

if(ZUZOV_SANITIZE OR ZUZOV_FUZZ)
    add_compile_definitions(RY_SANITIZED=1)
endif()

if(ZUZOV_SANITIZE)
    add_compile_options(-fsanitize=${ZUZOV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${ZUZOV_SANITIZE})
endif()

if(ZUZOV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZUZOV_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
# JACK's headers for the standalone apps' JACK devices. The framework loads libjack itself when the app starts (and
# offers no JACK device where it is missing), so nothing links it; the JACK test's own client does.
pkg_check_modules(ZUZOV_JACK REQUIRED IMPORTED_TARGET jack)
