// Plasma on Wayland, its default session: the app runs natively with layer-shell.
import { desktopTier } from './lib/tier.mjs';

desktopTier('kde-wayland', { backend: 'wayland' });
