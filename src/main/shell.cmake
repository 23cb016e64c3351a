# The program's entry and its shell-side callbacks: setup hook, run-event and second-instance
# callbacks, the backend start-up and window-surface hooks.
include(${PROJECT_SOURCE_DIR}/src/platform/embed_assets.cmake)

add_library(velto_shell_entry STATIC
  ${CMAKE_CURRENT_LIST_DIR}/backend_startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpu_window_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_event_callbacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_app.cpp)
target_link_libraries(velto_shell_entry PUBLIC velto_platform velto_commands velto_runtime velto_config velto_webgpu_backend)

# velto_add_program(<name> <asset folder>): the program with the page of <asset folder> embedded.
function(velto_add_program name folder)
  velto_embed_assets(${name}_assets ${folder})
  add_executable(${name} ${PROJECT_SOURCE_DIR}/src/main/velto_main.cpp)
  target_link_libraries(${name} PRIVATE velto_shell_entry ${name}_assets)
endfunction()

set(VELTO_UI_DIST ${PROJECT_SOURCE_DIR}/ui/dist CACHE PATH "The built web interface that the program embeds")
if(EXISTS ${VELTO_UI_DIST}/index.html)
  velto_add_program(velto ${VELTO_UI_DIST})
  # The installed program folder, which scripts/package archives as the Linux package:
  # bin/velto, with the GPU library it loads in lib/ beside it.
  set_target_properties(velto PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS velto RUNTIME DESTINATION bin)
  install(FILES $<TARGET_FILE:wgpu_native> DESTINATION lib)
else()
  message(STATUS "velto: no built page in ${VELTO_UI_DIST}; the velto program is skipped")
endif()
