import { desktopTier } from './lib/tier.mjs';

const noWayland = 'the app does not start on Wayland: with GDK_BACKEND=wayland it stops with "cannot open the display"';

desktopTier('sway', {
  variant: 'native',
  backend: 'wayland',
  known: {
    'the tray icon can be seen on the panel': noWayland,
    'a left click opens the panel next to the bar at the icon\'s end; a second click closes it': noWayland,
    'a right click on the icon opens the menu, and a click elsewhere closes it': noWayland,
    'the panel hides when another window takes the focus': noWayland,
    'the agent\'s hand is drawn above the other windows': noWayland,
    'with the agent\'s hand shown, a click on the window beneath reaches it': noWayland,
  },
});
