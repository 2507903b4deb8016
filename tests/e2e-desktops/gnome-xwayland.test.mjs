import { desktopTier } from './lib/tier.mjs';

desktopTier('gnome', {
  variant: 'xwayland',
  backend: 'x11',
  menuOnClick: true,
  known: {
    'a left click opens the panel next to the bar at the icon\'s end; a second click closes it':
      'the AppIndicator extension shows its menu on a left click; the panel opens from "Open vantorel…"',
  },
});
