# The SDK as a package for other CMake projects (install component "sdk"): find_package(Tarvo)
# gives Tarvo::engine, Tarvo::engine_net, Tarvo::engine_analytics, Tarvo::sdk, Tarvo::ads_mediation,
# Tarvo::platform_flurry, Tarvo::analytics_manager (and Tarvo::platform_chartboost with
# Tarvo::ads_chartboost when they are built), their headers under include/tarvo, and the
# SDK's default module assets in TARVO_ASSETS_DIR.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARVO_EXPORTED engine engine_net engine_image engine_analytics tarvo_sdk platform_flurry tarvo_analytics_manager)
set_target_properties(tarvo_sdk PROPERTIES EXPORT_NAME sdk)
set_target_properties(tarvo_analytics_manager PROPERTIES EXPORT_NAME analytics_manager)
list(APPEND TARVO_EXPORTED tarvo_ads_mediation)
set_target_properties(tarvo_ads_mediation PROPERTIES EXPORT_NAME ads_mediation)
if(TARGET tarvo_ads_chartboost AND TARGET platform_chartboost)
  list(APPEND TARVO_EXPORTED platform_chartboost tarvo_ads_chartboost)
  set_target_properties(tarvo_ads_chartboost PROPERTIES EXPORT_NAME ads_chartboost)
endif()
foreach(target ${TARVO_EXPORTED})
  target_include_directories(${target} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tarvo>)
endforeach()

install(TARGETS ${TARVO_EXPORTED} EXPORT TarvoTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk)
# Headers of what is installed only: not the window and renderer (engine/render), the test
# helpers, the combat template, the native Android library's stand-in or its browser.
install(DIRECTORY engine sdk platform DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvo COMPONENT sdk
  FILES_MATCHING PATTERN "*.hpp"
  PATTERN "testing" EXCLUDE PATTERN "render" EXCLUDE PATTERN "combat" EXCLUDE PATTERN "android" EXCLUDE PATTERN "chromium" EXCLUDE)
# The manager's template and every module asset there is, so whatever the template lists is
# in the package.
set(TARVO_ASSETS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tarvo/assets)
install(DIRECTORY assets/templates assets/modules DESTINATION ${TARVO_ASSETS_INSTALL_DIR} COMPONENT sdk
  FILES_MATCHING PATTERN "*.json")
# What scripts/install-sdk builds: the package's libraries and nothing else.
add_custom_target(tarvo_package)
add_dependencies(tarvo_package ${TARVO_EXPORTED})

set(TARVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvo)
install(EXPORT TarvoTargets NAMESPACE Tarvo:: DESTINATION ${TARVO_CMAKE_DIR} COMPONENT sdk)
configure_package_config_file(cmake/TarvoConfig.cmake.in ${PROJECT_BINARY_DIR}/TarvoConfig.cmake
  INSTALL_DESTINATION ${TARVO_CMAKE_DIR} PATH_VARS TARVO_ASSETS_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarvoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarvoConfig.cmake ${PROJECT_BINARY_DIR}/TarvoConfigVersion.cmake
  DESTINATION ${TARVO_CMAKE_DIR} COMPONENT sdk)
