import { desktopTier } from './lib/tier.mjs';

desktopTier('labwc', { backend: 'wayland' });
