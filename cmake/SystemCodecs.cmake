# Links the system's FLAC and Ogg Vorbis libraries.
#
# Debian's JUCE source strips the bundled codecs and compiles the audio-format
# module against the system headers without linking them, so every target
# that uses juce_audio_formats links them itself.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUENMIRE_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)

function(quenmire_link_system_codecs target)
    target_link_libraries(${target} PRIVATE PkgConfig::QUENMIRE_CODECS)
endfunction()
