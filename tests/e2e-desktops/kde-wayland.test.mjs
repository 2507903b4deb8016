// Plasma on Wayland, its default session: the app runs natively with layer-shell.
import { desktopTier } from './lib/tier.mjs';
import { plasmaVersion } from './lib/hosted.mjs';

desktopTier('kde-wayland', {
  backend: 'wayland',
  known: plasmaVersion() === 5 ? {
    'a left click opens the panel next to the bar at the icon\'s end; a second one closes it':
      'Plasma 5\'s kwin_wayland lays the panel, a layer surface anchored at the bar\'s edge, over the end of its own ' +
      'bar, where the icon is: the second click lands on the panel (Plasma 6 puts it beside the bar)',
  } : {},
});
