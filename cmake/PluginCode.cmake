# Lets a target outside the plug-in (tests, benchmarks, the render tool) use
# the plug-in's shared code library, the way JUCE's own format wrappers do:
# link it, and see the module headers through its include directories.
function(quenmire_use_plugin_code target)
    target_link_libraries(${target} PRIVATE quenmire)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:quenmire,INCLUDE_DIRECTORIES>)
    quenmire_link_system_codecs(${target})
endfunction()
