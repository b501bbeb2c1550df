// The page's end of the bridge (see bridge.h), called with this launch's token before any other script runs.
function startBridge(token) {
  "use strict";

  const { kvaroInvoke, kvaroReceive, kvaroLeave, kvaroDrop } = window.webkit.messageHandlers;
  // Each message names this document: one that has been loaded again goes on running its promises' callbacks, and the
  // shell must tell its messages from those of the new one.
  const pageId = crypto.getRandomValues(new Uint32Array(2)).join("-");
  const send = kvaroInvoke.postMessage.bind(kvaroInvoke);
  // The shell numbers its batches and sends each again until a request names it as received, for an answer of
  // WebKit's can be lost. One that is late counts as lost, and is asked for again.
  const askAgainAfter = 5000;
  let received = 0;
  const receive = () => kvaroReceive.postMessage(`${token} ${pageId} ${received}`);

  // Replies may outlive a reload, and must not be taken for those of the new page.
  const calls = new Map();
  const handlers = [];
  let callCount = 0;
  let isReceiving = false;
  let isGone = false;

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
    while (!isGone) {
      let timer;
      const late = new Promise((resolve) => {
        timer = setTimeout(resolve, askAgainAfter);
      });
      // The batches come as the reply's error, the one form of it that holds no script value; see outbox.h.
      const text = await Promise.race([
        receive().then(
          () => "[]",
          (error) => (typeof error === "string" ? error : error.message),
        ),
        late,
      ]);
      clearTimeout(timer);
      if (text === undefined) continue;
      try {
        const batches = JSON.parse(text);
        // Null tells a page that has gone, or that another has replaced, to stop asking.
        if (batches === null) isGone = true;
        else {
          for (const [number, batch] of batches) {
            if (number <= received) continue;
            received = number;
            await deliver(batch);
          }
        }
      } catch (error) {
        reportError(error);
        // Not at once, should the shell go on failing.
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  // A call whose `signal` aborts is rejected with its reason, and the shell is told, so that it stops the work.
  function invoke(command, args, signal) {
    if (isGone) return Promise.reject(new Error("This page has been closed or loaded again"));
    if (signal?.aborted) return Promise.reject(signal.reason);
    startReceiving();
    return new Promise((resolve, reject) => {
      const id = `${pageId}-${++callCount}`;
      const drop = () => {
        calls.delete(id);
        kvaroDrop.postMessage(`${token} ${pageId} ${id}`);
        reject(signal.reason);
      };
      const settled = (settle) => (value) => {
        signal?.removeEventListener("abort", drop);
        settle(value);
      };
      send(`${token} ${pageId} ${id} ${JSON.stringify({ command, args: args ?? {} })}`);
      calls.set(id, { resolve: settled(resolve), reject: settled(reject) });
      signal?.addEventListener("abort", drop, { once: true });
    });
  }

  // So that the shell holds back what it has for the next page, which the rest of this one would not see. The shell's
  // web view keeps no page in a back-forward cache, so a page that is hidden never comes back.
  function leave() {
    if (isGone) return;
    isGone = true;
    kvaroLeave.postMessage(`${token} ${pageId}`);
  }

  function onEvent(handler) {
    handlers.push(handler);
  }

  // Not sooner, so that the page's own scripts can listen to what happened before they ran.
  addEventListener("DOMContentLoaded", startReceiving);
  addEventListener("pagehide", leave);
  Object.defineProperty(window, "__KVARO_BRIDGE__", { value: Object.freeze({ invoke, onEvent }) });
}
