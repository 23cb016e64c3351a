# The program's entry and its shell-side callbacks: the run that assembles them, setup hook,
# run-event and second-instance callbacks, the backend start-up and window-surface hooks.
include(${PROJECT_SOURCE_DIR}/src/platform/embed_assets.cmake)

add_library(velto_shell_entry STATIC
  ${CMAKE_CURRENT_LIST_DIR}/backend_startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpu_window_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_self_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_event_callbacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_program_argv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_app.cpp)
target_link_libraries(velto_shell_entry PUBLIC velto_platform velto_commands velto_runtime velto_config velto_webgpu_backend)
# Every program made from the entry binds all its symbols at load (-z now): a library that lacks
# one stops the program at once, also in the updater's self-check, not at the symbol's first use.
target_link_options(velto_shell_entry INTERFACE LINKER:-z,now)

# velto_add_program(<name> <asset folder> [DEPENDS <file>...]): the program with the page of
# <asset folder> embedded (DEPENDS: what writes that folder, see velto_embed_assets), in two
# pieces. <name>_program is the program library, lib<name>_program.so: the entry, its page and
# everything they use, exporting only the entry (program_entry.h). <name> is the executable, which
# links nothing but the C and C++ runtimes and the deep-link argument rules, so that the loader
# is done with it within about a millisecond: it takes a deep link out of its command line, then
# loads the library beside it (build folder) or in ../lib (installed folder) and runs it.
function(velto_add_program name folder)
  velto_embed_assets(${name}_assets ${folder} ${ARGN})
  add_library(${name}_program SHARED ${PROJECT_SOURCE_DIR}/src/main/program_entry.cpp)
  target_link_libraries(${name}_program PRIVATE velto_shell_entry ${name}_assets)
  # Only the entry is exported: the static libraries' symbols stay inside the library, as they
  # stayed inside the executable.
  target_link_options(${name}_program PRIVATE LINKER:--exclude-libs,ALL)
  # The library finds the GPU library beside itself, in the build folder as in the installed one:
  # the build folder holds a link to it. (A build run path that the install step rewrites would
  # carry a trailing empty entry, the current folder, which CMake leaves there for the rewrite.)
  set_target_properties(${name}_program PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH TRUE INSTALL_RPATH "$ORIGIN")
  add_custom_command(TARGET ${name}_program POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:wgpu_native>
            $<TARGET_FILE_DIR:${name}_program>/$<TARGET_FILE_NAME:wgpu_native>
    VERBATIM)

  add_executable(${name} ${PROJECT_SOURCE_DIR}/src/main/velto_main.cpp)
  target_link_libraries(${name} PRIVATE velto_deep_link_arguments ${CMAKE_DL_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE VELTO_PROGRAM_LIBRARY="$<TARGET_FILE_NAME:${name}_program>")
  target_link_options(${name} PRIVATE LINKER:-z,now)
  # Building the program builds both pieces.
  add_dependencies(${name} ${name}_program)
endfunction()

# The web interface is a build step: type-checked and bundled by Vite into ui/dist only when its
# sources, its unit tests (the type check covers them), its configuration or its lock file
# changed, so a build of an unchanged checkout does nothing here. The stamp records the last build
# of this build folder.
set(VELTO_UI ${PROJECT_SOURCE_DIR}/ui)
find_program(VELTO_NPX npx)
if(EXISTS ${VELTO_UI}/package.json AND VELTO_NPX)
  file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS
    ${VELTO_UI}/src/* ${VELTO_UI}/public/* ${VELTO_UI}/tests/unit/*)
  file(GLOB ui_config CONFIGURE_DEPENDS
    ${VELTO_UI}/*.html ${VELTO_UI}/package.json ${VELTO_UI}/package-lock.json
    ${VELTO_UI}/vite.config.* ${VELTO_UI}/tsconfig*.json)
  set(ui_stamp ${CMAKE_CURRENT_BINARY_DIR}/ui-dist.stamp)
  add_custom_command(
    OUTPUT ${ui_stamp}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/build.d/50-ui.sh
    COMMAND ${CMAKE_COMMAND} -E touch ${ui_stamp}
    DEPENDS ${ui_inputs} ${ui_config} ${PROJECT_SOURCE_DIR}/scripts/build.d/50-ui.sh
    COMMENT "Building the web interface into ui/dist"
    USES_TERMINAL
    VERBATIM)
  velto_add_program(velto ${VELTO_UI}/dist DEPENDS ${ui_stamp})
  set_property(GLOBAL PROPERTY VELTO_UI_STAMP ${ui_stamp})
elseif(EXISTS ${VELTO_UI}/dist/index.html)
  velto_add_program(velto ${VELTO_UI}/dist)
else()
  message(STATUS "velto: no web interface to build (ui/ or npx missing); the velto program is skipped")
endif()
if(TARGET velto)
  # The installed program folder, which scripts/package archives as the Linux package:
  # bin/velto, with the program library and the GPU library it loads in lib/.
  install(TARGETS velto RUNTIME DESTINATION bin)
  install(TARGETS velto_program LIBRARY DESTINATION lib)
  install(FILES $<TARGET_FILE:wgpu_native> DESTINATION lib)
endif()
