# vorna_library(<target> [DEPS <libs>...])
#   One library per folder: every .cpp directly in the calling folder (a subfolder with its own
#   CMakeLists.txt is a target of its own); public include dir = the folder.
function(vorna_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vorna_test_dir(<name> LABEL <label> [COST <n>] DEPS <libs>...)
#   One test executable per tests/<area> folder built from every *_test.cpp in it; each GoogleTest
#   case becomes a ctest test carrying the label. A folder of long tests gives them a COST, so a run
#   with no timings of its own yet starts them first instead of ending on them.
function(vorna_test_dir name)
  cmake_parse_arguments(ARG "" "LABEL;COST" "DEPS" ${ARGN})
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE VORNA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" COST ${ARG_COST}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()
