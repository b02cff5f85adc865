# Registers a GoogleTest program with ctest. Built for this machine, each
# case is a test of its own. Cross-built, the program runs under an emulator
# (wine), where a process per case would take many times as long: the
# program is then one test, run whole.
function(vendrola_add_gtest name)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
