# cmake -DSOURCE_DIR=... -DMODULES="platform;memtable;..." -P CheckLayers.cmake
# Dependencies point down only: a module under src/ may include headers of itself and of the
# modules before it in MODULES (the dependency order of the top-level CMakeLists.txt), never of a
# module after it. Prints every include that points up and fails when there is one.
set(position 0)
foreach(module IN LISTS MODULES)
    set(rank_${module} ${position})
    math(EXPR position "${position} + 1")
endforeach()

set(violations "")
foreach(module IN LISTS MODULES)
    file(GLOB_RECURSE files ${SOURCE_DIR}/src/${module}/*.h ${SOURCE_DIR}/src/${module}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${file} includes REGEX "^#include \"[a-z]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" used "${line}")
            if(DEFINED rank_${used} AND rank_${used} GREATER rank_${module})
                file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
                list(APPEND violations "${relative}: ${line} (${module} is below ${used})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n" text)
    message(FATAL_ERROR "Includes that point up:\n${text}")
endif()
