# velto_embed_assets(<target> <folder>): a static library that provides velto::embedded_assets()
# over every file of <folder>, Brotli-compressed at build time by velto-embed-assets.
# The file list is taken when CMake runs (the page is built before it) and re-checked on each build.
function(velto_embed_assets target folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND velto-embed-assets ${out} ${folder}
    DEPENDS velto-embed-assets ${files}
    COMMENT "Compressing the page assets of ${folder}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC velto_base)
endfunction()
