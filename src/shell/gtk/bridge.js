// The page's end of the bridge (see bridge.h), called with this launch's token before any other script runs.
function startBridge(token) {
  "use strict";

  const { kvaroInvoke, kvaroReceive } = window.webkit.messageHandlers;
  const send = kvaroInvoke.postMessage.bind(kvaroInvoke);
  const receive = kvaroReceive.postMessage.bind(kvaroReceive, token);

  // Replies may outlive a reload, and must not be taken for those of the new page.
  const pageId = crypto.getRandomValues(new Uint32Array(2)).join("-");
  const calls = new Map();
  const handlers = [];
  let callCount = 0;
  let isReceiving = false;

  // Unlike a timer, this is not slowed down while the window is hidden.
  const nextTask = () =>
    new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });

  function notify(name, payload) {
    for (const handler of handlers) {
      try {
        handler(name, payload);
      } catch (error) {
        reportError(error);
      }
    }
  }

  async function deliver(batch) {
    let followsReply = false;
    for (const [kind, key, value] of batch) {
      if (kind === "event") {
        // Whoever awaits the earlier reply goes first: it may name the session that this event belongs to.
        if (followsReply) await nextTask();
        notify(key, value);
      } else {
        calls.get(key)?.[kind](value);
        calls.delete(key);
      }
      followsReply = kind !== "event";
    }
  }

  async function startReceiving() {
    if (isReceiving) return;
    isReceiving = true;
    for (;;) {
      // The batch comes as the reply's error, the one form of it that holds no script value; see outbox.h.
      const text = await receive().then(
        () => "[]",
        (error) => (typeof error === "string" ? error : error.message),
      );
      try {
        await deliver(JSON.parse(text));
      } catch (error) {
        reportError(error);
      }
    }
  }

  function invoke(command, args) {
    startReceiving();
    return new Promise((resolve, reject) => {
      const id = `${pageId}-${++callCount}`;
      send(`${token} ${id} ${JSON.stringify({ command, args: args ?? {} })}`);
      calls.set(id, { resolve, reject });
    });
  }

  function onEvent(handler) {
    handlers.push(handler);
  }

  // Not sooner, so that the page's own scripts can listen to what happened before they ran.
  addEventListener("DOMContentLoaded", startReceiving);
  Object.defineProperty(window, "__KVARO_BRIDGE__", { value: Object.freeze({ invoke, onEvent }) });
}
