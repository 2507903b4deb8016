import { desktopTier } from './lib/tier.mjs';

desktopTier('sway', {
  variant: 'xwayland', backend: 'x11',
  known: {},
});
