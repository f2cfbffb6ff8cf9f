# Runs the ANTLR 2 tool on GRAMMAR and copies the generated sources to OUT, failing on the
# warnings that the tool itself lets pass with success: an ambiguous grammar or a token
# that no lexer rule produces still generates code, which then misparses quietly.
#   cmake -DJAVA=... -DJAR=... -DGRAMMAR=... -DOUT=... -DPREFIX=... -P antlr.cmake
set(work ${OUT}/antlr-work)
macro(fail text)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "${text}")
endmacro()
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(
    COMMAND ${JAVA} -cp ${JAR} antlr.Tool -o ${work} ${GRAMMAR}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
string(REGEX REPLACE "ANTLR Parser Generator[^\n]*\n?" "" output "${output}")
string(STRIP "${output}" output)
if(NOT status EQUAL 0)
    fail("antlr failed on ${GRAMMAR}:\n${output}")
endif()
string(TOLOWER "${output}" lowered)
if(lowered MATCHES "nondeterminism|undefined|not defined")
    fail("antlr warnings in ${GRAMMAR}:\n${output}")
endif()
if(output)
    message(WARNING "antlr output for ${GRAMMAR}:\n${output}")
endif()

# Every token type of the vocabulary must be produced by the lexer (a rule of its own or a
# $setType) unless it is a literal.
file(STRINGS ${work}/${PREFIX}TokenTypes.txt vocabulary REGEX "^[A-Za-z_][A-Za-z0-9_]*=[0-9]+$")
file(READ ${work}/${PREFIX}Lexer.cpp lexer)
foreach(entry IN LISTS vocabulary)
    string(REGEX REPLACE "=.*" "" token "${entry}")
    string(FIND "${lexer}" "::m${token}(" rule)
    string(FIND "${lexer}" "_ttype = ${token};" set)
    if(rule EQUAL -1 AND set EQUAL -1)
        fail("antlr: token ${token} of ${GRAMMAR} is undefined: no lexer rule produces it")
    endif()
endforeach()

foreach(name ${PREFIX}Lexer.cpp ${PREFIX}Lexer.hpp ${PREFIX}Parser.cpp ${PREFIX}Parser.hpp ${PREFIX}TokenTypes.hpp)
    file(COPY_FILE ${work}/${name} ${OUT}/${name})
endforeach()
file(REMOVE_RECURSE ${work})
