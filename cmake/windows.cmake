# The Windows build: the programs, a zip of them to copy to a Windows
# machine, and the tests that run there (under Wine when cross-built).
# COMSPEC is cmd.exe on Windows, so the command interpreter stand-in is
# built for the tests only.
set(TW_WINDOWS_PROGRAMS tw2fx tw2uupc twcfg uupc_sys)
set(TW_ZIP ${CMAKE_BINARY_DIR}/tw2fx-tw2uupc-${PROJECT_VERSION}-windows.zip)
# The debugging information stays in the build; the zip holds programs
# without it.
set(zip_dir ${CMAKE_BINARY_DIR}/zip)
set(zip_commands)
set(zip_files)
foreach(program ${TW_WINDOWS_PROGRAMS})
  list(APPEND zip_files $<TARGET_FILE_NAME:${program}>)
  list(APPEND zip_commands COMMAND ${CMAKE_STRIP} --strip-debug -o
       ${zip_dir}/$<TARGET_FILE_NAME:${program}> $<TARGET_FILE:${program}>)
endforeach()
add_custom_command(OUTPUT ${TW_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
  ${zip_commands}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/README.md ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_dir} ${CMAKE_COMMAND} -E tar cf
          ${TW_ZIP} --format=zip ${zip_files} README.md
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${TW_WINDOWS_PROGRAMS} ${CMAKE_SOURCE_DIR}/README.md
  COMMENT "Packing the Windows programs into ${TW_ZIP}")
add_custom_target(windows_zip ALL DEPENDS ${TW_ZIP})

include(GoogleTest)
add_library(twdrive STATIC tests/temp_drive.cc tests/host_env.cc)
target_link_libraries(twdrive PUBLIC GTest::gtest)

# The platform's tests that state the interface's behaviour run on both
# hosts; the rest of them need what only POSIX has.
set(windows_platform_tests
  platform/command_tail_test.cc
  platform/dos_attrib_value_test.cc
  platform/dos_console_test.cc
  platform/dos_error_test.cc
  platform/dos_files_test.cc
  platform/dos_paths_test.cc
  platform/dos_pattern_test.cc
  platform/dos_search_test.cc
  platform/expanded_memory_test.cc
  platform/layer_settings_test.cc
  platform/terminal_test.cc)
tw_tests(win32_tests platform/win32)
add_executable(platform_tests ${windows_platform_tests} ${win32_tests})
target_link_libraries(platform_tests PRIVATE twplatform twdrive
                      GTest::gtest_main)
target_compile_definitions(platform_tests PRIVATE
  TW_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(platform_tests command uupc_sys tw2fx twcfg)
# Listing the tests runs the program too, under the emulator when
# cross-built.
gtest_discover_tests(platform_tests DISCOVERY_TIMEOUT 120
                     PROPERTIES TIMEOUT 120)

# The other folders' tests that need nothing of the host but the layer.
set(windows_common_tests common/command_line_test.cc
    common/gateway_config_test.cc common/gateway_job_test.cc
    common/line_kind_test.cc
    common/pair_move_test.cc common/path_helpers_test.cc
    common/run_frame_test.cc common/run_tally_test.cc
    common/status_line_test.cc common/status_screen_test.cc
    common/text_helpers_test.cc common/uucp_names_test.cc)
set(windows_fx_tests fx/fx_outbound_pass_test.cc)
set(windows_uupc_tests uupc/uupc_outbound_pass_test.cc)
set(windows_tools_tests tools/uupc_spool_name_test.cc)
set(windows_common_libs twcommon)
set(windows_fx_libs twfx)
set(windows_uupc_libs twuupc)
set(windows_tools_libs twtools)
foreach(dir common fx uupc tools)
  add_executable(${dir}_tests ${windows_${dir}_tests})
  target_link_libraries(${dir}_tests PRIVATE ${windows_${dir}_libs} twdrive
                        GTest::gtest_main)
  gtest_discover_tests(${dir}_tests DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 120)
endforeach()
