# Locates a JUCE 8 source tree and adds it to the build.
#
# JUCE_DIR (cache variable or environment variable) points at any JUCE 8
# checkout; by default the tree that scripts/bootstrap leaves in .cache/JUCE
# is used. The tree is always added with add_subdirectory: an installed JUCE
# package may hard-code its own module path.

if(NOT JUCE_DIR AND DEFINED ENV{JUCE_DIR})
    set(JUCE_DIR "$ENV{JUCE_DIR}")
endif()
set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "Path to a JUCE 8 source tree")
if(NOT JUCE_DIR)
    set(JUCE_DIR "${PROJECT_SOURCE_DIR}/.cache/JUCE" CACHE PATH "Path to a JUCE 8 source tree" FORCE)
endif()

if(NOT EXISTS "${JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at '${JUCE_DIR}'. Run scripts/bootstrap or set JUCE_DIR.")
endif()

add_subdirectory("${JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
