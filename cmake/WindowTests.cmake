# tamwick_window_tests(target prefix): registers a window test program. On Linux every test of it
# is listed on its own and runs headless on Qt's offscreen platform; cross-built for Windows, the
# program runs under Wine one test at a time, each on a virtual screen of its own
# (tests/components/run-window-tests-under-wine).
function(tamwick_window_tests target prefix)
  if(CMAKE_CROSSCOMPILING)
    find_program(XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${target}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/components/run-window-tests-under-wine
                     $<TARGET_FILE:${target}>)
  else()
    gtest_discover_tests(${target} TEST_PREFIX ${prefix} PROPERTIES ENVIRONMENT
                         QT_QPA_PLATFORM=offscreen DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
