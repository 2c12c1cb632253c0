# Installed CMake package: find_package(QuorSparse CONFIG) gives QuorSparse::sycl (the host SYCL
# runtime), QuorSparse::cpu_sparse (the CPU sparse library) and, later, QuorSparse::sparse.
include(CMakePackageConfigHelpers)
set(QS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuorSparse)
install(EXPORT QuorSparseTargets NAMESPACE QuorSparse:: DESTINATION ${QS_CMAKE_DIR})
configure_package_config_file(cmake/QuorSparseConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorSparseConfig.cmake INSTALL_DESTINATION ${QS_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorSparseConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorSparseConfig.cmake
  ${PROJECT_BINARY_DIR}/QuorSparseConfigVersion.cmake DESTINATION ${QS_CMAKE_DIR})
