# Compiler settings shared by every target of the project: warnings, sanitizers, fuzzing.
add_library(solvenda_options INTERFACE)
target_compile_options(solvenda_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                  -Woverloaded-virtual -Wcast-align)
target_include_directories(solvenda_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(SOLVENDA_SANITIZE OR SOLVENDA_TESTS)
    target_compile_definitions(solvenda_options INTERFACE _GLIBCXX_ASSERTIONS)
endif()

if(SOLVENDA_SANITIZE)
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${sanitizers})
    add_link_options(${sanitizers})
endif()

if(SOLVENDA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "SOLVENDA_FUZZ needs clang (CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# solvenda_module(NAME [DEPS ...]): a static library of every source in the current folder.
function(solvenda_module name)
    cmake_parse_arguments(arg "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(solvenda_${name} STATIC ${sources})
    target_link_libraries(solvenda_${name} PUBLIC solvenda_options ${arg_DEPS})
endfunction()

# solvenda_test(NAME LABEL [DEPS ...]): one GoogleTest program from every *Test.cpp of tests/NAME.
function(solvenda_test name label)
    cmake_parse_arguments(arg "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE solvenda_options GTest::gtest_main GTest::gmock ${arg_DEPS})
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(test_${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
