# SPDX-License-Identifier: MIT
# toolbar/ and settings/ reach the system through the seams alone: none of their files includes,
# itself or through a header of the tree, the program start, the X11 code, picture loading, or
# xcb and Xlib. Run as: cmake -DSOURCE_DIR=<tree> -P seams_only.cmake
cmake_minimum_required(VERSION 3.25)
set(forbidden "^(app/launch/|app/x11/|app/pictures/|xcb/|X11/)")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
    ${SOURCE_DIR}/toolbar/*.h ${SOURCE_DIR}/toolbar/*.cpp
    ${SOURCE_DIR}/settings/*.h ${SOURCE_DIR}/settings/*.cpp)
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "No file found in ${SOURCE_DIR}/toolbar or ${SOURCE_DIR}/settings")
endif()

set(broken "")
foreach(start IN LISTS files)
    set(queue ${start})
    set(seen ${start})
    set("path_${start}" ${start})
    while(queue)
        list(POP_FRONT queue file)
        get_filename_component(folder ${file} DIRECTORY)
        file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1"
                included "${line}")
            if(NOT EXISTS ${SOURCE_DIR}/${included} AND EXISTS ${SOURCE_DIR}/${folder}/${included})
                set(included ${folder}/${included})
            endif()
            if(included MATCHES "${forbidden}")
                list(APPEND broken "${path_${file}} includes ${included}")
            elseif(EXISTS ${SOURCE_DIR}/${included} AND NOT included IN_LIST seen)
                list(APPEND seen ${included})
                list(APPEND queue ${included})
                set("path_${included}" "${path_${file}} -> ${included}")
            endif()
        endforeach()
    endwhile()
endforeach()

if(broken)
    list(JOIN broken "\n  " list)
    message(FATAL_ERROR "toolbar/ and settings/ must reach the system through app/seams/:\n  ${list}")
endif()
message(STATUS "${count} files of toolbar/ and settings/ include no platform code")
