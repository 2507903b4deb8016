import { desktopTier } from './lib/tier.mjs';

desktopTier('mate', { backend: 'x11' });
