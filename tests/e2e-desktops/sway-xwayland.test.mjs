import { desktopTier } from './lib/tier.mjs';

desktopTier('sway', {
  variant: 'xwayland',
  backend: 'x11',
  known: {
    'a left click opens the panel next to the bar at the icon\'s end; a second click closes it':
      'sway centres the X11 panel in the middle of the screen and offers no work area to place it by',
    'with the agent\'s hand shown, a click on the window beneath reaches it':
      'the X11 overlay\'s empty input shape does not reach sway: it takes the click meant for the native Wayland window',
  },
});
