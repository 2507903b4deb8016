import { desktopTier } from './lib/tier.mjs';

desktopTier('mate', {
  backend: 'x11',
  known: {
    'the tray icon can be seen on the panel': 'the light icon is all but invisible on MATE\'s light panel',
    'a left click opens the panel next to the bar at the icon\'s end; a second click closes it':
      'MATE sends Activate(0, 25) wherever its icon is, and the panel opens at the top-left corner',
  },
});
