# Common compile settings for every target of the project.
add_library(tarn_options INTERFACE)
target_include_directories(tarn_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(tarn_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(TARN_WARNINGS_AS_ERRORS)
  target_compile_options(tarn_options INTERFACE -Werror)
endif()
if(TARN_SANITIZE)
  target_compile_options(tarn_options INTERFACE -fsanitize=${TARN_SANITIZE} -fno-omit-frame-pointer)
  target_link_options(tarn_options INTERFACE -fsanitize=${TARN_SANITIZE})
endif()

# Third-party pieces every layer may use.
add_library(tarn_base_deps INTERFACE)
target_link_libraries(tarn_base_deps INTERFACE tarn_options nlohmann_json::nlohmann_json Threads::Threads)

# tarn_library(name folder deps...): a static library from the .cpp files of
# one folder (not its sub-folders); a folder without sources gives a
# header-only library so that later layers can already link to it.
function(tarn_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC tarn_options ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tarn_options ${ARGN})
  endif()
endfunction()

# tarn_test_folder(folder deps...): one GoogleTest program per test folder.
# Files named *JackTest.cpp start a private JACK server each; the machine
# allows only a few servers at once, so they form a program of their own
# whose tests never run side by side, each with a /dev/shm of its own where
# it can have one (JACK's table of servers and its clients' sockets are
# there, shared with every other JACK program of the machine). Taking turns,
# they are begun early (a high cost) so that their chain runs beside the rest.
# Where every such program gets a /dev/shm of its own, nothing of one
# server meets another, and these programs take turns on a second lock,
# jack_server_2, beside the standalone's tests, which hold jack_server.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/with-private-shm.sh
                        sh -c "grep -q '^tarn-shm /dev/shm ' /proc/self/mounts"
                RESULT_VARIABLE tarn_private_shm_result OUTPUT_QUIET ERROR_QUIET)
if(tarn_private_shm_result EQUAL 0)
  set(TARN_JACK_FOLDER_LOCK jack_server_2)
else()
  set(TARN_JACK_FOLDER_LOCK jack_server)
endif()
function(tarn_test_folder dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  set(jack_sources ${sources})
  list(FILTER sources EXCLUDE REGEX "JackTest\\.cpp$")
  list(FILTER jack_sources INCLUDE REGEX "JackTest\\.cpp$")
  string(REPLACE "/" "_" exe "tests_${dir}")
  if(sources)
    tarn_test_program(${exe} "${sources}" "LABELS;${dir}" ${ARGN})
  endif()
  if(jack_sources)
    tarn_test_program(${exe}_jack "${jack_sources}" "LABELS;${dir};RESOURCE_LOCK;${TARN_JACK_FOLDER_LOCK};COST;500" ${ARGN})
  endif()
endfunction()

function(tarn_test_program exe sources properties)
  add_executable(${exe} ${sources})
  if(exe MATCHES "_jack$")
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/with-private-shm.sh)
  endif()
  target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${exe} PRIVATE TARN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
