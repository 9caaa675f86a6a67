# SPDX-License-Identifier: MIT
# The places, texts and the picture table are JSON files beside the code that uses them; the C++
# code reads them through headers made here at configure time, the Python tests read the files.
# The headers are plain C++ with no Qt, so that the benchmarks' plain programs can read them too.
set(KESTROVA_DATA_DIR ${CMAKE_BINARY_DIR}/data)

# Reads a data file into `out`; a change to it configures the build again.
function(kestrova_data_read out file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} json)
    string(JSON type ERROR_VARIABLE error TYPE "${json}")
    if(error)
        message(FATAL_ERROR "${file}: ${error}")
    endif()
    set(${out} "${json}" PARENT_SCOPE)
    set(kestrova_data_file ${file} PARENT_SCOPE)
endfunction()

# The value at the path of keys and indexes, of the JSON type given; kestrova_data_file names the
# file in the message when it is missing or of another type.
function(kestrova_data_get out json type)
    string(JSON got_type ERROR_VARIABLE error TYPE "${json}" ${ARGN})
    if(error)
        message(FATAL_ERROR "${kestrova_data_file}: ${error}")
    endif()
    string(JOIN "." where ${ARGN})
    if(NOT got_type STREQUAL type)
        message(FATAL_ERROR "${kestrova_data_file}: ${where} is ${got_type}, not ${type}")
    endif()
    string(JSON value GET "${json}" ${ARGN})
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(kestrova_data_length out json)
    kestrova_data_get(ignored "${json}" ARRAY ${ARGN})
    string(JSON length LENGTH "${json}" ${ARGN})
    if(length EQUAL 0)
        string(JOIN "." where ${ARGN})
        message(FATAL_ERROR "${kestrova_data_file}: ${where} is empty")
    endif()
    set(${out} ${length} PARENT_SCOPE)
endfunction()

# A text as it stands in the file (printable ASCII only, so that it reads the same as Latin-1
# and UTF-8), and as a C++ string literal in `out_literal`.
function(kestrova_data_text out out_literal json)
    kestrova_data_get(text "${json}" STRING ${ARGN})
    if(NOT text MATCHES "^[ -~]+$")
        string(JOIN "." where ${ARGN})
        message(FATAL_ERROR "${kestrova_data_file}: ${where} must be printable ASCII, not empty")
    endif()
    string(REPLACE "\\" "\\\\" literal "${text}")
    string(REPLACE "\"" "\\\"" literal "${literal}")
    set(${out} "${text}" PARENT_SCOPE)
    set(${out_literal} "\"${literal}\"" PARENT_SCOPE)
endfunction()

function(kestrova_data_bool out json)
    kestrova_data_get(value "${json}" BOOLEAN ${ARGN})
    if(value)
        set(${out} true PARENT_SCOPE)
    else()
        set(${out} false PARENT_SCOPE)
    endif()
endfunction()

# A place as [x, y, width, height] in whole pixels, as the C++ list "x, y, width, height".
function(kestrova_data_place out json)
    kestrova_data_length(length "${json}" ${ARGN})
    if(NOT length EQUAL 4)
        string(JOIN "." where ${ARGN})
        message(FATAL_ERROR "${kestrova_data_file}: ${where} must be [x, y, width, height]")
    endif()
    set(numbers)
    foreach(index RANGE 3)
        kestrova_data_get(number "${json}" NUMBER ${ARGN} ${index})
        if(NOT number MATCHES "^-?[0-9]+$")
            string(JOIN "." where ${ARGN} ${index})
            message(FATAL_ERROR "${kestrova_data_file}: ${where} must be a whole number")
        endif()
        list(APPEND numbers ${number})
    endforeach()
    list(JOIN numbers ", " place)
    set(${out} "${place}" PARENT_SCOPE)
endfunction()

# Writes KESTROVA_DATA_DIR/<header> from the data file read last, the caller's @variables@ put
# into the body, only when its text changes, so that configuring again rebuilds nothing.
function(kestrova_data_header header body)
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${kestrova_data_file})
    string(CONFIGURE "${body}" body @ONLY)
    string(CONCAT text "// Made by the build from ${source}: change that file, not this one.\n"
                       "#pragma once\n\n" "${body}")
    set(path ${KESTROVA_DATA_DIR}/${header})
    set(old "")
    if(EXISTS ${path})
        file(READ ${path} old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE ${path} "${text}")
    endif()
endfunction()
