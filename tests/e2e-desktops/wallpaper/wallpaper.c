// Gives an X screen a wallpaper, as a desktop's own background program would, so that a dark
// window on it can be told from the bare desktop. A solid colour is set as the root window's
// background pixmap and announced in _XROOTPMAP_ID, which compositing window managers draw.
// Usage: wallpaper [#rrggbb]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "wallpaper: cannot open the display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  XColor colour;
  if (!XParseColor(display, DefaultColormap(display, screen), argc > 1 ? argv[1] : "#3a5f7d", &colour) ||
      !XAllocColor(display, DefaultColormap(display, screen), &colour)) {
    fprintf(stderr, "wallpaper: not a colour\n");
    return 2;
  }
  int width = DisplayWidth(display, screen);
  int height = DisplayHeight(display, screen);
  Pixmap pixmap = XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
  GC gc = XCreateGC(display, pixmap, 0, NULL);
  XSetForeground(display, gc, colour.pixel);
  XFillRectangle(display, pixmap, gc, 0, 0, width, height);
  XFreeGC(display, gc);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  Atom id = XInternAtom(display, "_XROOTPMAP_ID", False);
  Atom esetroot = XInternAtom(display, "ESETROOT_PMAP_ID", False);
  XChangeProperty(display, root, id, XA_PIXMAP, 32, PropModeReplace, (unsigned char *)&pixmap, 1);
  XChangeProperty(display, root, esetroot, XA_PIXMAP, 32, PropModeReplace, (unsigned char *)&pixmap, 1);
  // The pixmap outlives this program.
  XSetCloseDownMode(display, RetainPermanent);
  XCloseDisplay(display);
  return 0;
}
