# The windows on real display servers: each program starts its own (Xvfb with
# openbox, or weston) and stops it again, also when a test fails.
foreach(program screen_test desktop_test logout_test scaled_screen_test wayland_test)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xserver.cpp)
endforeach()
# What the screen shows of the windows: texts whole, windows inside the work area.
foreach(program screen_test desktop_test scaled_screen_test wayland_test)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/screen_checks.cpp)
endforeach()
# The windows used as a user uses them, with what the window manager is told.
foreach(program screen_test desktop_test)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp ${CMAKE_CURRENT_LIST_DIR}/connected_register.cpp)
endforeach()
# The program itself, ended as a logout ends it.
target_compile_definitions(logout_test PRIVATE RONTAVEL_EXE="$<TARGET_FILE:rontavel>")
add_dependencies(logout_test rontavel)

# The panel of scaled_screen_test is a window of its own, made through xcb.
target_link_libraries(scaled_screen_test PRIVATE xcb)
# Besides its run on the default screen, the screens and scales that users run
# and a larger application font.
foreach(run "1366x768:120" "1920x1080:144" "1280x900:144")
  string(REPLACE ":" ";" parts ${run})
  list(GET parts 0 size)
  list(GET parts 1 dpi)
  set(name scaled_screen_test_${size}_dpi${dpi})
  add_test(NAME ${name} COMMAND scaled_screen_test)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;${RONTAVEL_SANITIZER_ENV};LD_LIBRARY_PATH=${RONTAVEL_FAKE_USB_DIR};RONTAVEL_SCREEN=${size}x24;QT_FONT_DPI=${dpi}")
endforeach()
add_test(NAME scaled_screen_test_large_font COMMAND scaled_screen_test)
set_tests_properties(scaled_screen_test_large_font PROPERTIES TIMEOUT 300 ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen;${RONTAVEL_SANITIZER_ENV};LD_LIBRARY_PATH=${RONTAVEL_FAKE_USB_DIR};RONTAVEL_FONT_POINTS=14")

# What Qt's Wayland plugin keeps until the end shows in leak reports only with full stacks
# (see tests/lsan.supp).
set_tests_properties(wayland_test PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
