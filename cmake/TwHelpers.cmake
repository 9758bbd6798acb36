# tw_library(NAME [RECURSE] [LIBS ...]): a static library of every .cpp/.c in
# the calling folder (and its subfolders with RECURSE), with the source root
# as its public include root.
function(tw_library name)
  cmake_parse_arguments(L "RECURSE" "" "LIBS;INCLUDES" ${ARGN})
  if(L_RECURSE)
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  else()
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${L_INCLUDES})
  if(L_LIBS)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  endif()
endfunction()

# Every test runs with glibc's allocator filling each block it hands out
# (and each block freed) with a set byte, so a heap byte read before it was
# written shows as a wrong value in any test, not as a zero by luck. One
# modification alone (a list of several would be split up on its way
# through gtest_discover_tests).
set(TW_TEST_ENVIRONMENT_MODIFICATION "MALLOC_PERTURB_=set:165")

# tw_test(NAME SOURCES ... LIBS ... [LABELS ...]): a GoogleTest executable
# registered test by test with CTest. Its main (tests/kit/main) gives each
# run a fresh home folder of its own (HOME and the XDG folders).
function(tw_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tw_test_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # A test program's own sources (not the libraries it tests) are optimised
  # lightly and carry line tables only: their large test bodies cost three
  # quarters of an optimised build's compiling at -O2 -g, for tests that run
  # in seconds either way. Every frame of a failure still names its line.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og -g1>)
  set(_labels ${T_LABELS})
  if(NOT _labels)
    set(_labels unit)
  endif()
  # Every build tree has its own temporary folder for the tests, so builds
  # that test side by side on one machine never share or leave files for each
  # other.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${_labels}" TIMEOUT 600 ENVIRONMENT "TEST_TMPDIR=${CMAKE_BINARY_DIR}/test-tmp"
      ENVIRONMENT_MODIFICATION "${TW_TEST_ENVIRONMENT_MODIFICATION}")
endfunction()

# tw_script_test(NAME COMMAND command [args ...]): a test run by a command
# other than a GoogleTest program (a script, a compiler). The command runs
# through cmake/fresh-home.sh, which gives it a fresh home folder as the
# GoogleTest programs' main does. Labels and other properties are set by
# the caller.
function(tw_script_test name)
  cmake_parse_arguments(T "" "" "COMMAND" ${ARGN})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/fresh-home.sh ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TEST_TMPDIR=${CMAKE_BINARY_DIR}/test-tmp"
    ENVIRONMENT_MODIFICATION "${TW_TEST_ENVIRONMENT_MODIFICATION}")
endfunction()

# tw_plugin(NAME OUTPUT_NAME SUFFIX [TEST]): a shared library that exports
# only its entry points (hidden visibility), bound to its own symbols. The
# shipped ones land in plugins/ (the folder a user points a host at), test
# probes (TEST) in test-plugins/.
function(tw_plugin name)
  cmake_parse_arguments(P "TEST" "OUTPUT_NAME;SUFFIX" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  if(NOT TW_SANITIZE AND NOT TW_TSAN)
    # With sanitizers the runtime comes from the host executable.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(P_TEST)
    set(_folder ${CMAKE_BINARY_DIR}/test-plugins)
  else()
    set(_folder ${CMAKE_BINARY_DIR}/plugins)
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${_folder})
  if(P_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME})
  endif()
  if(P_SUFFIX)
    set_target_properties(${name} PROPERTIES SUFFIX ${P_SUFFIX})
  endif()
endfunction()

# tw_embed_files(TARGET FUNCTION ns::Name HEADER dir/Name.h FILES ...): builds
# the files into the target (their bytes, not decoded forms), reached
# through `const std::vector<platform::EmbeddedFile>& ns::Name()`, which
# HEADER declares.
function(tw_embed_files target)
  cmake_parse_arguments(E "" "FUNCTION;HEADER" "FILES" ${ARGN})
  list(JOIN E_FILES "|" _list)
  string(REPLACE "::" "_" _stem "${E_FUNCTION}")
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${_stem}.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_out} -DFUNCTION=${E_FUNCTION} -DHEADER=${E_HEADER} "-DFILES=${_list}"
      -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${E_FILES} ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Building ${E_FUNCTION}'s files into ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()
