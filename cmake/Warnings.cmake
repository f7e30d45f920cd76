# Project-wide warning set, applied to our own targets only (the test host
# compiles JUCE's module sources inside itself, so keep this free of -Werror).
function(qrv_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-dangling-pointer)
endfunction()
