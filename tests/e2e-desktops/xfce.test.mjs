import { desktopTier } from './lib/tier.mjs';

desktopTier('xfce', {
  backend: 'x11',
  known: {
    'the tray icon can be seen on the panel': 'the light icon is all but invisible on XFCE\'s light panel',
  },
});
