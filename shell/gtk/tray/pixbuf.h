#pragma once

// Images of the platform interface as GdkPixbufs.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

// A new pixbuf holding a copy of `image`, or null when the image is empty or its pixel buffer
// does not match its size. The caller owns the reference.
GdkPixbuf* new_pixbuf(const Image& image);

}  // namespace vantorel::shell::gtk
