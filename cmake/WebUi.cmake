# Embeds the page's files into the plug-in as binary data, flat by file name:
# everything under WebUI/, the framework's two page-side bridge scripts
# (copied from the JUCE tree, never committed) and the fonts from Debian's
# packages: the seven-segment display face for numbers (fonts-dseg, served as
# "digital-7.ttf"), the fourteen-segment face for the display's letters
# (fonts-dseg, "segment14.ttf") and a condensed sans serif for headings and
# small print (fonts-dejavu-extra, "condensed.ttf" and "condensed-bold.ttf").

option(QUENMIRE_WEBUI_DEV_FOLDER "Serve the page from the source tree's WebUI/ before the embedded copies (development builds only)" OFF)
set(QUENMIRE_DEV_ORIGIN "http://quenmire.local" CACHE STRING "Origin of a local development web server for the page")
set(QUENMIRE_DISPLAY_FONT "/usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf" CACHE FILEPATH
    "Seven-segment TrueType font embedded as fonts/digital-7.ttf")
set(QUENMIRE_TEXT_DISPLAY_FONT "/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf" CACHE FILEPATH
    "Fourteen-segment TrueType font embedded as fonts/segment14.ttf")
set(QUENMIRE_CONDENSED_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf" CACHE FILEPATH
    "Condensed sans serif embedded as fonts/condensed.ttf")
set(QUENMIRE_CONDENSED_BOLD_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf" CACHE FILEPATH
    "Bold condensed sans serif embedded as fonts/condensed-bold.ttf")

set(QUENMIRE_WEBUI_DIR "${PROJECT_SOURCE_DIR}/WebUI")
set(_juce_js_dir "${JUCE_DIR}/modules/juce_gui_extra/native/javascript")
set(_staging "${CMAKE_BINARY_DIR}/webui-embedded")

foreach(_font QUENMIRE_DISPLAY_FONT QUENMIRE_TEXT_DISPLAY_FONT QUENMIRE_CONDENSED_FONT QUENMIRE_CONDENSED_BOLD_FONT)
    if(NOT EXISTS "${${_font}}")
        message(FATAL_ERROR "Font not found at ${${_font}}: install fonts-dseg and fonts-dejavu-extra (scripts/bootstrap does).")
    endif()
endforeach()

# Files whose embedded name differs from their source name, or that come
# from outside the repository, are staged in the build folder.
configure_file("${QUENMIRE_DISPLAY_FONT}" "${_staging}/digital-7.ttf" COPYONLY)
configure_file("${QUENMIRE_TEXT_DISPLAY_FONT}" "${_staging}/segment14.ttf" COPYONLY)
configure_file("${QUENMIRE_CONDENSED_FONT}" "${_staging}/condensed.ttf" COPYONLY)
configure_file("${QUENMIRE_CONDENSED_BOLD_FONT}" "${_staging}/condensed-bold.ttf" COPYONLY)
configure_file("${_juce_js_dir}/index.js" "${_staging}/index.js" COPYONLY)
configure_file("${_juce_js_dir}/check_native_interop.js" "${_staging}/check_native_interop.js" COPYONLY)

file(GLOB_RECURSE _webui_files CONFIGURE_DEPENDS
    "${QUENMIRE_WEBUI_DIR}/*.html" "${QUENMIRE_WEBUI_DIR}/*.css" "${QUENMIRE_WEBUI_DIR}/*.js"
    "${QUENMIRE_WEBUI_DIR}/*.png" "${QUENMIRE_WEBUI_DIR}/*.jpg" "${QUENMIRE_WEBUI_DIR}/*.svg")
list(SORT _webui_files)

juce_add_binary_data(quenmire_webui
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        ${_webui_files}
        "${_staging}/digital-7.ttf"
        "${_staging}/segment14.ttf"
        "${_staging}/condensed.ttf"
        "${_staging}/condensed-bold.ttf"
        "${_staging}/index.js"
        "${_staging}/check_native_interop.js")
set_target_properties(quenmire_webui PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_link_libraries(quenmire PRIVATE quenmire_webui)
target_compile_definitions(quenmire PRIVATE QUENMIRE_DEV_ORIGIN="${QUENMIRE_DEV_ORIGIN}")
if(QUENMIRE_WEBUI_DEV_FOLDER)
    target_compile_definitions(quenmire PRIVATE QUENMIRE_WEBUI_ROOT="${QUENMIRE_WEBUI_DIR}")
endif()
