import { desktopTier } from './lib/tier.mjs';

desktopTier('sway', {
  variant: 'xwayland',
  backend: 'x11',
  known: {
    'a left click opens the panel next to the bar at the icon\'s end; a second one closes it':
      'sway centres the X11 panel in the middle of the screen and offers no work area to place it by',
    'the agent\'s hand is drawn above the other windows':
      'by design: through XWayland an overlay would take the clicks meant for native Wayland windows, so the ' +
      'app does not show it and says so in one line; natively on Wayland it is drawn',
  },
});
