# The tray images: pixels drawn in code, and the same images as named SVG icons for hosts that draw
# themed icons, compiled in from app/icons.
set(tray_icon_entries "")
foreach(name vantorel-default-symbolic vantorel-idle-symbolic vantorel-working-symbolic vantorel-control)
  set(svg_file ${CMAKE_CURRENT_LIST_DIR}/icons/${name}.svg)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg_file})
  file(READ ${svg_file} svg)
  string(APPEND tray_icon_entries "      {\"${name}\", R\"svg(${svg})svg\"},\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tray_icon_theme.cpp @ONLY CONTENT [[
// Generated from app/icons by app/tray_icons.cmake.
#include "app/tray_icons.h"

namespace vantorel::app {

const std::vector<shell::ThemeIcon>& tray_icon_theme() {
  static const std::vector<shell::ThemeIcon> icons{
@tray_icon_entries@  };
  return icons;
}

}  // namespace vantorel::app
]])

add_library(vantorel_tray_icons STATIC ${CMAKE_CURRENT_LIST_DIR}/tray_icons.cpp ${CMAKE_CURRENT_BINARY_DIR}/tray_icon_theme.cpp)
target_link_libraries(vantorel_tray_icons PUBLIC vantorel_shell)
