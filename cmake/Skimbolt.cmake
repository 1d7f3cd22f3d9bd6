# One static library per source folder from its *.cpp files, and one GoogleTest executable
# from its *_test.cpp files, registered with CTest under the label "unit" (or the given labels).
function(skimbolt_module name)
  cmake_parse_arguments(M "" "" "LIBS;TEST_LIBS;LABELS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(lib_sources ${all_sources})
  if(test_sources)
    list(REMOVE_ITEM lib_sources ${test_sources})
  endif()
  if(lib_sources)
    add_library(${name} STATIC ${lib_sources} ${headers})
    _skimbolt_rescan_moc_on_new_headers(${name} "${headers}")
    _skimbolt_unity(${name})
    _skimbolt_precompile(${name} "${M_LIBS}")
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_LIBS})
    _skimbolt_keep_platform_out(${name} ${lib_sources} ${headers})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_LIBS})
  endif()
  if(test_sources)
    skimbolt_test(${name}_test SOURCES ${test_sources} LIBS ${name} ${M_TEST_LIBS} LABELS ${M_LABELS})
  endif()
endfunction()

# The rooms of src/ take the platform through its interfaces: a file of theirs that includes
# platform/linux/ fails the build (checked whenever one of the room's files changes).
function(_skimbolt_keep_platform_out name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^\\.\\." OR folder MATCHES "^(platform|app|shell)(/|$)" OR folder STREQUAL "")
    return()
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_platform_includes.stamp)
  list(JOIN ARGN "|" files)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" -DSTAMP=${stamp}
      -P ${PROJECT_SOURCE_DIR}/cmake/keep_platform_out.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/keep_platform_out.cmake
    COMMENT "Checking that ${name} takes the platform through its interfaces" VERBATIM)
  target_sources(${name} PRIVATE ${stamp})
endfunction()

# Ninja's moc step reruns only for files it has seen before: when the globbed header list
# changes, drop its stamp so a newly added Q_OBJECT header is compiled by moc too.
function(_skimbolt_rescan_moc_on_new_headers name headers)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_headers.list)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${headers}")
    file(WRITE ${list_file} "${headers}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

# RETRY: the test drives an outside program (a browser, say) that may miss a beat on a loaded
# machine; a failing run gets one more (see tests/desktop/retry_once.sh).
function(skimbolt_test name)
  cmake_parse_arguments(T "RETRY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  _skimbolt_unity(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} skimbolt_test_support GTest::gmock)
  _skimbolt_precompile(${name} "Qt6::Widgets" <gtest/gtest.h> <gmock/gmock.h>)
  if(T_RETRY)
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/desktop/retry_once.sh ${name} $<TARGET_FILE:${name}>)
    set(timeout 600)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(timeout 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SKIMBOLT_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Qt's headers dominate compile time: precompile the common ones once per target. Targets
# that do not see Qt Widgets get the Core set only; further headers may follow the libraries.
# In unity batches the headers are parsed once per batch already, and building the precompiled
# header costs about as much as a batch: only a target of more than two batches gains from one.
set(SKIMBOLT_PCH_CORE <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
    <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QUrl>
    <functional> <memory> <optional> <string> <vector> <map>)
set(SKIMBOLT_PCH_WIDGETS <QtGui/QPainter> <QtGui/QColor> <QtGui/QIcon> <QtWidgets/QWidget>)
function(_skimbolt_precompile name libs)
  if(NOT SKIMBOLT_PRECOMPILED_HEADERS)
    return()
  endif()
  if(SKIMBOLT_UNITY_BUILD)
    get_target_property(sources ${name} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    math(EXPR batches "(${count} + ${SKIMBOLT_UNITY_BATCH} - 1) / ${SKIMBOLT_UNITY_BATCH}")
    if(batches LESS_EQUAL 2)
      return()
    endif()
  endif()
  set(headers ${SKIMBOLT_PCH_CORE})
  if(NOT name STREQUAL "skimbolt_platform")
    list(APPEND headers ${SKIMBOLT_PCH_WIDGETS})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers} ${ARGN})
endfunction()

# Compiling a folder's sources a few at a time in one compiler run ("unity" batches) parses the
# shared headers once per batch instead of once per file: the cold build takes far less time.
# File-local names therefore have to be unique within a target.
function(_skimbolt_unity name)
  if(SKIMBOLT_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SKIMBOLT_UNITY_BATCH})
  endif()
endfunction()
