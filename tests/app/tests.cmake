# The window tests keep fpinit.ini beside their executable: each program gets
# a folder of its own so that programs running side by side do not share one.
file(GLOB app_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/*_test.cpp)
foreach(src IN LISTS app_tests)
  get_filename_component(name ${src} NAME_WE)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/app/${name})
endforeach()
