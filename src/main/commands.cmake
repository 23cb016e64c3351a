# The command surface: names, dispatcher, handlers, readiness; and velto-headless.
add_library(velto_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/command_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers/media_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers/node_graph_compile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers/preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers/program_handlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers/readiness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers/state_pushes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handlers/transport.cpp)
target_link_libraries(velto_commands PUBLIC velto_runtime velto_model nlohmann_json::nlohmann_json
  PRIVATE velto_webgpu velto_engine velto_parallel_import velto_thumbnail velto_preview)

# velto-headless: the whole native program without a window, driven through stdin and stdout.
add_library(velto_headless_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/headless/host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/line_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/main_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/png_frame_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/real_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/request_line.cpp)
target_link_libraries(velto_headless_host PUBLIC velto_commands PRIVATE velto_webgpu_backend)

add_executable(velto-headless ${CMAKE_CURRENT_LIST_DIR}/headless/headless_main.cpp)
target_link_libraries(velto-headless PRIVATE velto_headless_host)
