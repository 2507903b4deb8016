import { desktopTier } from './lib/tier.mjs';

desktopTier('gnome', { variant: 'xwayland', backend: 'x11', doubleClick: true });
