# Read by ctest after the discovered tests: the cases that took a second or
# more on their last run in this build folder get the label "slow" beside
# their own, so `ctest -LE slow` is the quick round while working. The times
# are ctest's own record of every run (Testing/Temporary/CTestCostData.txt),
# so the label follows the tests as they are rather than a list kept by hand;
# before the first run nothing is slow.
set(_kwelt_costs "${CMAKE_CURRENT_LIST_DIR}/Testing/Temporary/CTestCostData.txt")
if(NOT EXISTS "${_kwelt_costs}")
  return()
endif()
set(_kwelt_slow "")
file(STRINGS "${_kwelt_costs}" _kwelt_lines)
foreach(_line IN LISTS _kwelt_lines)
  # "<name> <runs> <seconds>"; the failed tests' list after "---" has one field.
  if(_line MATCHES "^([^ ]+) [0-9]+ ([0-9]+)\\.?[0-9]*$" AND CMAKE_MATCH_2 GREATER_EQUAL 1)
    list(APPEND _kwelt_slow "${CMAKE_MATCH_1}")
  endif()
endforeach()
# Each discovered test keeps the label its program gave it (core, cli).
file(GLOB _kwelt_discovered "${CMAKE_CURRENT_LIST_DIR}/*_tests.cmake")
foreach(_file IN LISTS _kwelt_discovered)
  file(STRINGS "${_file}" _kwelt_props REGEX "^set_tests_properties\\(")
  foreach(_line IN LISTS _kwelt_props)
    if(_line MATCHES "^set_tests_properties\\(\\[=\\[([^]]+)\\]=\\].* LABELS ([a-z]+)\\)$")
      set(_name "${CMAKE_MATCH_1}")
      set(_label "${CMAKE_MATCH_2}")
      list(FIND _kwelt_slow "${_name}" _at)  # a ctest script has no if(IN_LIST)
      if(NOT _at EQUAL -1)
        set_tests_properties("${_name}" PROPERTIES LABELS "${_label};slow")
      endif()
    endif()
  endforeach()
endforeach()
