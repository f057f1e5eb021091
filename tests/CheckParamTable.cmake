# Fails when the page's parameter table differs from what the table tool
# writes from the plug-in's parameter list: run `make params` and commit.
execute_process(COMMAND "${TOOL}" OUTPUT_VARIABLE expected RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed: ${status}")
endif()
file(READ "${TABLE}" actual)
if(NOT actual STREQUAL expected)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/param-table.expected.js" "${expected}")
    message(FATAL_ERROR "${TABLE} is not what the parameter list gives "
                        "(expected: ${CMAKE_CURRENT_BINARY_DIR}/param-table.expected.js); run `make params`")
endif()
message(STATUS "param-table.js matches the parameter list")
