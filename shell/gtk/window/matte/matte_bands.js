// Gives a matted page the copies of its body that draw its bands. The view has two bands for each
// band of the window: in the even ones a copy of the body shows the window's band over black, in
// the odd ones over white. Each copy sits in a box of its own (`matte-band`) that clips it to its
// band, and is kept the same as the page's body, node for node. Changes are copied once the page's
// script has run, before the engine draws, so all copies are drawn from the same state. `band` is a
// band's height in pixels; the view's height decides how many there are.
(band) => {
  const body = document.body;
  if (!body) return;

  // One copy of the body, and what of the page's nodes each of its nodes copies.
  const makeCopy = () => {
    const twins = new WeakMap();

    const copy = (node) => {
      const twin = node.cloneNode(true);
      const from = document.createTreeWalker(node);
      const to = document.createTreeWalker(twin);
      for (let a = node, b = twin; a; a = from.nextNode(), b = to.nextNode()) twins.set(a, b);
      return twin;
    };

    // Gives `twin` the children of `parent` in their order. A child's copy is kept only where the
    // child has stayed in the page all along (`left` holds the nodes taken out since the last
    // changes were copied) and its copy under `twin`: only then has it followed every change.
    const matchChildren = (parent, twin, left) => {
      const wanted = Array.from(parent.childNodes, (child) => {
        const known = twins.get(child);
        return known && known.parentNode === twin && !left.has(child) ? known : copy(child);
      });
      const kept = new Set(wanted);
      for (const old of Array.from(twin.childNodes)) if (!kept.has(old)) old.remove();
      wanted.forEach((node, i) => {
        if (twin.childNodes[i] !== node) twin.insertBefore(node, twin.childNodes[i] ?? null);
      });
    };

    const follow = (records, left, styleOf) => {
      const styled = new Set();
      for (const record of records) {
        const twin = twins.get(record.target);
        if (!twin) continue;
        if (record.type === 'attributes') {
          const { attributeNamespace: space, attributeName: name } = record;
          // An inline style is copied as declarations, once for all of a task's changes to it:
          // written as a new attribute string on every frame of a glide, it grew the engine's
          // memory for good.
          if (name === 'style' && space === null && record.target.style && twin.style) {
            if (styled.has(twin)) continue;
            styled.add(twin);
            const text = styleOf(record.target);
            if (text === null) twin.removeAttribute('style');
            else twin.style.cssText = text;
            continue;
          }
          const value = record.target.getAttributeNS(space, name);
          if (value === null) twin.removeAttributeNS(space, name);
          else twin.setAttributeNS(space, name, value);
        } else if (record.type === 'characterData') {
          twin.data = record.target.data;
        } else {
          matchChildren(record.target, twin, left);
        }
      }
    };

    return { root: copy(body), follow };
  };

  // The bands' boxes come at once, so that a window shown before the page has loaded is clear;
  // their copies of the body once it has loaded, so that their images do not hold back its load.
  const bands = [];
  let loaded = document.readyState === 'complete';
  const fill = (entry) => {
    const made = makeCopy();
    entry.box.append(made.root);
    entry.follow = made.follow;
  };
  const fit = () => {
    const wanted = 2 * Math.ceil(window.innerHeight / (2 * band));
    while (bands.length > wanted) bands.pop().box.remove();
    while (bands.length < wanted) {
      const index = bands.length;
      const box = document.createElement('matte-band');
      // The copies are for drawing only: hidden from screen readers, as the page they copy is.
      box.setAttribute('aria-hidden', 'true');
      box.style.top = `${index * band}px`;
      box.style.height = `${band}px`;
      // The copy's rows of the window's band `index >> 1` show in the box.
      box.style.setProperty('--matte-shift', `${-(index >> 1) * band}px`);
      if (index % 2) box.style.background = '#fff';
      document.documentElement.append(box);
      const entry = { box, follow: null };
      if (loaded) fill(entry);
      bands.push(entry);
    }
  };

  fit();
  addEventListener('resize', fit);
  new MutationObserver((records) => {
    const left = new Set(records.flatMap((record) => Array.from(record.removedNodes)));
    // A node's inline style as the task left it, read once for all the copies (null: none).
    const styles = new Map();
    const styleOf = (node) => {
      if (!styles.has(node)) {
        const { style } = node;
        styles.set(node, style.length === 0 && !node.hasAttribute('style') ? null : style.cssText);
      }
      return styles.get(node);
    };
    for (const entry of bands) entry.follow?.(records, left, styleOf);
  }).observe(body, { subtree: true, childList: true, attributes: true, characterData: true });
  if (!loaded) {
    addEventListener('load', () => {
      loaded = true;
      bands.forEach(fill);
    }, { once: true });
  }
}
