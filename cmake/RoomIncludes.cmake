# tamwick_room_includes(room [MAY other...]): configuring fails if a source or header of
# archive/<room>/ includes a header of a room of archive/ that is neither its own nor one of the
# rooms named after MAY.
function(tamwick_room_includes room)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "MAY")
  file(GLOB files ${PROJECT_SOURCE_DIR}/archive/${room}/*.h
                  ${PROJECT_SOURCE_DIR}/archive/${room}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^#include \"archive/[a-z_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"archive/([a-z_]+)/.*" "\\1" other "${line}")
      if(NOT other STREQUAL room AND NOT other IN_LIST arg_MAY)
        message(FATAL_ERROR "archive/${room}/ must not include archive/${other}/, but ${file} does")
      endif()
    endforeach()
  endforeach()
endfunction()
