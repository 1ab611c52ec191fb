# Shared helpers for the project's CMake files.

# uz_add_gtest(<name> SOURCES ... LIBS ...): a GoogleTest program registered with CTest.
# Tests find the real-world corpus through UZ_CORPUS_DIR and skip when it is absent.
function(uz_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE UZ_CORPUS_DIR="${UZ_CORPUS_DIR}"
                               UZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# uz_add_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <dir>...): with ENABLE_FUZZING a
# libFuzzer binary; otherwise a replay program that feeds every file of the corpus folders, run
# by CTest.
function(uz_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
    if(ENABLE_FUZZING)
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} uz_fuzz_replay_main)
        add_test(NAME ${name}_replay COMMAND ${name} ${ARG_CORPUS})
    endif()
endfunction()

# uz_add_library_folder(<lib> <folder> LIBS ...): a static library from every .cpp of <folder>
# (and its write/ or filters/ subfolders), its GoogleTest program <lib>_tests from tests/*_test.cpp,
# and one fuzz target per fuzz/*_fuzz.cpp whose corpus is fuzz/corpus/<target>/. The targets
# named in DOCUMENT_FUZZERS take whole files and also replay the shared fuzz/corpus/documents/.
function(uz_add_library_folder lib)
    cmake_parse_arguments(ARG "" "" "SUBFOLDERS;LIBS;TEST_LIBS;DOCUMENT_FUZZERS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    set(patterns ${dir}/*.cpp)
    foreach(sub IN LISTS ARG_SUBFOLDERS)
        list(APPEND patterns ${dir}/${sub}/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    add_library(${lib} STATIC ${sources})
    target_include_directories(${lib} PUBLIC ${dir}/include PRIVATE ${dir})
    target_link_libraries(${lib} PUBLIC ${ARG_LIBS})

    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
    if(tests)
        uz_add_gtest(${lib}_tests SOURCES ${tests} LIBS ${lib} ${ARG_TEST_LIBS} testsupport)
        target_include_directories(${lib}_tests PRIVATE ${dir})
    endif()

    file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzz.cpp)
    foreach(fuzzer IN LISTS fuzzers)
        get_filename_component(name ${fuzzer} NAME_WE)
        set(corpus ${dir}/fuzz/corpus/${name})
        if(name IN_LIST ARG_DOCUMENT_FUZZERS)
            list(APPEND corpus ${dir}/fuzz/corpus/documents)
        endif()
        uz_add_fuzz_target(${lib}_${name} SOURCES ${fuzzer} LIBS ${lib} testsupport
                           CORPUS ${corpus})
        if(TARGET ${lib}_${name})
            target_include_directories(${lib}_${name} PRIVATE ${dir})
        endif()
    endforeach()
endfunction()
