# tamwick_on_screen_tests(target name): runs the OnScreen tests of a window test program on small
# screens at large scales, 1280 x 1024 at twice the size and 1024 x 768 at one and a half times.
# Qt: a virtual screen of that size under a window manager, which frames the windows, at Qt's
# scale factor (tests/components/run-window-tests-under-wm). Wine: a virtual desktop of that size,
# whose frames Wine draws, at 192 or 144 dots per inch (run-window-tests-under-wine). Every suite
# with OnScreen in its name runs there.
function(tamwick_on_screen_tests target name)
  foreach(screen "1280;1024;2;192" "1024;768;1.5;144")
    list(GET screen 0 width)
    list(GET screen 1 height)
    list(GET screen 2 ratio)
    list(GET screen 3 dpi)
    set(test ${name}.${width}x${height}x${ratio})
    if(CMAKE_CROSSCOMPILING)
      add_test(NAME ${test}
               COMMAND ${PROJECT_SOURCE_DIR}/tests/components/run-window-tests-under-wine
                       --screen ${width}x${height} --dpi ${dpi} $<TARGET_FILE:${target}>
                       --gtest_filter=*OnScreen*)
      # The resolution is the Wine prefix's, read by every program that starts meanwhile.
      set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    else()
      add_test(NAME ${test}
               COMMAND ${PROJECT_SOURCE_DIR}/tests/components/run-window-tests-under-wm
                       --screen ${width}x${height} $<TARGET_FILE:${target}>
                       --gtest_filter=*OnScreen*)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT QT_SCALE_FACTOR=${ratio})
    endif()
  endforeach()
endfunction()
