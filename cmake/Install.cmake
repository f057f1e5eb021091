# Install and uninstall rules for the three formats and quenmire-render.
#
#   cmake --install <build>                 user install: ~/.vst3, ~/.lv2, ~/.local/bin
#   cmake --install <build> --prefix P      system-wide: P/lib/vst3, P/lib/lv2, P/bin
#   cmake --build <build> --target uninstall   removes what the last install put down
#
# The user layout is chosen when the install prefix is the installing user's
# home folder, which is the default that this file sets; any other prefix
# gets the system layout. DESTDIR is honoured for packaging.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH
        "Install prefix: your home folder installs into ~/.vst3, ~/.lv2 and ~/.local/bin" FORCE)
endif()

# The artefact paths carry generator expressions (the configuration), so
# they are written into the install script as such and resolved by CMake.
install(CODE "set(QUENMIRE_VST3_ARTEFACT \"$<$<TARGET_EXISTS:quenmire_VST3>:$<GENEX_EVAL:$<TARGET_PROPERTY:quenmire_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>>\")
set(QUENMIRE_LV2_ARTEFACT \"$<$<TARGET_EXISTS:quenmire_LV2>:$<GENEX_EVAL:$<TARGET_PROPERTY:quenmire_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>>\")
set(QUENMIRE_STANDALONE_ARTEFACT \"$<$<TARGET_EXISTS:quenmire_Standalone>:$<TARGET_FILE:quenmire_Standalone>>\")
set(QUENMIRE_RENDER_ARTEFACT \"$<$<TARGET_EXISTS:quenmire_render>:$<TARGET_FILE:quenmire_render>>\")
set(QUENMIRE_DEV_FOLDER_BUILD \"${QUENMIRE_WEBUI_DEV_FOLDER}\")")

install(CODE [[
if("${CMAKE_INSTALL_PREFIX}" STREQUAL "$ENV{HOME}")
    set(_vst3_dir "${CMAKE_INSTALL_PREFIX}/.vst3")
    set(_lv2_dir "${CMAKE_INSTALL_PREFIX}/.lv2")
    set(_bin_dir "${CMAKE_INSTALL_PREFIX}/.local/bin")
else()
    set(_vst3_dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
    set(_lv2_dir "${CMAKE_INSTALL_PREFIX}/lib/lv2")
    set(_bin_dir "${CMAKE_INSTALL_PREFIX}/bin")
endif()

if(QUENMIRE_DEV_FOLDER_BUILD)
    message(WARNING "This build serves the editor's page from the source tree first "
                    "(QUENMIRE_WEBUI_DEV_FOLDER=ON); install a release build (make install) for users.")
endif()

foreach(_pair "QUENMIRE_VST3_ARTEFACT|${_vst3_dir}" "QUENMIRE_LV2_ARTEFACT|${_lv2_dir}")
    string(REPLACE "|" ";" _pair "${_pair}")
    list(GET _pair 0 _var)
    list(GET _pair 1 _dir)
    set(_bundle "${${_var}}")
    if(NOT _bundle)
        continue()
    endif()
    if(NOT IS_DIRECTORY "${_bundle}")
        message(FATAL_ERROR "Not built yet: ${_bundle}")
    endif()
    # A bundle left by an older version may hold files this one no longer has.
    get_filename_component(_name "${_bundle}" NAME)
    file(REMOVE_RECURSE "$ENV{DESTDIR}${_dir}/${_name}")
    file(INSTALL "${_bundle}" DESTINATION "${_dir}" USE_SOURCE_PERMISSIONS)
endforeach()

foreach(_program IN ITEMS "${QUENMIRE_STANDALONE_ARTEFACT}" "${QUENMIRE_RENDER_ARTEFACT}")
    if(NOT _program)
        continue()
    endif()
    if(NOT EXISTS "${_program}")
        message(FATAL_ERROR "Not built yet: ${_program}")
    endif()
    file(INSTALL "${_program}" DESTINATION "${_bin_dir}" USE_SOURCE_PERMISSIONS)
endforeach()
]])

# Uninstall removes the files that the last install listed, then the bundle
# folders they leave empty; the shared folders (~/.vst3, bin, ...) stay.
file(WRITE "${CMAKE_BINARY_DIR}/quenmire_uninstall.cmake" [[
set(_manifest "${CMAKE_CURRENT_LIST_DIR}/install_manifest.txt")
if(NOT EXISTS "${_manifest}")
    message(STATUS "Nothing to uninstall: no ${_manifest} (install from this build folder first)")
    return()
endif()
file(STRINGS "${_manifest}" _files)
set(_bundle_dirs)
foreach(_file IN LISTS _files)
    if(EXISTS "${_file}" OR IS_SYMLINK "${_file}")
        message(STATUS "Removing ${_file}")
        file(REMOVE "${_file}")
    endif()
    if(_file MATCHES "^(.*/QUENmire\\.(vst3|lv2))/")
        list(APPEND _bundle_dirs "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(REMOVE_DUPLICATES _bundle_dirs)
foreach(_dir IN LISTS _bundle_dirs)
    file(GLOB_RECURSE _left LIST_DIRECTORIES false "${_dir}/*")
    if(IS_DIRECTORY "${_dir}" AND NOT _left)
        message(STATUS "Removing ${_dir}")
        file(REMOVE_RECURSE "${_dir}")
    endif()
endforeach()
file(REMOVE "${_manifest}")
]])
if(NOT TARGET uninstall)
    add_custom_target(uninstall
        COMMAND "${CMAKE_COMMAND}" -P "${CMAKE_BINARY_DIR}/quenmire_uninstall.cmake"
        COMMENT "Removing the installed QUENmire files"
        VERBATIM)
endif()
