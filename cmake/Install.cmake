include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorncore)

install(TARGETS vorncore EXPORT vorncore INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/vorncore TYPE INCLUDE)
install(EXPORT vorncore NAMESPACE vorncore:: FILE vorncore-config.cmake DESTINATION ${package_dir})

write_basic_package_version_file(vorncore-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vorncore-config-version.cmake DESTINATION ${package_dir})

# Paths are relative to the file itself, so `cmake --install --prefix` gives a working package.
file(RELATIVE_PATH include_from_lib ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/vorncore.pc.in vorncore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorncore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
