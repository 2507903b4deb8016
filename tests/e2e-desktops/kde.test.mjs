import { desktopTier } from './lib/tier.mjs';

desktopTier('kde', { backend: 'x11' });
