# Install rules and package files: the shared object, both public headers, a
# CMake package (imported target kestrune::indexer-client) and a pkg-config
# file, plus the command-line host and its sample answers when it is built.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VUND_PKG kestrune-quorvane-indexer-client)
set(VUND_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${VUND_PKG})

set_target_properties(kestrune-quorvane-indexer-client PROPERTIES
    EXPORT_NAME indexer-client)
install(TARGETS kestrune-quorvane-indexer-client
        EXPORT vund-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
    ${PROJECT_SOURCE_DIR}/include/kestrune-quorvane-indexer-client.h
    ${PROJECT_SOURCE_DIR}/include/kestrune-io.h
    ${VUND_GENERATED_INCLUDE}/kestrune-quorvane-indexer-client-version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT vund-targets
        NAMESPACE kestrune::
        FILE ${VUND_PKG}-targets.cmake
        DESTINATION ${VUND_CMAKE_DIR})
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/${VUND_PKG}-config.cmake.in
    ${PROJECT_BINARY_DIR}/${VUND_PKG}-config.cmake
    INSTALL_DESTINATION ${VUND_CMAKE_DIR})
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/${VUND_PKG}-config-version.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/${VUND_PKG}-config.cmake
    ${PROJECT_BINARY_DIR}/${VUND_PKG}-config-version.cmake
    DESTINATION ${VUND_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own place, so the tree can
# be installed anywhere (cmake --install --prefix) or moved afterwards.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VUND_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VUND_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH VUND_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" VUND_PC_UP "${VUND_PC_UP}")
  set(VUND_PC_PREFIX "\${pcfiledir}/${VUND_PC_UP}")
  set(VUND_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VUND_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VUND_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/${VUND_PKG}.pc.in
               ${PROJECT_BINARY_DIR}/${VUND_PKG}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${VUND_PKG}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET kestrune-indexer)
  install(TARGETS kestrune-indexer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
          DESTINATION ${KI_EXAMPLES_DESTINATION})
endif()
