# Installation: the public header, the shared library (versioned SONAME), a static library, a
# CMake package (find_package(kro) -> kro::kro, kro::kro_static) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(kro_static STATIC $<TARGET_OBJECTS:kro_objects>)
set_target_properties(kro_static PROPERTIES OUTPUT_NAME kro EXPORT_NAME kro_static)
target_include_directories(kro_static PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The archive holds C++ objects: a program linked by the C compiler needs the C++ runtime named
# as well (thread-safe statics call into it). It is what the C++ compiler links beyond what the
# C compiler links anyway (libstdc++ with GCC, libc++ with clang's own runtime).
set(KRO_CXX_RUNTIME ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
  list(REMOVE_ITEM KRO_CXX_RUNTIME ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
endif()
list(REMOVE_ITEM KRO_CXX_RUNTIME m)
list(REMOVE_DUPLICATES KRO_CXX_RUNTIME)
target_link_libraries(kro_static PUBLIC Threads::Threads m ${KRO_CXX_RUNTIME})

install(FILES ${PROJECT_SOURCE_DIR}/include/kro.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS kro kro_static EXPORT kroTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(KRO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kro)
install(EXPORT kroTargets NAMESPACE kro:: DESTINATION ${KRO_CMAKE_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/kroConfig.cmake.in
     "@PACKAGE_INIT@\n"
     "include(CMakeFindDependencyMacro)\n"
     "find_dependency(Threads)\n"
     "include(\"\${CMAKE_CURRENT_LIST_DIR}/kroTargets.cmake\")\n"
     "check_required_components(kro)\n")
configure_package_config_file(${PROJECT_BINARY_DIR}/kroConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/kroConfig.cmake
                              INSTALL_DESTINATION ${KRO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kroConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kroConfig.cmake ${PROJECT_BINARY_DIR}/kroConfigVersion.cmake
        DESTINATION ${KRO_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own place, so an installed tree can move.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(KRO_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(KRO_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(KRO_PC_PREFIX "\${pcfiledir}/../..")
  string(REGEX MATCHALL "/" KRO_LIBDIR_SLASHES "${CMAKE_INSTALL_LIBDIR}")
  foreach(slash ${KRO_LIBDIR_SLASHES})
    string(APPEND KRO_PC_PREFIX "/..")
  endforeach()
  set(KRO_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
set(KRO_PC_PRIVATE "-lpthread -lm")
foreach(lib ${KRO_CXX_RUNTIME})
  if(lib MATCHES "^[-/]")
    string(APPEND KRO_PC_PRIVATE " ${lib}")  # a flag or a full path already
  else()
    string(APPEND KRO_PC_PRIVATE " -l${lib}")
  endif()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/kro.pc
     "prefix=${KRO_PC_PREFIX}\n"
     "libdir=${KRO_PC_LIBDIR}\n"
     "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n"
     "\n"
     "Name: kro\n"
     "Description: Exact geometric image resampling (zoom, decimation, resize)\n"
     "Version: ${PROJECT_VERSION}\n"
     "Libs: -L\${libdir} -lkro\n"
     "Libs.private: ${KRO_PC_PRIVATE}\n"
     "Cflags: -I\${includedir}\n")
install(FILES ${PROJECT_BINARY_DIR}/kro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The install test: install into a temporary prefix and build examples/ against it with both
# find_package and pkg-config.
if(KRO_BUILD_TESTS)
  set(KRO_INSTALL_TEST_FLAGS "")
  if(KRO_SANITIZE)
    set(KRO_INSTALL_TEST_FLAGS "-fsanitize=address,undefined")
  endif()
  add_test(NAME kro_install_test
           COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/install_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR}/examples ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER}
                   "${KRO_INSTALL_TEST_FLAGS}")
  set_tests_properties(kro_install_test PROPERTIES TIMEOUT 300)
endif()
