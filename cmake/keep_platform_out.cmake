# Fails when a file of a room includes the Linux realisation of the platform: rooms name the
# interfaces of src/platform, and only src/app and src/shell build the Linux pieces.
# FILES: the room's sources, separated by "|".
cmake_policy(VERSION 3.25)
string(REPLACE "|" ";" files "${FILES}")
set(offenders "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" found REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]platform/linux/")
  if(found)
    list(APPEND offenders "${file}: ${found}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Only src/app and src/shell include platform/linux/; take the interface "
    "from src/platform instead:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
