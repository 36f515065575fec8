# DOS file view, shell commands, clock, fault injection.
add_library(platform_dos STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cc
  ${CMAKE_CURRENT_LIST_DIR}/dosfs.cc
  ${CMAKE_CURRENT_LIST_DIR}/fault_host.cc
  ${CMAKE_CURRENT_LIST_DIR}/find.cc
  ${CMAKE_CURRENT_LIST_DIR}/path.cc
  ${CMAKE_CURRENT_LIST_DIR}/posix_host.cc
  ${CMAKE_CURRENT_LIST_DIR}/shell.cc
)
target_include_directories(platform_dos PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(platform_dos_test
  ${CMAKE_CURRENT_LIST_DIR}/clock_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/dosfs_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/dos_replace_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/faults_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/find_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/path_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/shell_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/test_tree.cc
)
target_link_libraries(platform_dos_test PRIVATE platform_dos test_support GTest::gtest_main)
gtest_discover_tests(platform_dos_test)
