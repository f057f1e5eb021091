# Our own code compiles without warnings. quenmire_strict_warnings(target)
# turns on -Wall -Wextra -Wshadow, as errors, for the target's own source
# files (those in this repository); the framework's module sources that a
# target compiles keep the framework's flags. The framework's headers are
# included as system headers, so their warnings never count against ours.

set(QUENMIRE_STRICT_WARNINGS -Wall -Wextra -Wshadow -Werror)

function(quenmire_strict_warnings target)
    target_include_directories(${target} SYSTEM PRIVATE "${JUCE_DIR}/modules")

    get_target_property(_sources ${target} SOURCES)
    get_target_property(_dir ${target} SOURCE_DIR)
    set(_own)
    foreach(_src IN LISTS _sources)
        if(_src MATCHES "\\$<" OR NOT _src MATCHES "\\.(c|cc|cpp|mm)$")
            continue()
        endif()
        get_filename_component(_abs "${_src}" ABSOLUTE BASE_DIR "${_dir}")
        string(FIND "${_abs}" "${PROJECT_SOURCE_DIR}/" _in_project)
        string(FIND "${_abs}" "${PROJECT_SOURCE_DIR}/.cache/" _in_cache)
        string(FIND "${_abs}" "${CMAKE_BINARY_DIR}/" _in_build)
        if(_in_project EQUAL 0 AND NOT _in_cache EQUAL 0 AND NOT _in_build EQUAL 0)
            list(APPEND _own "${_abs}")
        endif()
    endforeach()
    if(_own)
        set_source_files_properties(${_own} TARGET_DIRECTORY ${target}
                                    PROPERTIES COMPILE_OPTIONS "${QUENMIRE_STRICT_WARNINGS}")
    endif()
endfunction()
