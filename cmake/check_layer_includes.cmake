# Checks the includes of one layer's files (cmake/layers.cmake): every #include "..." must name a
# file of the layer itself or of a layer below it, and so must an #include <...> of a file under
# src/ (any other is a system header). Fails with one line for each that does not:
#   src/screen/form.cpp:9: screen may not include tracker/drive_scan.h (tracker is not below screen)
# Run as: cmake -DLAYER=screen -DSOURCE_DIR=... -DMAP=.../layer_map.cmake -DSTAMP=... -P this file
cmake_minimum_required(VERSION 3.22)

include(${MAP})
set(allowed ${SNT_LAYER_${LAYER}_ALLOWED})
set(includeLine "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
set(problems "")

# Why `included`, named between `opening` and its pair, may not be included here, or nothing when
# it may.
function(refusal opening included result)
  set(reason "")
  if(opening STREQUAL "<" AND NOT DEFINED SNT_LAYER_OF_${included}
     AND NOT EXISTS ${SOURCE_DIR}/src/${included})
    # A system header.
  elseif(DEFINED SNT_LAYER_OF_${included})
    set(layer ${SNT_LAYER_OF_${included}})
    if(NOT layer IN_LIST allowed)
      set(reason "${layer} is not below ${LAYER}")
    endif()
  elseif(EXISTS ${SOURCE_DIR}/src/${included})
    set(reason "no layer holds it")
  else()
    set(reason "it is no file of any layer")
  endif()
  set(${result} "${reason}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS SNT_LAYER_${LAYER}_FILES)
  set(path ${SOURCE_DIR}/src/${file})
  file(READ ${path} text)
  # A list of the lines must not lose one: the characters CMake gives a meaning to in a list (the
  # separator, the escape, the brackets that hold a separator) go first; no include uses them.
  string(REGEX REPLACE "[][;\\]" "" text "${text}")
  # Only a file with an include that may be refused is read line by line, for the numbers.
  string(REGEX MATCHALL "#[ \t]*include[ \t]*[<\"][^>\"\n]+[>\"]" candidates "${text}")
  set(refused FALSE)
  foreach(candidate IN LISTS candidates)
    string(REGEX MATCH "([<\"])([^>\"]+)" ignored "${candidate}")
    refusal("${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" reason)
    if(reason)
      set(refused TRUE)
      break()
    endif()
  endforeach()
  if(NOT refused)
    continue()
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${includeLine}")
      set(included "${CMAKE_MATCH_2}")
      refusal("${CMAKE_MATCH_1}" "${included}" reason)
      if(reason)
        string(APPEND problems "src/${file}:${number}: ${LAYER} may not include ${included} (${reason})\n")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  message(NOTICE "${problems}")
  message(FATAL_ERROR "Layers call down, never up: a file includes only its own layer and the "
                      "layers below it (cmake/layers.cmake).")
endif()
file(TOUCH ${STAMP})
