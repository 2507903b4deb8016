# The tray images, drawn in code.
add_library(vantorel_tray_icons STATIC ${CMAKE_CURRENT_LIST_DIR}/tray_icons.cpp)
target_link_libraries(vantorel_tray_icons PUBLIC vantorel_shell)
