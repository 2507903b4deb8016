// Asked for Wayland, the app takes XWayland on GNOME: mutter offers no layer-shell, so natively it
// could neither place the panel nor draw a click-through overlay.
import { desktopTier } from './lib/tier.mjs';

desktopTier('gnome', { variant: 'native', backend: 'wayland', doubleClick: true });
