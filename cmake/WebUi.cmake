# Embeds the page's files into the plug-in as binary data, flat by file name:
# everything under WebUI/, the framework's two page-side bridge scripts
# (copied from the JUCE tree, never committed) and the seven-segment display
# font from Debian's fonts-dseg package, served as "digital-7.ttf".

option(QUENMIRE_WEBUI_DEV_FOLDER "Serve the page from the source tree's WebUI/ before the embedded copies (development builds only)" OFF)
set(QUENMIRE_DEV_ORIGIN "http://quenmire.local" CACHE STRING "Origin of a local development web server for the page")
set(QUENMIRE_DISPLAY_FONT "/usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf" CACHE FILEPATH
    "Seven-segment TrueType font embedded as fonts/digital-7.ttf")

set(QUENMIRE_WEBUI_DIR "${PROJECT_SOURCE_DIR}/WebUI")
set(_juce_js_dir "${JUCE_DIR}/modules/juce_gui_extra/native/javascript")
set(_staging "${CMAKE_BINARY_DIR}/webui-embedded")

if(NOT EXISTS "${QUENMIRE_DISPLAY_FONT}")
    message(FATAL_ERROR "Display font not found at ${QUENMIRE_DISPLAY_FONT}: install fonts-dseg (scripts/bootstrap does).")
endif()

# Files whose embedded name differs from their source name, or that come
# from outside the repository, are staged in the build folder.
configure_file("${QUENMIRE_DISPLAY_FONT}" "${_staging}/digital-7.ttf" COPYONLY)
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
        "${_staging}/index.js"
        "${_staging}/check_native_interop.js")
set_target_properties(quenmire_webui PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_link_libraries(quenmire PRIVATE quenmire_webui)
target_compile_definitions(quenmire PRIVATE QUENMIRE_DEV_ORIGIN="${QUENMIRE_DEV_ORIGIN}")
if(QUENMIRE_WEBUI_DEV_FOLDER)
    target_compile_definitions(quenmire PRIVATE QUENMIRE_WEBUI_ROOT="${QUENMIRE_WEBUI_DIR}")
endif()
