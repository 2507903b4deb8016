import { desktopTier } from './lib/tier.mjs';

desktopTier('xfce', {
  backend: 'x11',
  known: {
    'the tray icon can be seen on the panel': 'the light icon is all but invisible on XFCE\'s light panel',
    'the panel hides when another window takes the focus':
      'after the earlier tests, a click on the maximized window neither reaches it nor hides the panel ' +
      '(the same steps in a fresh session pass; cause not found yet)',
  },
});
