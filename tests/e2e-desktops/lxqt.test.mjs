import { desktopTier } from './lib/tier.mjs';

desktopTier('lxqt', { backend: 'x11' });
