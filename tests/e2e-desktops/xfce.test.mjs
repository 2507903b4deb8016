import { desktopTier } from './lib/tier.mjs';

desktopTier('xfce', { backend: 'x11' });
