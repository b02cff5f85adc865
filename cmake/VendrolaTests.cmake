# Adds a test program made of the given sources, linked with the libraries
# named after LIBRARIES and with the helpers the tests share, and finding
# the test pictures through VENDROLA_TESTDATA.
#
#   vendrola_test(NAME SOURCES... LIBRARIES LIBRARIES... [QT])
#
# A GoogleTest program is registered case by case when built for this
# machine. Cross-built, it runs under an emulator (wine), where a process per
# case would take many times as long: the program is then one test, run
# whole. A Qt Test program (QT) drives the windows and always runs whole, on
# the Qt platform that VENDROLA_UI_TEST_PLATFORM names.
function(vendrola_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT" "" "LIBRARIES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} Vendrola::test_support vendrola_warnings)
  target_compile_definitions(${name} PRIVATE VENDROLA_TESTDATA="${VENDROLA_TESTDATA_DIR}")
  if(arg_QT)
    target_link_libraries(${name} PRIVATE Vendrola::ui_test_support Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=${VENDROLA_UI_TEST_PLATFORM}" TIMEOUT 300)
  elseif(CMAKE_CROSSCOMPILING)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
