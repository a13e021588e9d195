# The caption tables as they are compile; a copy with a cell left out, a
# language added without its column or a language missing from the menu
# must not, and must fail for that reason alone.
# Usage: cmake -DCXX=... -DSOURCE=<project> -DWORK=<folder> -P caption_holes.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# Compiles a copy of ui/Captions.* with FROM replaced by TO in FILE.
function(check_copy name file from to)
  set(dir ${WORK}/${name}/ui)
  file(REMOVE_RECURSE ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir})
  file(COPY ${SOURCE}/ui/Captions.h ${SOURCE}/ui/Captions.cpp DESTINATION ${dir})
  if(NOT from STREQUAL "")
    file(READ ${dir}/${file} text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
      set(failures "${failures}${name}: '${from}' is no longer in ${file}; the case changes nothing\n" PARENT_SCOPE)
      return()
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE ${dir}/${file} "${text}")
  endif()
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SOURCE} ${dir}/Captions.cpp
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(from STREQUAL "")
    if(NOT result EQUAL 0)
      set(failures "${failures}${name}: the tables as they are do not compile:\n${output}\n" PARENT_SCOPE)
    endif()
  elseif(result EQUAL 0)
    set(failures "${failures}${name}: compiled\n" PARENT_SCOPE)
  elseif(NOT output MATCHES "static.assert(ion)? failed[^\n]*(left out|each language once)")
    set(failures "${failures}${name}: refused for another reason:\n${output}\n" PARENT_SCOPE)
  endif()
endfunction()

check_copy(as_is Captions.cpp "" "")
check_copy(cell_left_out Captions.cpp "\"&Portugese Escudo (PTE)\"," "")
check_copy(name_left_out Captions.cpp ", \"calculationLink\"}" "}")
check_copy(fifth_language Captions.h "kLanguageCount = 4;" "kLanguageCount = 5;")
check_copy(menu_short Captions.cpp "{German, English, French, Dutch}" "{German, English, French}")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
