# Renders the program's icon from its one source drawing (icons/velto.mvg) with ImageMagick:
#   cmake -DCONVERT=<convert> -DSOURCE=<mvg> -DOUT=<folder> -DNAME=<icon name> -P render_icons.cmake
# writes <folder>/window_icon.cpp (the 16 x 16 RGBA window icon compiled into the configuration)
# and <folder>/hicolor/<n>x<n>/apps/<icon name>.png at the usual sizes.
foreach(size 16 24 32 48 64 128 256)
  set(dir ${OUT}/hicolor/${size}x${size}/apps)
  file(MAKE_DIRECTORY ${dir})
  execute_process(
    COMMAND ${CONVERT} -background none mvg:${SOURCE} -resize ${size}x${size} -depth 8 PNG32:${dir}/${NAME}.png
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot render the ${size}x${size} icon from ${SOURCE}")
  endif()
endforeach()

execute_process(
  COMMAND ${CONVERT} -background none mvg:${SOURCE} -resize 16x16 -depth 8 rgba:${OUT}/window_icon.rgba
  RESULT_VARIABLE result)
file(SIZE ${OUT}/window_icon.rgba bytes)
if(NOT result EQUAL 0 OR NOT bytes EQUAL 1024)
  message(FATAL_ERROR "cannot render the 16x16 window icon from ${SOURCE}")
endif()
file(READ ${OUT}/window_icon.rgba hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes_list "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes_list "${bytes_list}")
file(WRITE ${OUT}/window_icon.cpp.part
"// Generated from ${SOURCE} by config/render_icons.cmake. Do not edit.
#include \"config/app_config.h\"

namespace velto {

std::span<const std::uint8_t> window_icon_rgba() {
  static constexpr std::uint8_t pixels[] = {
    ${bytes_list}
  };
  return pixels;
}

}  // namespace velto
")
file(COPY_FILE ${OUT}/window_icon.cpp.part ${OUT}/window_icon.cpp ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}/window_icon.cpp.part ${OUT}/window_icon.rgba)
