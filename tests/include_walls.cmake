# The walls between the modules, checked over the source tree:
#
#   cmake -DSOURCE_DIR=<tree> -P tests/include_walls.cmake
#
# The layer order is the one the build uses: the DEPS of each quillard_module() in src/<module>/CMakeLists.txt
# name the modules it may use (and, through them, the modules they may use). A file of src/<module>/ may
# include its own module's headers and those of the modules below it; src/main.cpp, the top, may include
# every module. A header named internal.h or <name>_internal.h is its module's own: only the module's sources
# and its tests (tests/<module>/) may include it. Every break is listed, and the check fails.

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P include_walls.cmake")
endif()

# ---- the layer order, from the DEPS ----
file(GLOB module_lists ${SOURCE_DIR}/src/*/CMakeLists.txt)
set(modules "")
foreach(list ${module_lists})
  file(READ ${list} text)
  string(REGEX MATCH "quillard_module\\(([a-z_]+)([^)]*)\\)" found "${text}")
  if(NOT found)
    continue()
  endif()
  set(module ${CMAKE_MATCH_1})
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${CMAKE_MATCH_2}")
  list(APPEND modules ${module})
  set(deps_${module} "")
  foreach(word ${words})
    if(IS_DIRECTORY ${SOURCE_DIR}/src/${word} AND NOT word STREQUAL module)
      list(APPEND deps_${module} ${word})
    endif()
  endforeach()
endforeach()

# What each module may use: its DEPS and all that they may use.
foreach(module ${modules})
  set(below ${deps_${module}})
  set(todo ${deps_${module}})
  while(todo)
    list(POP_FRONT todo next)
    foreach(dep ${deps_${next}})
      if(NOT dep IN_LIST below)
        list(APPEND below ${dep})
        list(APPEND todo ${dep})
      endif()
    endforeach()
  endwhile()
  set(below_${module} ${below})
endforeach()

set(problems "")
foreach(module ${modules})
  if(module IN_LIST below_${module})
    list(APPEND problems "the DEPS of ${module} lead back to ${module}: the layers go round in a circle")
  endif()
endforeach()

# ---- the includes ----
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
     ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
foreach(source ${sources})
  # The module the file belongs to: src/<module>/ or tests/<module>/.
  set(owner "")
  set(in_src FALSE)
  if(source MATCHES "^src/([a-z_]+)/")
    set(owner ${CMAKE_MATCH_1})
    set(in_src TRUE)
  elseif(source MATCHES "^tests/([a-z_]+)/")
    set(owner ${CMAKE_MATCH_1})
  endif()

  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX MATCH "[\"<]([^\">]+)[\">]" found "${line}")
    set(path ${CMAKE_MATCH_1})
    if(NOT path MATCHES "^([a-z_]+)/(.*)$")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    get_filename_component(header ${CMAKE_MATCH_2} NAME)
    if(NOT target IN_LIST modules OR NOT EXISTS ${SOURCE_DIR}/src/${path})
      continue()  # a test's own header (tests/<module>/...), or not one of ours
    endif()

    if(in_src AND owner IN_LIST modules AND NOT target STREQUAL owner AND NOT target IN_LIST below_${owner})
      string(REPLACE ";" ", " may "${below_${owner}}")
      list(APPEND problems "${source} includes \"${path}\": ${target} is not below ${owner} (it may use ${may})")
    endif()
    if(header MATCHES "^(.+_)?internal\\.h$" AND NOT owner STREQUAL target)
      list(APPEND problems "${source} includes \"${path}\", a header internal to ${target}")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(problems)
  list(LENGTH problems count)
  foreach(problem ${problems})
    message("${problem}")
  endforeach()
  message(FATAL_ERROR "${count} includes break the walls between the modules (${checked} files checked)")
endif()
message(STATUS "every include of ${checked} files keeps to the layer order")
