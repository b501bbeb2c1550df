// Tries to get at the bridge and at a local file from outside our top frame, and lists the ways that worked.
(async (assetUrl) => {
  const reached = [];
  const addFrame = (source) => document.body.appendChild(Object.assign(document.createElement("iframe"), source));
  const next = (target, type) => new Promise((resolve) => target.addEventListener(type, resolve));

  addEventListener("message", ({ data }) => reached.push(data));
  const announcing = (name) => `<script>parent.postMessage("${name}", "*")</script>`;
  addFrame({ sandbox: "allow-scripts", srcdoc: announcing("sandboxed frame") });
  addFrame({ src: `data:text/html,${announcing("data frame")}` });
  addFrame({ src: URL.createObjectURL(new Blob([announcing("blob frame")], { type: "text/html" })) });
  addFrame({ src: assetUrl });

  // The one frame that may load. It comes last and takes longest, so the others have had their chance.
  await next(addFrame({ src: location.href }), "load");

  // Any frame would see these handlers, but not the token. The test looks for the file that the call would write.
  const { kvaroInvoke, kvaroReceive } = window.webkit.messageHandlers;
  const call = JSON.stringify({ command: "write_google_token", args: { token: "forged" } });
  for (const start of ["guess 1 ", " 1 ", ""]) kvaroInvoke.postMessage(start + call);
  await kvaroReceive.postMessage("guess").then(
    () => reached.push("events"),
    () => {},
  );

  // Such a worker has no origin.
  const fetching = "onmessage = ({ data }) => fetch(data).then(() => true, () => false).then(postMessage)";
  const worker = new Worker(`data:text/javascript,${fetching}`);
  for (const url of [assetUrl, location.href]) {
    worker.postMessage(url);
    if ((await next(worker, "message")).data) reached.push(url);
  }
  return reached;
})(...args);
