// The relay of the bridge, in a script world of the bridge's own that page scripts cannot reach: it
// alone may post to the native side, and stamps each call with the origin of the frame it runs in.
// A function of the names: the message handler (`handler`) and the two events (`call`, `reply`).
(names) => {
  'use strict';
  const { handler: handlerName, call: callEvent, reply: replyEvent } = names;
  const handler = window.webkit.messageHandlers[handlerName];
  const post = handler.postMessage.bind(handler);

  const errorText = (error) =>
    typeof error === 'string' ? error : (error && error.message !== undefined ? String(error.message) : String(error));

  document.addEventListener(callEvent, (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (!call || typeof call.message !== 'string') return;
    event.preventDefault();
    const answer = (fields) => document.dispatchEvent(
      new CustomEvent(replyEvent, { detail: JSON.stringify({ id: call.id, ...fields }) }));
    // Read in this world, which page scripts cannot reach, so the origin is the frame's own.
    // A reply is the JSON text, or for a large one an object with the reference to fetch it by.
    post(JSON.stringify({ origin: location.origin, message: call.message })).then(
      (reply) => answer(typeof reply === 'string' ? { reply } : { ref: String(reply.ref) }),
      (error) => answer({ error: errorText(error) }));
  });
}
