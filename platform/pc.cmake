# PC serial hardware, line backends, BIOS keyboard and video.
add_library(platform_pc STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uart.cc
  ${CMAKE_CURRENT_LIST_DIR}/pic.cc
  ${CMAKE_CURRENT_LIST_DIR}/ivt.cc
  ${CMAKE_CURRENT_LIST_DIR}/pc.cc
  ${CMAKE_CURRENT_LIST_DIR}/line_memory.cc
  ${CMAKE_CURRENT_LIST_DIR}/line_fd.cc
  ${CMAKE_CURRENT_LIST_DIR}/line_rate.cc
  ${CMAKE_CURRENT_LIST_DIR}/line_termios.cc
  ${CMAKE_CURRENT_LIST_DIR}/bios.cc
)
target_include_directories(platform_pc PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_pc PUBLIC platform_dos)

add_executable(platform_pc_tests
  ${CMAKE_CURRENT_LIST_DIR}/uart_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/pic_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/pc_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/line_memory_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/line_fd_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/bios_test.cc
)
target_link_libraries(platform_pc_tests PRIVATE platform_pc test_support GTest::gtest_main)
gtest_discover_tests(platform_pc_tests)
