import { desktopTier } from './lib/tier.mjs';

desktopTier('kde', {
  backend: 'x11',
  known: {
    'the tray icon can be seen on the panel': 'the not-paired icon is a faint light blob on the Breeze panel',
  },
});
