# The installed SDK: a CMake package (find_package(comrt CONFIG)) and a
# pkg-config file, both relocatable with the prefix.
include(CMakePackageConfigHelpers)

set(COMRT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/comrt)
set(COMRT_TYPELIB_INSTALL ${CMAKE_INSTALL_DATADIR}/packrill/Packrill.tlb)
set(COMRT_COMREG_INSTALL ${CMAKE_INSTALL_BINDIR}/comreg)

install(EXPORT comrtTargets NAMESPACE comrt:: DESTINATION ${COMRT_PACKAGE_DIR} COMPONENT Development)
configure_package_config_file(cmake/comrtConfig.cmake.in ${CMAKE_BINARY_DIR}/comrtConfig.cmake
  INSTALL_DESTINATION ${COMRT_PACKAGE_DIR}
  PATH_VARS COMRT_TYPELIB_INSTALL COMRT_COMREG_INSTALL)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/comrtConfigVersion.cmake
  VERSION ${COMRT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/comrtConfig.cmake ${CMAKE_BINARY_DIR}/comrtConfigVersion.cmake
  DESTINATION ${COMRT_PACKAGE_DIR} COMPONENT Development)

configure_file(cmake/comrt.pc.in ${CMAKE_BINARY_DIR}/comrt.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/comrt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
