# The program is built in layers, one static library each, made of the files of the folders they
# stand in. Layers call down, never up: a layer may include and link only itself and the layers
# it names below it, and a check run before a layer is compiled fails the build on any other
# include, one line for each.
#
#   layer          files (under src/)                                    below it
#   platform       shell/platform/                                      -
#   record_tables  tracker/record_table.*, tracker/record_radix_sort.*  platform
#   screen         screen/, and the screen records compiled from        platform record_tables
#                  screen/sources/
#   tracker        tracker/ (but the record tables)                     platform record_tables
#                                                                       screen
#   config         config/                                              platform record_tables
#                                                                       screen
#   report         report/                                              all of the above
#   shell          shell/ (but platform/ and main.cpp)                  every layer
#
# tracker and config are siblings: neither includes the other (the shell hands a tracker command
# the configuration's values it reads). The program, snt, is main.cpp on the shell; its includes
# are checked too, against every layer. A helper that two layers use lives in the lower one.

# Each layer: its name, the globs of its files under src/ without the extension (.cpp and .h; a
# file goes to the first layer whose glob it matches), and the layers below it that it may use.
set(SNT_LAYERS platform record_tables screen tracker config report shell)
set(SNT_LAYER_platform_GLOBS shell/platform/*)
set(SNT_LAYER_platform_BELOW "")
set(SNT_LAYER_record_tables_GLOBS tracker/record_table tracker/record_radix_sort)
set(SNT_LAYER_record_tables_BELOW platform)
set(SNT_LAYER_screen_GLOBS screen/*)
set(SNT_LAYER_screen_BELOW platform record_tables)
set(SNT_LAYER_tracker_GLOBS tracker/*)
set(SNT_LAYER_tracker_BELOW platform record_tables screen)
set(SNT_LAYER_config_GLOBS config/*)
set(SNT_LAYER_config_BELOW platform record_tables screen)
set(SNT_LAYER_report_GLOBS report/*)
set(SNT_LAYER_report_BELOW platform record_tables screen tracker config)
set(SNT_LAYER_shell_GLOBS shell/*)
set(SNT_LAYER_shell_BELOW platform record_tables screen tracker config report)
# Files made by the build, by the layer they belong to.
set(SNT_GENERATED_LAYER_snt_version.h shell)

set(SNT_PROGRAM_SOURCE shell/main.cpp)
set(SNT_LAYER_MAP ${CMAKE_BINARY_DIR}/layers/layer_map.cmake)
set(SNT_LAYER_CHECK ${CMAKE_SOURCE_DIR}/cmake/check_layer_includes.cmake)

# Finds every layer's files; writes the map the check reads: each file's layer, each layer's files
# and the layers it may include. Sets SNT_LAYER_<layer>_SOURCES (the .cpp files, absolute).
function(snt_find_layer_files)
  set(claimed ${SNT_PROGRAM_SOURCE})
  set(map "# Made by cmake/layers.cmake: the layers, their files and what each may include.\n")
  foreach(layer ${SNT_LAYERS})
    set(files "")
    foreach(glob ${SNT_LAYER_${layer}_GLOBS})
      file(GLOB found CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src
           ${CMAKE_SOURCE_DIR}/src/${glob}.cpp ${CMAKE_SOURCE_DIR}/src/${glob}.h)
      list(APPEND files ${found})
    endforeach()
    list(REMOVE_DUPLICATES files)
    if(claimed)
      list(REMOVE_ITEM files ${claimed})
    endif()
    list(SORT files)
    list(APPEND claimed ${files})
    set(sources "")
    foreach(file ${files})
      string(APPEND map "set(SNT_LAYER_OF_${file} ${layer})\n")
      if(file MATCHES "\\.cpp$")
        list(APPEND sources ${CMAKE_SOURCE_DIR}/src/${file})
      endif()
    endforeach()
    string(APPEND map "set(SNT_LAYER_${layer}_FILES ${files})\n"
           "set(SNT_LAYER_${layer}_ALLOWED ${layer} ${SNT_LAYER_${layer}_BELOW})\n")
    set(SNT_LAYER_${layer}_FILES ${files} PARENT_SCOPE)
    set(SNT_LAYER_${layer}_SOURCES ${sources} PARENT_SCOPE)
  endforeach()
  foreach(generated snt_version.h)
    string(APPEND map "set(SNT_LAYER_OF_${generated} ${SNT_GENERATED_LAYER_${generated}})\n")
  endforeach()
  string(APPEND map "set(SNT_LAYER_program_FILES ${SNT_PROGRAM_SOURCE})\n"
         "set(SNT_LAYER_program_ALLOWED ${SNT_LAYERS})\n")
  file(CONFIGURE OUTPUT ${SNT_LAYER_MAP} CONTENT "${map}")
endfunction()

# The check of one layer's includes (or the program's), run whenever one of its files changes:
# the target `target` is built only after it passed.
function(snt_check_layer_includes layer target)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${layer}.checked)
  set(files "")
  foreach(file ${SNT_LAYER_${layer}_FILES})
    list(APPEND files ${CMAKE_SOURCE_DIR}/src/${file})
  endforeach()
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DMAP=${SNT_LAYER_MAP}
            -DSTAMP=${stamp} -P ${SNT_LAYER_CHECK}
    DEPENDS ${files} ${SNT_LAYER_MAP} ${SNT_LAYER_CHECK}
    COMMENT "Checking the includes of the ${layer} layer"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# The libraries snt_<layer>, each linked to the layers below it.
function(snt_add_layers)
  snt_find_layer_files()
  foreach(layer ${SNT_LAYERS})
    add_library(snt_${layer} STATIC ${SNT_LAYER_${layer}_SOURCES})
    target_include_directories(snt_${layer} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    foreach(below ${SNT_LAYER_${layer}_BELOW})
      target_link_libraries(snt_${layer} PUBLIC snt_${below})
    endforeach()
    snt_check_layer_includes(${layer} snt_${layer})
    set(SNT_LAYER_${layer}_FILES ${SNT_LAYER_${layer}_FILES} PARENT_SCOPE)
  endforeach()
  set(SNT_LAYER_program_FILES ${SNT_PROGRAM_SOURCE} PARENT_SCOPE)
endfunction()
