# cmake -DSOURCE_DIR=<tree> -DBINARY_DIR=<build> -DLISTING=<file> -P CheckSourceLists.cmake
#
# Fails, naming each file, when a .cpp of the source tree is missing from LISTING (one absolute
# path a line, written at configure time from every target's sources). Build folders inside the
# tree (build*, dot folders and BINARY_DIR) are not part of it.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${LISTING} listed)
file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp)
file(RELATIVE_PATH binary_in_tree ${SOURCE_DIR} ${BINARY_DIR})

set(missing)
foreach(source IN LISTS sources)
    if(source MATCHES "^(build[^/]*|\\.[^/]*)/")
        continue()
    endif()
    string(FIND "${source}" "${binary_in_tree}/" in_binary_dir)
    if(in_binary_dir EQUAL 0)
        continue()
    endif()
    if(NOT "${SOURCE_DIR}/${source}" IN_LIST listed)
        list(APPEND missing ${source})
    endif()
endforeach()

if(missing)
    list(JOIN missing "\n  " text)
    message(SEND_ERROR "These sources are in no CMake source list, so they are not built:\n  ${text}")
endif()
