# velto_embed_assets(<target> <folder> [DEPENDS <file>...]): a static library that provides
# velto::embedded_assets() over every file of <folder>, Brotli-compressed at build time by
# velto-embed-assets, which walks the folder itself. Without DEPENDS the folder's files, listed when
# CMake runs and re-checked on each build, are the inputs; with DEPENDS (a folder that a build step
# writes, such as its stamp file) those are.
function(velto_embed_assets target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
  if(arg_DEPENDS)
    set(inputs ${arg_DEPENDS})
  else()
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${folder}/*")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND velto-embed-assets ${out} ${folder}
    DEPENDS velto-embed-assets ${inputs}
    COMMENT "Compressing the page assets of ${folder}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC velto_base)
endfunction()
