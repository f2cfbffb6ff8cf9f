# Writes OUT, the header that gives "--version" the revision the program is built from: git
# describe and the commit's date, or that the tree is no git checkout, and the day of the
# build (SOURCE_DATE_EPOCH when set). Runs at every build and rewrites OUT only when its text
# changes, so an unchanged revision recompiles nothing.
#   cmake -DSOURCE=... -DOUT=... -P buildinfo.cmake
string(TIMESTAMP built "%Y-%m-%d" UTC)
set(revision "")
find_package(Git QUIET)
if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} rev-parse --show-toplevel
        OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A source tree unpacked inside some other checkout is not that checkout's revision.
    if(status EQUAL 0)
        file(REAL_PATH "${top}" top)
        file(REAL_PATH "${SOURCE}" source)
    endif()
    if(status EQUAL 0 AND top STREQUAL source)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} describe --tags --always --dirty
            OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} log -1 --format=%cd --date=short
            OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(describe)
            set(revision "git ${describe} of ${committed}, built ${built}")
        endif()
    endif()
endif()
if(NOT revision)
    if(EXISTS ${SOURCE}/.git AND NOT GIT_EXECUTABLE)
        set(revision "from a git checkout without git installed, built ${built}")
    else()
        set(revision "outside a git checkout, built ${built}")
    endif()
endif()
# Tag names may hold quotes and backslashes.
string(REPLACE "\\" "\\\\" revision "${revision}")
string(REPLACE "\"" "\\\"" revision "${revision}")
set(text "#pragma once\n\n// Made by src/app/buildinfo.cmake at build time.\ninline constexpr const char *ZELK_BUILD_DESCRIPTION = \"${revision}\";\n")
if(EXISTS ${OUT})
    file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUT} "${text}")
endif()
