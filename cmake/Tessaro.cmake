# Shared build helpers.

# tessaro_precompile(<target> <qt>): in the fuzzing build, which CI compiles from nothing on few cores, targets
# of three or more sources parse the standard library, GoogleTest (programs) and, where <qt> is true, Qt Widgets
# once, from a precompiled header. Other builds compile without one, so that they prove each file's own
# includes.
function(tessaro_precompile target qt)
  get_target_property(_sources ${target} SOURCES)
  list(LENGTH _sources _count)
  if(NOT TESSARO_FUZZ OR _count LESS 3)
    return()
  endif()
  set(_headers <algorithm> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex> <optional>
               <set> <string> <thread> <vector>)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    list(APPEND _headers <gtest/gtest.h>)
  endif()
  if(qt)
    list(APPEND _headers <QtWidgets/QtWidgets>)
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
  # Without the header's time stamp in it, ccache can keep what was compiled with it (scripts/deps).
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()

# tessaro_layer(<name> [QT] SOURCES...): a static library for one platform layer or module part.
# Sources default to every *.cpp beside the calling CMakeLists.txt.
function(tessaro_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
  endif()
  tessaro_precompile(${name} "${ARG_QT}")
endfunction()

# What every test runs with: a time limit (a test may set a longer one of its own) and the environment. A
# variable added to this list reaches every test, the GoogleTest cases and the tests folders add themselves.
set(TESSARO_TEST_TIMEOUT 300)
set(TESSARO_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "TESSARO_TEST_HELPERS=${CMAKE_BINARY_DIR}/tests"
    "TESSARO_NO_REAL_DRIVES=1")

# tessaro_tests(<name> [QT] DEPS...): one GoogleTest program from every *.cpp in the calling folder's tests/
# (or SOURCES given); each test case runs as its own ctest test. Window tests run offscreen.
function(tessaro_tests name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE testsupport_qt ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE testsupport ${ARG_DEPS})
  endif()
  if(TESSARO_FUZZ)
    # The fuzzing build also runs every test: the tests' own code needs the sanitizers but not optimising,
    # which would double its compile time.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  set(_qt ${ARG_QT})
  if("Qt6::Test" IN_LIST ARG_DEPS)
    set(_qt TRUE)
  endif()
  tessaro_precompile(${name} "${_qt}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # The discovery hands its PROPERTIES on split at every ';', so a list (the environment) cannot pass through
  # it: a file ctest reads after the discovered cases gives them the limit and the environment.
  set(_limits ${CMAKE_CURRENT_BINARY_DIR}/${name}_limits.cmake)
  file(GENERATE OUTPUT ${_limits} CONTENT
"if(DEFINED ${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES TIMEOUT ${TESSARO_TEST_TIMEOUT}
                       ENVIRONMENT [==[${TESSARO_TEST_ENVIRONMENT}]==])
elseif(NOT EXISTS [==[$<TARGET_FILE:${name}>]==])
  set_tests_properties(${name}_NOT_BUILT PROPERTIES TIMEOUT ${TESSARO_TEST_TIMEOUT}
                       ENVIRONMENT [==[${TESSARO_TEST_ENVIRONMENT}]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_limits})
endfunction()

# tessaro_test_limits(): gives every test added by add_test in the calling folder the common environment
# (before its own variables, which win) and the common time limit where it sets none. Call it at the end of
# a CMakeLists.txt that adds tests itself.
function(tessaro_test_limits)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    get_test_property(${_test} TIMEOUT _timeout)
    if(NOT _timeout)
      set_tests_properties(${_test} PROPERTIES TIMEOUT ${TESSARO_TEST_TIMEOUT})
    endif()
    get_test_property(${_test} ENVIRONMENT _own)
    set(_environment ${TESSARO_TEST_ENVIRONMENT})
    if(_own)
      list(APPEND _environment ${_own})
    endif()
    set_tests_properties(${_test} PROPERTIES ENVIRONMENT "${_environment}")
  endforeach()
endfunction()

# String tables: every deliverable gathers its res/strings.<lang>.txt files into one compiled-in table per
# language. tessaro_string_tables(<target> <folder>...) generates and adds the sources to <target>.
set(TESSARO_LANGUAGES en de fr it es CACHE INTERNAL "")
function(tessaro_string_tables target)
  set(_out_dir ${CMAKE_CURRENT_BINARY_DIR}/strings_${target})
  set(_sources)
  foreach(_lang IN LISTS TESSARO_LANGUAGES)
    set(_files)
    foreach(_dir IN LISTS ARGN)
      file(GLOB _found CONFIGURE_DEPENDS ${_dir}/res/*.${_lang}.txt)
      list(APPEND _files ${_found})
    endforeach()
    set(_out ${_out_dir}/strings_${_lang}.cpp)
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -DLANG=${_lang} -DOUT=${_out} "-DFILES=${_files}"
              -P ${CMAKE_SOURCE_DIR}/cmake/EmbedStrings.cmake
      DEPENDS ${_files} ${CMAKE_SOURCE_DIR}/cmake/EmbedStrings.cmake
      COMMENT "String table ${_lang} for ${target}" VERBATIM)
    list(APPEND _sources ${_out})
  endforeach()
  target_sources(${target} PRIVATE ${_sources})
endfunction()

# Version records: tessaro_version_record(<target> <module> <description>) compiles the module's version
# record into the file's ".tessaro.version" section, where the Info sheet and the diagnostic report read
# it from the file itself (osinfo::ReadFileVersionRecord) without loading the module.
function(tessaro_version_record target module description)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/version_record_${target}.cpp)
  set(_version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  file(GENERATE OUTPUT ${_out} CONTENT
"// Generated by tessaro_version_record: the version record of ${module}.
[[gnu::used, gnu::retain, gnu::section(\".tessaro.version\")]] static const char kVersionRecord[] =
    \"TESSARO-VERSION\\0\" \"${module}\\0\" \"${_version}\\0\" \"$<$<CONFIG:Debug>:prerelease>\\0\" \"${description}\\0\"
    \"${TESSARO_COPYRIGHT}\";
")
  target_sources(${target} PRIVATE ${_out})
endfunction()

# tessaro_fuzz_target(<name> SOURCE <file> DEPS...): a libFuzzer program of fuzz/<file> beside the calling
# CMakeLists.txt, built only with TESSARO_FUZZ (scripts/fuzz). Its seeds, made by our own writers, live in
# fuzz/corpus/<name>/; scripts/fuzz runs every target listed in <build>/fuzz-targets.txt.
function(tessaro_fuzz_target name)
  if(NOT TESSARO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_targets ${name})
  set_property(GLOBAL APPEND PROPERTY TESSARO_FUZZ_TARGETS ${name})
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt
       "${name} ${CMAKE_BINARY_DIR}/fuzz/${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}\n")
endfunction()

# tessaro_instrument_fuzzed(): called once every target is known. The fuzz programs and every library of ours
# they link, directly or not, compile with the fuzzer's coverage; nothing else does. Coverage is what guides
# the fuzzer, and elsewhere it would only slow the compile (about a third more) and the tests.
function(tessaro_instrument_fuzzed)
  get_property(_todo GLOBAL PROPERTY TESSARO_FUZZ_TARGETS)
  set(_seen "")
  while(_todo)
    list(POP_FRONT _todo _target)
    # Linked names may come wrapped, as $<LINK_ONLY:name> from a static library's own links.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" _target "${_target}")
    if(NOT TARGET ${_target} OR _target IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_target})
    get_target_property(_imported ${_target} IMPORTED)
    get_target_property(_type ${_target} TYPE)
    if(_imported OR _type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    target_compile_options(${_target} PRIVATE -fsanitize=fuzzer-no-link)
    foreach(_property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(_links ${_target} ${_property})
      if(_links)
        list(APPEND _todo ${_links})
      endif()
    endforeach()
  endwhile()
endfunction()
