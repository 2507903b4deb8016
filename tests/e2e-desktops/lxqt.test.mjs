import { desktopTier } from './lib/tier.mjs';

// lxqt-panel comes up here without its status notifier plugin: no StatusNotifierWatcher appears on
// the session bus, so there is no tray to put the icon in. What the app does there is still run.
const noTray = 'no tray in the headless LXQt session: lxqt-panel registers no StatusNotifierWatcher';

desktopTier('lxqt', {
  backend: 'x11',
  known: {
    'the tray icon can be seen on the panel': noTray,
    'a left click opens the panel next to the bar at the icon\'s end; a second click closes it': noTray,
    'a right click on the icon opens the menu, and a click elsewhere closes it': noTray,
    'the panel hides when another window takes the focus': noTray,
  },
});
