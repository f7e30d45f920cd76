# Runs the host and compares what it prints with an expected text file.
# Arguments: -DHOST=... -DEXPECTED=... -DARGS="command|arg|..." ('|' separates
# the host's arguments).
# Lines of the expected file that start with '#' are comments.
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(
    COMMAND ${HOST} ${ARGS}
    OUTPUT_VARIABLE actual
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)

# A framework assertion, the host's or the plug-in's, fails the comparison.
if("${actual}${errors}" MATCHES "JUCE Assertion failure[^\n]*")
    message(FATAL_ERROR "framework assertion: ${CMAKE_MATCH_0}\n${errors}\n${actual}")
endif()

if(NOT result EQUAL 0)
    message(FATAL_ERROR "host exited with ${result}\n${errors}\n${actual}")
endif()

file(STRINGS ${EXPECTED} expected_lines)
list(FILTER expected_lines EXCLUDE REGEX "^#")
string(REPLACE "\n" ";" actual_lines "${actual}")
list(FILTER actual_lines EXCLUDE REGEX "^$")

list(LENGTH expected_lines n_expected)
list(LENGTH actual_lines n_actual)
set(report "")
set(failed FALSE)
math(EXPR last "${n_expected} - 1")
foreach(i RANGE ${last})
    list(GET expected_lines ${i} want)
    if(i LESS n_actual)
        list(GET actual_lines ${i} got)
    else()
        set(got "<missing>")
    endif()
    if(NOT want STREQUAL got)
        set(failed TRUE)
        string(APPEND report "line ${i}:\n  expected: ${want}\n  actual:   ${got}\n")
    endif()
endforeach()
if(NOT n_actual EQUAL n_expected)
    set(failed TRUE)
    string(APPEND report "expected ${n_expected} lines, got ${n_actual}\n")
endif()

if(failed)
    message(FATAL_ERROR "host output differs from ${EXPECTED}\n${report}\nfull output:\n${actual}")
endif()
