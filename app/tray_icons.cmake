# The tray images: pixels drawn in code, and the same pictures as SVG drawings for desktops that
# draw icons from files, compiled in from app/icons.
set(tray_icon_entries "")
foreach(id default idle working control)
  set(svg_file ${CMAKE_CURRENT_LIST_DIR}/icons/${id}.svg)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg_file})
  file(READ ${svg_file} svg)
  string(APPEND tray_icon_entries "      {\"${id}\", R\"svg(${svg})svg\"},\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tray_icon_drawings.cpp @ONLY CONTENT [[
// Generated from app/icons by app/tray_icons.cmake.
#include "app/tray_icons.h"

#include <utility>

namespace vantorel::app {

std::string_view tray_icon_svg(std::string_view id) {
  static constexpr std::pair<std::string_view, std::string_view> kDrawings[] = {
@tray_icon_entries@  };
  for (const auto& [drawing, svg] : kDrawings) {
    if (drawing == id) return svg;
  }
  return {};
}

}  // namespace vantorel::app
]])

add_library(vantorel_tray_icons STATIC ${CMAKE_CURRENT_LIST_DIR}/tray_icons.cpp ${CMAKE_CURRENT_BINARY_DIR}/tray_icon_drawings.cpp)
target_link_libraries(vantorel_tray_icons PUBLIC vantorel_shell)
