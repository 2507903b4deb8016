import { desktopTier } from './lib/tier.mjs';

desktopTier('gnome', {
  variant: 'native', backend: 'wayland',
  known: {},
});
