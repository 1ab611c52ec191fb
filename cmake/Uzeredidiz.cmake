# Shared helpers for the project's CMake files.
#
# Every source file is named in a list: a file that no list names is not built, so the check at
# the end of this file fails the configure step (and the `source_lists` test) when a .cpp of the
# tree is in no list. Tests carry one CTest label each:
#   unit        fast tests of one folder, no real-world corpus (`ctest -L unit`)
#   corpus      tests that take every file of the real-world corpus, or whole programs on it:
#               the test programs built from *_corpus_test.cpp files, and every test of a unit
#               program whose name holds "Corpus" (instantiations over the corpus are named so)
#   gui         the wizard's widget tests
#   fuzz-replay every fuzz target fed its seeds once
#   packaging   install and .deb checks

# uz_add_gtest(<name> LABEL <label> SOURCES ... LIBS ... [ENVIRONMENT ...]): a GoogleTest program
# registered with CTest. Tests find the real-world corpus through UZ_CORPUS_DIR and skip when it
# is absent.
function(uz_add_gtest name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "uz_add_gtest(${name}): a LABEL is needed")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE UZ_CORPUS_DIR="${UZ_CORPUS_DIR}"
                               UZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    if(ARG_LABEL STREQUAL "unit")
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             TEST_FILTER "-*Corpus*"
                             PROPERTIES LABELS unit ENVIRONMENT "${ARG_ENVIRONMENT}")
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             TEST_FILTER "*Corpus*"
                             PROPERTIES LABELS corpus ENVIRONMENT "${ARG_ENVIRONMENT}")
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()

# uz_use_private_headers(<target> <library>): lets a test, fuzz target or benchmark include the
# private headers of a library made by uz_add_library, as its own sources do.
function(uz_use_private_headers target lib)
    get_target_property(dir ${lib} UZ_PRIVATE_HEADERS)
    target_include_directories(${target} PRIVATE ${dir})
endfunction()

# uz_add_library(<lib> SOURCES ... [LIBS ...]): a static library whose public headers are in
# include/ and whose private headers stay beside its sources.
function(uz_add_library lib)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    add_library(${lib} STATIC ${ARG_SOURCES})
    target_include_directories(${lib} PUBLIC ${dir}/include PRIVATE ${dir})
    target_link_libraries(${lib} PUBLIC ${ARG_LIBS})
    set_target_properties(${lib} PROPERTIES UZ_PRIVATE_HEADERS ${dir})
endfunction()

# uz_add_library_tests(<lib> [UNIT ...] [CORPUS ...] [LIBS ...]): the unit tests of a library
# as <lib>_tests and its whole-corpus tests as <lib>_corpus_tests; both see its private headers.
function(uz_add_library_tests lib)
    cmake_parse_arguments(ARG "" "" "UNIT;CORPUS;LIBS" ${ARGN})
    foreach(kind IN ITEMS UNIT CORPUS)
        if(NOT ARG_${kind})
            continue()
        endif()
        if(kind STREQUAL "UNIT")
            set(name ${lib}_tests)
            set(label unit)
        else()
            set(name ${lib}_corpus_tests)
            set(label corpus)
        endif()
        uz_add_gtest(${name} LABEL ${label} SOURCES ${ARG_${kind}} LIBS ${lib} ${ARG_LIBS} testsupport)
        uz_use_private_headers(${name} ${lib})
    endforeach()
endfunction()

# uz_add_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <dir>...): with ENABLE_FUZZING a
# libFuzzer binary; otherwise a replay program that feeds every file of the corpus folders, run
# by CTest.
function(uz_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ENABLE_FUZZING)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} uz_fuzz_replay_main)
        add_test(NAME ${name}_replay COMMAND ${name} ${ARG_CORPUS})
        set_tests_properties(${name}_replay PROPERTIES LABELS fuzz-replay)
    endif()
endfunction()

# uz_add_library_fuzzers(<lib> TARGETS <name>... [DOCUMENT_FUZZERS <name>...]): one fuzz target
# <lib>_<name> per fuzz/<name>.cpp, whose corpus is fuzz/corpus/<name>/. The targets named in
# DOCUMENT_FUZZERS take whole files and also replay the shared fuzz/corpus/documents/.
function(uz_add_library_fuzzers lib)
    cmake_parse_arguments(ARG "" "" "TARGETS;DOCUMENT_FUZZERS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
    foreach(name IN LISTS ARG_TARGETS)
        set(corpus ${dir}/corpus/${name})
        if(name IN_LIST ARG_DOCUMENT_FUZZERS)
            list(APPEND corpus ${dir}/corpus/documents)
        endif()
        uz_add_fuzz_target(${lib}_${name} SOURCES ${dir}/${name}.cpp LIBS ${lib} testsupport
                           CORPUS ${corpus})
        uz_use_private_headers(${lib}_${name} ${lib})
    endforeach()
endfunction()

# uz_list_unbuilt_sources(<file>...): sources this configuration leaves out on purpose (the
# benchmarks when they are off); they count as listed.
function(uz_list_unbuilt_sources)
    foreach(file IN LISTS ARGN)
        get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        set_property(GLOBAL APPEND PROPERTY UZ_UNBUILT_SOURCES ${path})
    endforeach()
endfunction()

# The sources of every target below <dir>, as absolute paths, appended to <out>.
function(uz_collect_target_sources dir out)
    set(found ${${out}})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(base ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            endif()
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${base})
            list(APPEND found ${path})
        endforeach()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        uz_collect_target_sources(${sub} found)
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists.txt: writes every listed source to the
# build tree, fails the configure step when a .cpp of the tree is in no list, and registers the
# same check as a test, so that a file added after configuring is caught too.
function(uz_check_source_lists)
    uz_collect_target_sources(${CMAKE_SOURCE_DIR} listed)
    get_property(unbuilt GLOBAL PROPERTY UZ_UNBUILT_SOURCES)
    list(APPEND listed ${unbuilt})
    list(REMOVE_DUPLICATES listed)
    list(SORT listed)
    set(listing ${CMAKE_BINARY_DIR}/listed_sources.txt)
    list(JOIN listed "\n" text)
    file(WRITE ${listing} "${text}\n")

    set(script ${CMAKE_SOURCE_DIR}/cmake/CheckSourceLists.cmake)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                            -DBINARY_DIR=${CMAKE_BINARY_DIR} -DLISTING=${listing} -P ${script}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "Add each file above to the source list of its CMakeLists.txt.")
    endif()
    add_test(NAME source_lists
             COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                     -DBINARY_DIR=${CMAKE_BINARY_DIR} -DLISTING=${listing} -P ${script})
    set_tests_properties(source_lists PROPERTIES LABELS unit)
endfunction()
