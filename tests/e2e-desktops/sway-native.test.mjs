import { desktopTier } from './lib/tier.mjs';

desktopTier('sway', { variant: 'native', backend: 'wayland' });
