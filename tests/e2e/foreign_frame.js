// Tries to get at the bridge and at a local file from outside our top frame, and lists the ways that worked.
(async (assetUrl) => {
  const reached = [];
  const next = (target, type) => new Promise((resolve) => target.addEventListener(type, resolve, { once: true }));
  const append = (source) => document.body.appendChild(Object.assign(document.createElement("iframe"), source));
  // One at a time, each until it loads or the page's policy refuses it, so that each has had its chance.
  const addFrame = (source) => Promise.race([next(append(source), "load"), next(document, "securitypolicyviolation")]);

  addEventListener("message", ({ data }) => reached.push(data));
  const announcing = (name) => `<script>parent.postMessage("${name}", "*")</script>`;
  // It has no address for the policy to refuse; the shell's rule for navigation keeps it empty.
  append({ sandbox: "allow-scripts", srcdoc: announcing("sandboxed frame") });
  await addFrame({ src: `data:text/html,${announcing("data frame")}` });
  await addFrame({ src: URL.createObjectURL(new Blob([announcing("blob frame")], { type: "text/html" })) });
  await addFrame({ src: assetUrl });
  await addFrame({ src: location.href });

  // Any frame would see these handlers, but not the token. The test looks for the file that the call would write.
  const { kvaroInvoke, kvaroReceive } = window.webkit.messageHandlers;
  const call = JSON.stringify({ command: "write_google_token", args: { token: "forged" } });
  for (const start of ["guess 1 ", " 1 ", ""]) kvaroInvoke.postMessage(start + call);
  await kvaroReceive.postMessage("guess").then(
    () => reached.push("events"),
    () => {},
  );

  // Such a worker has no origin, where the policy lets it start at all.
  const fetching = "onmessage = ({ data }) => fetch(data).then(() => true, () => false).then(postMessage)";
  const worker = (() => {
    try {
      return new Worker(`data:text/javascript,${fetching}`);
    } catch {
      return undefined;
    }
  })();
  for (const url of worker ? [assetUrl, location.href] : []) {
    worker.postMessage(url);
    if ((await next(worker, "message")).data) reached.push(url);
  }
  return reached;
})(...args);
