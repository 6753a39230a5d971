# Install rules beyond the library and the header (installed by the top level):
# the tool, the CMake package (velpra::velpra) and the pkg-config file.
include(CMakePackageConfigHelpers)

set(VELPRA_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velpra)

if(TARGET velpra_tool)
  install(TARGETS velpra_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/doc/velpra.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The print filter goes where the print system looks for filters; in the
# build tree it has a name of its own beside the tool.
if(TARGET velpra_cups_filter)
  install(PROGRAMS $<TARGET_FILE:velpra_cups_filter> DESTINATION ${VELPRA_CUPS_FILTER_DIR} RENAME velpra)
endif()

install(EXPORT velpraTargets
  NAMESPACE velpra::
  FILE velpraTargets.cmake
  DESTINATION ${VELPRA_CMAKE_PACKAGE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velpraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/velpraConfig.cmake
  INSTALL_DESTINATION ${VELPRA_CMAKE_PACKAGE_DIR})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/velpraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/velpraConfig.cmake ${CMAKE_BINARY_DIR}/velpraConfigVersion.cmake
  DESTINATION ${VELPRA_CMAKE_PACKAGE_DIR})

# velpra.pc names the prefix chosen at install time (cmake --install --prefix),
# so it is written while installing rather than while configuring.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VELPRA_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(VELPRA_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VELPRA_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VELPRA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(VELPRA_PC_VERSION ${PROJECT_VERSION})
set(VELPRA_PC_PREFIX "@VELPRA_PC_PREFIX@") # filled in by the install step below
configure_file(${CMAKE_CURRENT_LIST_DIR}/velpra.pc.in ${CMAKE_BINARY_DIR}/velpra.pc.template @ONLY)
install(CODE "
  set(VELPRA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/velpra.pc.template\" \"${CMAKE_BINARY_DIR}/velpra.pc\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/velpra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
